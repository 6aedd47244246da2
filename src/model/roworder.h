#pragma once

#include <QString>
#include <QVector>
#include <Qt>

#include <optional>

struct ResultItem;

// How the list compares the cells of a column it is sorted by.

// A size as the sites write it ("56KB", "1.2 MB", "356 KB", "800 B", "2M"),
// in bytes; none when the text is no size.
std::optional<double> SizeInBytes(const QString &text);

// A date as the sites write it ("2013-08-20", "2013-8-2", also with "/" or
// "."), as year * 10000 + month * 100 + day; none when the text is no date.
std::optional<int> DateValue(const QString &text);

// The rows' positions in the order of `column` (0-based, in Field order)
// and `order`: sizes and dates by their values, every other column (names
// included) by the user's locale, numbers inside texts by their values.
// Cells that are no size or date come after those that are (before them
// when descending). Rows that compare equal keep the order they were
// listed in (ResultItem::listed), either way. A column out of range gives
// the listing's order.
QVector<int> SortedOrder(const QVector<ResultItem> &rows, int column, Qt::SortOrder order);
