#pragma once

#include "model/resultmodel.h"

#include <QString>
#include <QVector>

#include <optional>

// What one category list page gave. The rows come checked, in page order.
// A cut that failed ends the page: `error` says which, and the rows found
// before it stay. The page count and the total are set only by pages that
// state them.
struct ParsedPage
{
    QVector<ResultItem> rows;
    std::optional<QString> pageCount;
    std::optional<QString> totalText;
    QString error;
    // The page is a list page of its site: the mark that opens its list is
    // there, rows or none (an empty category's page has none). A page
    // without it, such as a maintenance notice, holds no list.
    bool listFound = false;

    bool failed() const { return !error.isEmpty(); }
};
