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

} // namespace

QStringView DropHead(QStringView text, QStringView marker, int extra)
{
    const qsizetype n = text.size() - (find(text, marker) + 1) - extra;
    if (n < 0)
        throw CutError("DropHead: \"" + marker.toString().toStdString() + "\" leaves a negative length");
    return text.right(n);
}

QStringView KeepHead(QStringView text, QStringView marker)
{
    const qsizetype at = find(text, marker);
    if (at < 0)
        throw CutError("KeepHead: marker \"" + marker.toString().toStdString() + "\" not found");
    return text.left(at);
}

QString DropHead(const QString &text, const QString &marker, int extra)
{
    const QStringView kept = DropHead(QStringView(text), QStringView(marker), extra);
    return kept.size() == text.size() ? text : kept.toString();
}

QString KeepHead(const QString &text, const QString &marker)
{
    return KeepHead(QStringView(text), QStringView(marker)).toString();
}

bool IsBlank(QStringView text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

bool IsBlank(const QString &text)
{
    return IsBlank(QStringView(text));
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

QList<QStringView> SplitAt(QStringView text, QStringView separator)
{
    if (text.isEmpty())
        return {};
    QList<QStringView> pieces;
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

ReplaceChain &ReplaceChain::replace(const QString &what, const QString &with)
{
    Q_ASSERT(!what.isEmpty());
    m_steps.push_back({what, with});
    return *this;
}

ReplaceChain &ReplaceChain::dropFirst(int count, const char *why)
{
    m_steps.push_back({QString(), QString(), count, why});
    return *this;
}

// One pass of a chain. Each step holds how much of its text it has matched
// so far (its pending characters are always a prefix of `what`) or how many
// characters it still drops; a character goes down the steps until one
// holds it or it reaches the result.
class ReplaceChain::Run
{
public:
    explicit Run(const std::vector<Step> &steps)
        : m_steps(steps)
        , m_matched(steps.size(), 0)
    {
        for (size_t k = 0; k < steps.size(); ++k) {
            m_drops.push_back(steps[k].drop);
            const QChar first = steps[k].what.isEmpty() ? QChar() : steps[k].what.front();
            if (first.unicode() < 128)
                m_starts[first.unicode()] = true;
            else
                m_otherStarts.append(first);
        }
    }

    QString apply(QStringView text)
    {
        m_out.reserve(text.size());
        qsizetype i = 0;
        while (i < text.size()) {
            // With every step idle, a character that starts no step's text
            // passes them all unchanged: such runs are copied whole.
            if (idle()) {
                qsizetype j = i;
                while (j < text.size() && !startsStep(text[j]))
                    ++j;
                m_out.append(text.mid(i, j - i));
                i = j;
                if (i == text.size())
                    break;
            }
            push(0, text[i++]);
        }
        for (size_t k = 0; k < m_steps.size(); ++k) {
            if (m_drops[k] > 0)
                throw CutError(m_steps[k].why);
            flush(k);
        }
        return std::move(m_out);
    }

private:
    bool idle() const
    {
        for (size_t k = 0; k < m_steps.size(); ++k) {
            if (m_matched[k] != 0 || m_drops[k] != 0)
                return false;
        }
        return true;
    }

    bool startsStep(QChar c) const
    {
        return c.unicode() < 128 ? m_starts[c.unicode()] : m_otherStarts.contains(c);
    }

    void push(size_t k, QChar c)
    {
        for (; k < m_steps.size(); ++k) {
            if (m_drops[k] > 0) {
                --m_drops[k];
                return;
            }
            const QString &what = m_steps[k].what;
            if (what.isEmpty())
                continue;
            qsizetype &matched = m_matched[k];
            if (what[matched] == c) {
                if (++matched == what.size()) {
                    matched = 0;
                    for (const QChar r : m_steps[k].with)
                        push(k + 1, r);
                }
                return;
            }
            if (matched == 0)
                continue;
            // No occurrence starts at the first pending character: it goes
            // on, and the search starts again at the next one.
            const qsizetype pending = matched;
            matched = 0;
            push(k + 1, what[0]);
            for (qsizetype p = 1; p < pending; ++p)
                push(k, what[p]);
            push(k, c);
            return;
        }
        m_out.append(c);
    }

    // At the end of the text, what a step holds is no occurrence.
    void flush(size_t k)
    {
        const QString &what = m_steps[k].what;
        while (m_matched[k] > 0) {
            const qsizetype pending = m_matched[k];
            m_matched[k] = 0;
            push(k + 1, what[0]);
            for (qsizetype p = 1; p < pending; ++p)
                push(k, what[p]);
        }
    }

    const std::vector<Step> &m_steps;
    std::vector<qsizetype> m_matched;
    std::vector<int> m_drops;
    bool m_starts[128] = {};
    QList<QChar> m_otherStarts;
    QString m_out;
};

QString ReplaceChain::apply(QStringView text) const
{
    return Run(m_steps).apply(text);
}
