#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The index's full-text terms, as storing a page writes them and a search
// asks for them. SQLite's FTS5 trigram table answers words of three
// characters and more; words of one or two characters (most Chinese words)
// go to a second FTS5 table that holds each character and each overlapping
// pair of characters as terms of its own.

// The words of `text`: parted by white space, control and format
// characters; everything else, punctuation included, is part of a word.
QStringList WordsOf(const QString &text);

// One character or a pair as a term of the short-word table: code points in
// hex, a pair joined by "x", so that any character (punctuation, letters of
// any script) makes a term that the plain ASCII tokenizer keeps whole.
QString ShortTerm(uint first, std::optional<uint> second = std::nullopt);

// The short-word table's text for a field: every character and every pair
// of neighbours within a word, case-folded.
QString ShortTerms(const QString &field);

// An FTS5 string: taken literally, whatever operators or quotes it holds.
QString Phrase(const QString &word);

// A full-text row's id: the entry's date above its record id, so that
// descending ids are newest first (the later record first on one day).
qint64 TextKey(const QString &updated, qint64 record);
// The record id in a full-text row's id.
constexpr qint64 RecordBits = 0xffffffffLL;
