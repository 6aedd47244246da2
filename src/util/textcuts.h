#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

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

// True when the text is empty after trimming U+0020 spaces (tabs and line
// breaks count as content).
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

// The text less every space, CR LF pair and tab, in that order.
QString WithoutSpacing(const QString &text);
