/*
 * Opens a pseudo-terminal, gives its other end to a child as standard error, gathers the bytes it
 * writes and replays them on a small screen model. A failed open leaves m_master at -1, so
 * isOpen() is false. Call attachStderr() before the process starts; readUntil() and drain() fill
 * m_received, which screen() rebuilds from the start on each call.
 */
#include "testterminal.h"

#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

TestTerminal::TestTerminal()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return;
    // The slave side can only be opened by name once grantpt and unlockpt succeed.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_name = ::ptsname(m_master);
}

TestTerminal::~TestTerminal()
{
    if (m_master >= 0)
        ::close(m_master);
}

void TestTerminal::attachStderr(QProcess &process) const
{
    const QByteArray name = m_name;
    // The modifier runs in the child after the fork and before exec, so the name is copied into
    // the lambda rather than read from this object.
    process.setChildProcessModifier([name] {
        const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY);
        ::dup2(fd, STDERR_FILENO);
    });
}

bool TestTerminal::readUntil(const QByteArray &text)
{
    QElapsedTimer waited;
    waited.start();
    // Waiting in 100 ms slices lets the 20 s limit be checked between reads.
    while (!m_received.contains(text) && waited.elapsed() < 20000)
        readFor(100);
    return m_received.contains(text);
}

void TestTerminal::drain()
{
    // readFor(0) does not wait, so this stops at the first moment no bytes are ready.
    while (readFor(0)) {
    }
}

bool TestTerminal::readFor(int ms)
{
    pollfd ready{m_master, POLLIN, 0};
    if (::poll(&ready, 1, ms) <= 0)
        return false;
    char bytes[4096];
    const ssize_t n = ::read(m_master, bytes, sizeof bytes);
    if (n <= 0)
        return false;
    m_received.append(bytes, n);
    return true;
}

QStringList TestTerminal::screen() const
{
    QStringList rows{QString()};
    int row = 0;
    int column = 0;
    const QString text = QString::fromUtf8(m_received);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
            if (row == rows.size())
                rows << QString();
        } else if (c == '\x1b' && i + 1 < text.size() && text.at(i + 1) == '[') {
            int end = i + 2;
            while (end < text.size() && !text.at(end).isLetter())
                ++end;
            if (end == text.size())
                break;
            const QString argument = text.mid(i + 2, end - i - 2);
            const QChar command = text.at(end);
            // An empty or zero argument moves one row up: "\x1b[2A" on row 5 goes to row 3, and
            // the row never goes below 0.
            if (command == 'A')
                row = qMax(0, row - qMax(1, argument.toInt()));
            else if (command == 'K')
                rows[row].truncate(column);
            else if (command == 'J') {
                rows[row].truncate(column);
                rows.erase(rows.begin() + row + 1, rows.end());
            }
            i = end;
        } else {
            QString &line = rows[row];
            // Writing past the end pads with spaces: column 4 on "ab" gives "ab  " and then the
            // character.
            if (line.size() < column)
                line.append(QString(column - line.size(), ' '));
            if (column < line.size())
                line[column] = c;
            else
                line.append(c);
            ++column;
        }
    }
    for (QString &line : rows)
        line = line.trimmed().isEmpty() ? QString() : line;
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}
