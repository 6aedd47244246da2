/*
 * Turns stored texts into the pair terms of the bigrams tables, and search words into FTS5 phrase
 * queries, so both sides split words and spell characters in the same way. WordsOf splits text
 * into words and termOf spells each code point. PairTerms writes a field's terms, and PhraseQuery
 * writes the query for one phrase from ParseSearch. WriteEntryText and WriteInsideText put rows in
 * or take them out, keyed by TextKey.
 */
#include "store/indexterms.h"

#include "store/sqlitefile.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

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

// The date a site writes ("2013-08-20", "2013-8-2") as days since
// 1900-01-01, a day past a month's end counting on into the next; 0 when
// the text is no date, which sorts it last. Days rather than 20130820 keep
// the full-text ids close together, which FTS5 stores in fewer bytes.
qint64 dayNumber(const QString &updated)
{
    // Allows one to three non-digits between the parts, so "2013/08/20" matches too; anything may
    // follow the day.
    static const QRegularExpression date(QStringLiteral("^\\s*(\\d{4})\\D{1,3}(\\d{1,2})\\D{1,3}(\\d{1,2})"));
    const QRegularExpressionMatch m = date.match(updated);
    if (!m.hasMatch())
        return 0;
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // Day 31 is accepted in every month: 2013-02-31 becomes 1 February plus 30 days, which is 3
    // March.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    const qint64 days = QDate(1900, 1, 1).daysTo(QDate(m.captured(1).toInt(), month, 1).addDays(day - 1));
    // A date before 1900 counts as 0, the same as no date, so the day number is never negative.
    return std::max<qint64>(days, 0);
}

// One character as (part of) a term; see indexterms.h.
QString termOf(uint c)
{
    // Digits and lower-case letters stay one byte. 'z' is escaped as well, because 'z' opens every
    // escape: '-' becomes "z2d", 'z' becomes "z7a" and 'A' becomes "z41".
    if (c < 0x80) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'y'))
            return QString(QChar(c));
        return QStringLiteral("z%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    const char32_t one = c;
    return QString::fromUcs4(&one, 1);
}

QString pairTerm(uint first, uint second)
{
    return termOf(first) + termOf(second);
}

} // namespace

// Works on code points rather than UTF-16 units, so the separator test never splits a surrogate
// pair. flush skips empty runs, so no word is empty.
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

QString PairTerms(const QString &field)
{
    QString terms;
    // For "abc de" this gives the pairs "ab bc", then "c", then "de e", making "ab bc c de e". A
    // one-character word is just itself. The chop drops the final space, and an empty field gives
    // an empty text.
    for (const QString &word : WordsOf(field.toCaseFolded())) {
        const QList<uint> c = word.toUcs4();
        for (int i = 0; i + 1 < c.size(); ++i)
            terms += pairTerm(c[i], c[i + 1]) + QLatin1Char(' ');
        terms += termOf(c.last()) + QLatin1Char(' ');
    }
    terms.chop(1);
    return terms;
}

SearchTerms ParseSearch(const QString &text)
{
    SearchTerms terms;
    const QList<uint> c = text.toUcs4();
    const int n = int(c.size());
    const auto piece = [&c](int from, int to) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(c.constData()) + from, to - from);
    };
    int i = 0;
    // Walks the code points. Separators are skipped, and a leading "-" marks an excluded group. A
    // quote with a partner and words between them makes a phrase; anything else is one literal
    // word up to the next separator. For example, -"a b" c gives the excluded phrase [a, b] and
    // the wanted word c.
    while (i < n) {
        if (isSeparator(c[i])) {
            ++i;
            continue;
        }
        // A "-" alone is a word of its own.
        const bool exclude = c[i] == '-' && i + 1 < n && !isSeparator(c[i + 1]);
        const int start = exclude ? i + 1 : i;
        QStringList group;
        // An unpaired quote, or a pair with no word between (""), makes no phrase; the loop below
        // then takes it as a literal word, quotes included. After a phrase, the next character
        // starts a new word even without a space: "ab"cd gives the phrase ab and the word cd.
        if (c[start] == '"') {
            const int close = int(c.indexOf('"', start + 1));
            if (close > 0)
                group = WordsOf(piece(start + 1, close));
            if (!group.isEmpty())
                i = close + 1;
        }
        if (group.isEmpty()) {
            int end = start;
            while (end < n && !isSeparator(c[end]))
                ++end;
            group << piece(start, end);
            i = end;
        }
        (exclude ? terms.excluded : terms.wanted).append(group);
    }
    return terms;
}

// For ["ab", "c"] this gives "ab", then "b" because ab is not the last word, then "c" alone as a
// one-character last word, marked as a prefix: "ab b c" *. A last word "abc" gives just "ab bc",
// which also matches at the start of "abcd".
QString PhraseQuery(const QStringList &words)
{
    QStringList terms;
    bool prefix = false;
    for (int w = 0; w < words.size(); ++w) {
        const QList<uint> c = words.at(w).toCaseFolded().toUcs4();
        for (int i = 0; i + 1 < c.size(); ++i)
            terms << pairTerm(c[i], c[i + 1]);
        // The last word may go on in the text: its last character is only
        // needed alone when it is its only one, as the start of a term.
        const bool last = w + 1 == words.size();
        if (!last || c.size() == 1)
            terms << termOf(c.last());
        prefix = last && c.size() == 1;
    }
    return QLatin1Char('"') + terms.join(QLatin1Char(' ')) + QLatin1Char('"') + (prefix ? QStringLiteral(" *") : QString());
}

bool WriteEntryText(SqliteFile &file, qint64 key, const QString &name, const QString &intro, bool add)
{
    // The 'delete' form names the table's own column, and takes the row out only when given the
    // same key and terms the row was written with.
    QSqlQuery &query = file.statement(
        add ? QStringLiteral("INSERT INTO bigrams (rowid, intro, name) VALUES (?, ?, ?)")
            : QStringLiteral("INSERT INTO bigrams (bigrams, rowid, intro, name) VALUES ('delete', ?, ?, ?)"));
    return file.execute(query, {key, PairTerms(intro), PairTerms(name)});
}

bool WriteInsideText(SqliteFile &file, qint64 id, const QString &path, bool add)
{
    QSqlQuery &query = file.statement(
        add ? QStringLiteral("INSERT INTO inside_bigrams (rowid, path) VALUES (?, ?)")
            : QStringLiteral("INSERT INTO inside_bigrams (inside_bigrams, rowid, path) VALUES ('delete', ?, ?)"));
    return file.execute(query, {id, PairTerms(path)});
}

qint64 TextKey(const QString &updated, qint64 record)
{
    // The day number sits above bit 28 and the record id below it: day 1 with record 5 gives
    // 268435456 + 5 = 268435461.
    return (dayNumber(updated) << 28) | (record & RecordBits);
}
