#pragma once

#include "model/resultmodel.h"

#include <QString>
#include <QVector>

#include <cstdio>
#include <optional>

class SiteCatalog;

// The most rows one input may hold: as many as one listing lists.
constexpr int MaxInputRows = 100000;
// The longest line of the input, in bytes.
constexpr int MaxInputLineBytes = 1024 * 1024;

// Rows given as JSON lines, as `list`, `search` and `history` write them:
// one object a line with the row's fields by their keys ("name",
// "category", "size", "runEnv", "updated", "intro", "pageUrl", "fileId")
// and "site", a site of the catalog. "fileId" and "site" are required, and
// "name" unless the line names the "file" the history has (the name is then
// that file's, less its ".rar" and a "(2)" that numbered it); the other
// fields may be left out; other keys are passed over, and so are blank lines. The
// rows come unchecked. The input is read to its end, waiting for a writer
// that is slow to write. None when the input cannot be used: `error` then
// names the line and why.
std::optional<QVector<ResultItem>> ReadInputRows(std::FILE *input, const SiteCatalog &sites, QString &error);
