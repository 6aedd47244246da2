#pragma once

#include <QByteArray>
#include <QStringList>

class QProcess;

// A pseudo-terminal for a child's standard error, and what a person would
// see on it: the bytes read are played on a screen that knows the few
// controls the command line writes (carriage return, line feed, cursor up,
// erase to the end of the line or the screen; wrapping switches ignored).
class TestTerminal
{
public:
    TestTerminal();
    ~TestTerminal();
    TestTerminal(const TestTerminal &) = delete;
    TestTerminal &operator=(const TestTerminal &) = delete;

    bool isOpen() const { return m_master >= 0; }
    // Makes the terminal the standard error of `process`, once it starts.
    void attachStderr(QProcess &process) const;
    // Reads until `text` has come, or 20 s have gone; true when it came.
    bool readUntil(const QByteArray &text);
    // Reads what has come so far, for a child that has ended.
    void drain();
    const QByteArray &received() const { return m_received; }
    // The screen's rows after every byte received, trailing blanks gone.
    QStringList screen() const;

private:
    // One read, waiting up to `ms` for bytes; true when some came.
    bool readFor(int ms);

    int m_master = -1;
    QByteArray m_name;
    QByteArray m_received;
};
