#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class SqliteFile;

// The index's full-text terms, as storing a page writes them and a search
// asks for them. One FTS5 table holds every text as overlapping pairs of
// characters, each word ended by its last character alone (the way CJK
// search engines index): a word of two characters or more is a phrase of
// consecutive pairs, a word of one character the prefix of a term. The
// terms are made here, so that the table's plain ASCII tokenizer only splits
// them at spaces: letters and digits stand for themselves, other ASCII
// characters are "z" and their code in two hex digits, any other character
// is itself (SQLite sees its UTF-8, which the tokenizer keeps whole). No
// character's code begins another's, so a term's first character is known
// from its start.

// The words of `text`: parted by white space, control and format
// characters; everything else, punctuation included, is part of a word.
QStringList WordsOf(const QString &text);

// The full-text table's text for a field: the terms of every word,
// case-folded, parted by spaces.
QString PairTerms(const QString &field);

// What a search asks for, as the user wrote it: words in double quotes make
// one phrase, a word (or quoted phrase) after a leading "-" must not occur,
// every other character is taken literally (a quote without its partner
// too).
struct SearchTerms
{
    // Each one phrase: words that follow one another.
    QVector<QStringList> wanted;
    QVector<QStringList> excluded;
};
SearchTerms ParseSearch(const QString &text);

// The FTS5 query of one phrase: its words as consecutive terms, each word
// but the last ending where its text word ends.
QString PhraseQuery(const QStringList &words);

// Takes an entry's full-text row out (`add` false) or puts it in, in a
// transaction of `file`; a contentless table needs the row's own values to
// take it out. False when the file failed.
bool WriteEntryText(SqliteFile &file, qint64 key, const QString &name, const QString &intro, bool add);
// The same for the path of a file inside an archive, under the file's id.
bool WriteInsideText(SqliteFile &file, qint64 id, const QString &path, bool add);

// A full-text row's id: the entry's date (in days) above its record id, so
// that descending ids are newest first (the later record first on one day).
// Record ids stay below 2^28, far above what both sites hold.
qint64 TextKey(const QString &updated, qint64 record);
// The record id in a full-text row's id.
constexpr qint64 RecordBits = (qint64(1) << 28) - 1;
