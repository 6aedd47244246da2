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

    bool failed() const { return !error.isEmpty(); }
};
