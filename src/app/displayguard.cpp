/*
 * Installs holdMessage while the guard lives, storing each Qt message in `held`. A fatal message
 * becomes the one-line notice and exit code 1. The destructor restores the previous handler and
 * replays the stored messages through it.
 */
#include "app/displayguard.h"

#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

struct HeldMessage
{
    QtMsgType type;
    QString context;
    QString text;
};

// Only the thread that builds the application writes these, while the guard is held.
QList<HeldMessage> held;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fputs(DisplayGuard::noDisplayLine(), stderr);
        std::fflush(stderr);
        // _Exit ends the process at once, with no destructors or atexit handlers, so Qt's own
        // abort never happens.
        std::_Exit(1);
    }
    held.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

} // namespace

DisplayGuard::DisplayGuard()
    : m_previous(qInstallMessageHandler(holdMessage))
{
}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(m_previous);
    // Taken out of `held` first, so the list is empty again before the replay.
    const QList<HeldMessage> messages = std::exchange(held, {});
    for (const HeldMessage &m : messages) {
        const QByteArray category = m.context.toUtf8();
        // `category` keeps the bytes alive for the call. File, line and function are not kept.
        const QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

const char *DisplayGuard::noDisplayLine()
{
    return "tarnwick: 无法连接图形显示，窗口打不开 (cannot open a display for the window)\n";
}
