#pragma once

#include <QByteArray>
#include <QString>

// One JSON object written as one line of standard output, the writer of all
// of tarnwick-cli's output. Keys come out in the order they are added, so a
// row's keys follow the result list's columns and scripts can rely on the
// first key of a line. Keys are the program's own ASCII names.
class JsonLine
{
public:
    JsonLine &add(const char *key, const QString &value);
    JsonLine &add(const char *key, bool value);
    JsonLine &add(const char *key, qint64 value);
    // Text given as a pointer would otherwise be written as true.
    JsonLine &add(const char *key, const char *value) = delete;

    // The object and its line end.
    QByteArray text() const;

    // Writes the line to standard output, buffered; a command that reports
    // as it goes flushes after the line. False once standard output cannot
    // be written (its reader went): the command then writes no more and
    // ends, and main() ends the process as a closed pipe would.
    bool print() const;

private:
    void addKey(const char *key);

    QByteArray m_members;
};
