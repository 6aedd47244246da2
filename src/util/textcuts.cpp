#include "util/textcuts.h"

#include <cmath>

namespace {

// Index of the first occurrence of `marker` at or after `from`, -1 when none.
// Looks for the marker's first character with the vectorised character
// search and compares the rest only there: on list pages this is several
// times faster than a general substring search.
qsizetype find(QStringView text, QStringView marker, qsizetype from = 0)
{
    const QChar first = marker.front();
    const qsizetype last = text.size() - marker.size();
    while (from <= last) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last)
            return -1;
        if (text.mid(at, marker.size()) == marker)
            return at;
        from = at + 1;
    }
    return -1;
}

// 1-based position of the first occurrence, 0 when absent.
qsizetype positionOf(const QString &text, const QString &marker)
{
    return find(text, marker) + 1;
}

} // namespace

QString DropHead(const QString &text, const QString &marker, int extra)
{
    const qsizetype n = text.size() - positionOf(text, marker) - extra;
    if (n < 0)
        throw CutError("DropHead: \"" + marker.toStdString() + "\" leaves a negative length");
    return text.right(n);
}

QString KeepHead(const QString &text, const QString &marker)
{
    const qsizetype p = positionOf(text, marker);
    if (p == 0)
        throw CutError("KeepHead: marker \"" + marker.toStdString() + "\" not found");
    return text.left(p - 1);
}

bool IsBlank(const QString &text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

double LeadingNumber(const QString &text)
{
    const auto skippable = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
    };
    QString number;
    bool digitSeen = false;
    bool signAllowed = true;
    bool pointSeen = false;
    for (const QChar c : text) {
        if (skippable(c))
            continue;
        if (signAllowed && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            number += c;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
            digitSeen = true;
        } else if (c == QLatin1Char('.') && !pointSeen) {
            number += c;
            pointSeen = true;
        } else {
            break;
        }
        signAllowed = false;
    }
    if (!digitSeen)
        return 0;
    return number.toDouble();
}

double RoundHalfEven(double value)
{
    // The default floating-point rounding mode rounds halves to even.
    return std::nearbyint(value);
}

QString UrlFileName(const QString &url)
{
    if (url.isEmpty())
        throw CutError("UrlFileName: empty url");
    if (url.endsWith(QLatin1Char('/')))
        return QString();
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

QString BeforeLastUnderscore(const QString &text)
{
    const qsizetype i = text.lastIndexOf(QLatin1Char('_'));
    if (i < 0)
        throw CutError("BeforeLastUnderscore: no \"_\"");
    return text.left(i);
}

QString ReplaceAll(const QString &text, const QString &what, const QString &with)
{
    // One pass that copies the text between occurrences; QString::replace
    // moves the tail once per occurrence, which is slow on whole pages.
    qsizetype at = find(text, what);
    if (at < 0)
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        result.append(QStringView(text).mid(from, at - from));
        result.append(with);
        from = at + what.size();
        at = find(text, what, from);
    }
    result.append(QStringView(text).mid(from));
    return result;
}

QStringList SplitAt(const QString &text, const QString &separator)
{
    if (text.isEmpty())
        return {};
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype at = find(text, separator); at >= 0; at = find(text, separator, from)) {
        pieces.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    pieces.append(text.mid(from));
    return pieces;
}

QString WithoutSpacing(const QString &text)
{
    QString out = ReplaceAll(text, QStringLiteral(" "), QString());
    out = ReplaceAll(out, QStringLiteral("\r\n"), QString());
    return ReplaceAll(out, QStringLiteral("\t"), QString());
}
