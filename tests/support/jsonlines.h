#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantMap>

// The objects of tarnwick-cli's output, one JSON object a line; empty lines
// are skipped.
QList<QVariantMap> jsonLines(const QByteArray &out);
