#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <stdexcept>
#include <vector>

// The one failure of the text cuts: a cut that would need a negative length,
// or a marker that is missing where the cut needs it.
class CutError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// All searches find the first occurrence, exactly and case-sensitively.
// Positions are 1-based character (UTF-16 unit) positions.

// Drops everything up to and including the marker's first character, plus
// `extra` characters more. A missing marker counts as position 0.
QString DropHead(const QString &text, const QString &marker, int extra);

// The text before the marker. Throws CutError when the marker is missing.
QString KeepHead(const QString &text, const QString &marker);

// The same two cuts on a view, giving a view into the same text, with no copy.
QStringView DropHead(QStringView text, QStringView marker, int extra);
QStringView KeepHead(QStringView text, QStringView marker);

// True when the text is empty after trimming U+0020 spaces (tabs and line
// breaks count as content).
bool IsBlank(QStringView text);
bool IsBlank(const QString &text);

// Reads an optionally signed decimal number from the start of the text,
// skipping spaces, tabs and line feeds anywhere; 0 when no digit is read.
double LeadingNumber(const QString &text);

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value);

// The text after the last "/", the empty text for a trailing "/", the whole
// text when there is no "/". Throws CutError for an empty url.
QString UrlFileName(const QString &url);

// The text before the last "_". Throws CutError when there is none.
QString BeforeLastUnderscore(const QString &text);

// Every non-overlapping occurrence, left to right, never inside a replacement.
QString ReplaceAll(const QString &text, const QString &what, const QString &with);

// Pieces between the separators; an empty text gives no pieces at all.
QStringList SplitAt(const QString &text, const QString &separator);
// The same pieces as views into the text.
QList<QStringView> SplitAt(QStringView text, QStringView separator);

// The text less every space, CR LF pair and tab, in that order.
QString WithoutSpacing(const QString &text);

// A fixed series of ReplaceAll steps, each on what the one before gave, done
// in a single pass over the text: each step holds back only the characters
// that may still begin an occurrence (the longest such tail, as a
// Knuth-Morris-Pratt search keeps it), so the result is exactly that of the
// steps one after another. A step may instead drop the first characters of
// its text.
class ReplaceChain
{
public:
    // Replaces every `what` (not empty) by `with`.
    ReplaceChain &replace(const QString &what, const QString &with);
    // Drops the first `count` characters; a shorter text throws CutError
    // with `why`.
    ReplaceChain &dropFirst(int count, const char *why);

    QString apply(QStringView text) const;

private:
    struct Step
    {
        QString what;
        QString with;
        // For each length matched so far, the longest proper tail of that
        // much of `what` that is also its head.
        std::vector<qsizetype> border;
        int drop = 0;
        const char *why = nullptr;
    };
    class Run;
    std::vector<Step> m_steps;
};
