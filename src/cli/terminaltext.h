#pragma once

#include <QByteArray>
#include <QString>

class EntryIndex;

// Text for standard error, as UTF-8. Names come from web pages and may hold
// control characters that a terminal would act on (cursor moves, colours,
// a cleared screen), so every control character is written as an escape
// such as \u001b instead, as the JSON lines do.
QByteArray TerminalText(const QString &text);

// Writes the text and a line feed to standard error, escaped as above.
void PrintError(const QString &text);

// The errors several commands share, written as PrintError() does.
void PrintNotACategoryKey(const QString &key);
void PrintUnreadableIndex(const QString &path, const QString &error);
// That the index was found damaged and moved aside; empty when it was not.
QString SetAsideIndexText(const EntryIndex &index);
void PrintSetAsideIndex(const EntryIndex &index);
