/*
 * Turns size and date cells into numbers and orders the rows by one column. SortedOrder builds one
 * CellKey per row up front (a value where SizeInBytes or DateValue reads one, plus a collator sort
 * key), so the sort compares prepared keys and not texts; ties fall back to each row's listed
 * place.
 */
#include "model/roworder.h"

#include "model/resultmodel.h"

#include <QCollator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

std::optional<double> SizeInBytes(const QString &text)
{
    // Anchored at both ends: a number with an optional fraction, an optional K, M, G or T, then an
    // optional B, BYTE or BYTES, in any case; "1.2 MB" gives 1.2 × 1024² = 1258291.2.
    static const QRegularExpression size(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*([KMGT]?)(?:B|BYTES?)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    // The unit's place in "KMGT" plus one is the power of 1024, so K is 1 and T is 4; no unit
    // means plain bytes, so "800 B" gives 800.
    const int power = unit.isEmpty() ? 0 : int(QStringLiteral("KMGT").indexOf(unit)) + 1;
    return match.captured(1).toDouble() * std::pow(1024.0, power);
}

std::optional<int> DateValue(const QString &text)
{
    // Anchored only at the start, so text after the day, such as a time, still matches.
    static const QRegularExpression date(QStringLiteral("^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})"));
    const QRegularExpressionMatch match = date.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // "2013-8-2" gives 20130802, so comparing the ints compares the dates; a day of 31 passes in
    // any month.
    return match.captured(1).toInt() * 10000 + month * 100 + day;
}

namespace {

// One cell's place in the order: cells with a value first, by it, then the
// rest by their texts.
struct CellKey
{
    bool hasValue = false;
    double value = 0;
    QCollatorSortKey text;
};

} // namespace

QVector<int> SortedOrder(const QVector<ResultItem> &rows, int column, Qt::SortOrder order)
{
    QVector<int> positions(rows.size());
    std::iota(positions.begin(), positions.end(), 0);
    const auto byListing = [&rows](int a, int b) { return rows.at(a).listed < rows.at(b).listed; };
    // Also the path for -1: the rows go back to the order they came in.
    if (column < 0 || column >= FieldCount) {
        std::sort(positions.begin(), positions.end(), byListing);
        return positions;
    }

    QCollator collator;
    // Numeric mode compares runs of digits by their value, so "v10" sorts after "v9".
    collator.setNumericMode(true);
    const Field field = Field(column);
    std::vector<CellKey> keys;
    keys.reserve(rows.size());
    for (const ResultItem &row : rows) {
        const QString text = row.field(field);
        std::optional<double> value;
        if (field == Field::Size)
            value = SizeInBytes(text);
        else if (field == Field::Updated)
            value = DateValue(text);
        // A cell that is no size or date keeps value 0 with hasValue false, so only its text key
        // places it.
        keys.push_back({value.has_value(), value.value_or(0), collator.sortKey(text)});
    }
    // -1, 0, 1 as a is before, level with, after b in ascending order.
    const auto compare = [&keys](int a, int b) {
        const CellKey &x = keys[size_t(a)];
        const CellKey &y = keys[size_t(b)];
        if (x.hasValue != y.hasValue)
            return x.hasValue ? -1 : 1;
        if (x.hasValue && x.value != y.value)
            return x.value < y.value ? -1 : 1;
        return x.text.compare(y.text);
    };
    const bool ascending = order == Qt::AscendingOrder;
    // Descending reverses only the cell comparison; ties still go by listed ascending, which also
    // gives the unstable std::sort a single result.
    std::sort(positions.begin(), positions.end(), [&](int a, int b) {
        const int c = compare(a, b);
        if (c != 0)
            return ascending ? c < 0 : c > 0;
        return byListing(a, b);
    });
    return positions;
}
