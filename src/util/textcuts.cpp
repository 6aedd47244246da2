#include "util/textcuts.h"

#include <cmath>
#include <string>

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
    QStringList pieces;
    for (const QStringView piece : SplitAt(QStringView(text), QStringView(separator)))
        pieces.append(piece.toString());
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
    std::vector<qsizetype> border(what.size() + 1, 0);
    for (qsizetype i = 1, b = 0; i < what.size(); ++i) {
        while (b > 0 && what[i] != what[b])
            b = border[b];
        if (what[i] == what[b])
            ++b;
        border[i + 1] = b;
    }
    m_steps.push_back({what, with, std::move(border)});
    return *this;
}

ReplaceChain &ReplaceChain::dropFirst(int count, const char *why)
{
    m_steps.push_back({QString(), QString(), {}, count, why});
    return *this;
}

// One pass of a chain. Each step holds how much of its text it has matched
// (the characters held are always a head of `what`) or how many characters
// it still drops; a character goes down the steps until one holds it or it
// reaches the result.
class ReplaceChain::Run
{
public:
    explicit Run(const std::vector<Step> &steps)
    {
        for (const Step &step : steps) {
            m_steps.push_back({step.what.constData(), step.what.size(), step.with.constData(), step.with.size(),
                               step.border.data(), 0, step.drop, step.why});
            if (step.drop > 0)
                ++m_busy;
            if (step.what.isEmpty())
                continue;
            const QChar first = step.what.front();
            if (first.unicode() < 128)
                m_starts[first.unicode()] = true;
            else
                m_otherStarts.append(first);
        }
    }

    QString apply(QStringView text)
    {
        m_out.reserve(size_t(text.size()));
        const QChar *p = text.data();
        const QChar *const end = p + text.size();
        while (p != end) {
            // With every step idle, a character that starts no step's text
            // passes them all unchanged: such runs are copied whole.
            if (m_busy == 0) {
                const QChar *run = p;
                while (p != end && !startsStep(*p))
                    ++p;
                m_out.append(reinterpret_cast<const char16_t *>(run), size_t(p - run));
                if (p == end)
                    break;
            }
            push(0, *p++);
        }
        for (size_t k = 0; k < m_steps.size(); ++k) {
            Held &step = m_steps[k];
            if (step.drop > 0)
                throw CutError(step.why);
            // What a step still holds is shorter than its text: no occurrence.
            const qsizetype held = step.matched;
            setMatched(step, 0);
            for (qsizetype i = 0; i < held; ++i)
                push(k + 1, step.what[i]);
        }
        return QString(reinterpret_cast<const QChar *>(m_out.data()), qsizetype(m_out.size()));
    }

private:
    struct Held
    {
        const QChar *what;
        qsizetype length;
        const QChar *with;
        qsizetype withLength;
        const qsizetype *border;
        qsizetype matched;
        int drop;
        const char *why;
    };

    bool startsStep(QChar c) const
    {
        return c.unicode() < 128 ? m_starts[c.unicode()] : m_otherStarts.contains(c);
    }

    void push(size_t k, QChar c)
    {
        for (; k < m_steps.size(); ++k) {
            Held &step = m_steps[k];
            if (step.drop > 0) {
                if (--step.drop == 0)
                    --m_busy;
                return;
            }
            if (step.length == 0)
                continue;
            qsizetype m = step.matched;
            if (m == 0 && step.what[0] != c)
                continue;
            // The held characters that can no longer begin an occurrence go
            // on, oldest first; the longest tail that still can stays held.
            while (m > 0 && step.what[m] != c) {
                const qsizetype kept = step.border[m];
                for (qsizetype i = 0; i < m - kept; ++i)
                    push(k + 1, step.what[i]);
                m = kept;
            }
            if (step.what[m] == c) {
                ++m;
                if (m == step.length) {
                    m = 0;
                    for (qsizetype i = 0; i < step.withLength; ++i)
                        push(k + 1, step.with[i]);
                }
                setMatched(step, m);
                return;
            }
            setMatched(step, 0);
        }
        m_out.push_back(c.unicode());
    }

    void setMatched(Held &step, qsizetype m)
    {
        m_busy += (m > 0) - (step.matched > 0);
        step.matched = m;
    }

    std::vector<Held> m_steps;
    // Steps holding characters or still dropping some.
    int m_busy = 0;
    bool m_starts[128] = {};
    QList<QChar> m_otherStarts;
    // Appended to one character at a time, so kept where that is inline.
    std::u16string m_out;
};

QString ReplaceChain::apply(QStringView text) const
{
    return Run(m_steps).apply(text);
}
