#include "store/indexterms.h"

#include <QList>
#include <QRegularExpression>

namespace {

bool isSeparator(char32_t c)
{
    if (QChar::isSpace(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate: return true;
    default: return false;
    }
}

// The date a site writes ("2013-08-20", "2013-8-2") as 20130820; 0 when
// the text is no date, which sorts it last.
qint64 dateNumber(const QString &updated)
{
    static const QRegularExpression date(QStringLiteral("^\\s*(\\d{4})\\D{1,3}(\\d{1,2})\\D{1,3}(\\d{1,2})"));
    const QRegularExpressionMatch m = date.match(updated);
    if (!m.hasMatch())
        return 0;
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    return m.captured(1).toInt() * 10000LL + month * 100 + day;
}

} // namespace

QStringList WordsOf(const QString &text)
{
    QStringList words;
    QList<uint> word;
    const auto flush = [&] {
        if (!word.isEmpty())
            words << QString::fromUcs4(reinterpret_cast<const char32_t *>(word.constData()), word.size());
        word.clear();
    };
    for (const uint c : text.toUcs4()) {
        if (isSeparator(c))
            flush();
        else
            word << c;
    }
    flush();
    return words;
}

QString ShortTerm(uint first, std::optional<uint> second)
{
    QString term = QString::number(first, 16);
    if (second)
        term += QLatin1Char('x') + QString::number(*second, 16);
    return term;
}

QString ShortTerms(const QString &field)
{
    QStringList terms;
    for (const QString &word : WordsOf(field.toCaseFolded())) {
        const QList<uint> c = word.toUcs4();
        for (int i = 0; i < c.size(); ++i) {
            terms << ShortTerm(c[i]);
            if (i + 1 < c.size())
                terms << ShortTerm(c[i], c[i + 1]);
        }
    }
    return terms.join(QLatin1Char(' '));
}

QString Phrase(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

qint64 TextKey(const QString &updated, qint64 record)
{
    return (dateNumber(updated) << 32) | (record & RecordBits);
}
