// The window program's start and end on a real X server (DISPLAY, for
// example Xvfb, with or without a window manager): the seconds from starting
// `tarnwick` until its window is mapped, beside a bare Qt window of the same
// size started the same way (this program with --bare); and the seconds from
// the window's disappearance, after the window manager's close request, to
// the end of the process. Each program given on the command line is measured
// in turn (default: the tarnwick beside this program), so two builds can be
// compared in one run.
#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int Runs = 7;

struct XConnection
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ~XConnection() { xcb_disconnect(c); }
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event of `type` (without the sent flag), or null at the deadline.
std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> waitFor(xcb_connection_t *c, uint8_t type,
                                                                   const QElapsedTimer &clock, qint64 deadlineMs)
{
    while (clock.elapsed() < deadlineMs) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(c), &std::free);
        if (!event) {
            QThread::usleep(200);
            continue;
        }
        if ((event->response_type & 0x7f) == type)
            return event;
    }
    return {nullptr, &std::free};
}

// The client window under `top` (a frame when a window manager reparents),
// the one that carries WM_PROTOCOLS.
xcb_window_t clientWindow(xcb_connection_t *c, xcb_window_t top, xcb_atom_t protocols)
{
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> own(
        xcb_get_property_reply(c, xcb_get_property(c, 0, top, protocols, XCB_ATOM_ATOM, 0, 16), nullptr), &std::free);
    if (own && own->type != XCB_ATOM_NONE)
        return top;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &std::free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (const xcb_window_t found = clientWindow(c, children[i], protocols); found != XCB_WINDOW_NONE)
            return found;
    }
    return XCB_WINDOW_NONE;
}

struct Run
{
    double mapped = -1; // seconds from start to the window mapped
    double ended = -1;  // seconds from the window unmapped to the process ended
    QSize size;
};

// Starts `program`, waits for its window, asks it to close as the close box does.
Run measure(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    XConnection x;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(x.c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(x.c, "WM_DELETE_WINDOW");
    xcb_flush(x.c);

    Run run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    const auto mapped = waitFor(x.c, XCB_MAP_NOTIFY, clock, 20000);
    if (!mapped)
        return run;
    run.mapped = clock.nsecsElapsed() / 1e9;
    const xcb_window_t top = reinterpret_cast<xcb_map_notify_event_t *>(mapped.get())->window;
    // Let the window settle (its first frames, the index's and history's
    // opening) before closing it.
    QThread::msleep(1500);
    const xcb_window_t client = clientWindow(x.c, top, protocols);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, client), nullptr), &std::free);
    if (geometry)
        run.size = QSize(geometry->width, geometry->height);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = client;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.c, 0, client, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(x.c);
    QElapsedTimer closing;
    closing.start();
    if (!waitFor(x.c, XCB_UNMAP_NOTIFY, closing, 20000))
        return run;
    const qint64 unmapped = closing.nsecsElapsed();
    if (!process.waitForFinished(20000))
        return run;
    run.ended = (closing.nsecsElapsed() - unmapped) / 1e9;
    return run;
}

int bareWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt());
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--bare") == 0)
        return bareWindow(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display (DISPLAY), for example Xvfb\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QStringList programs = app.arguments().mid(1);
    if (programs.isEmpty())
        programs << QCoreApplication::applicationDirPath() + "/tarnwick";

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("TARNWICK_HOME_PAGE", "");
    env.remove("QT_QPA_PLATFORM");

    for (const QString &program : programs) {
        QList<double> mapped, ended, bare;
        QSize size;
        for (int i = 0; i < Runs; ++i) {
            const Run window = measure(program, {}, env);
            if (window.mapped < 0 || window.ended < 0) {
                std::fprintf(stderr, "%s: the window did not map or did not end\n", qPrintable(program));
                return 1;
            }
            mapped << window.mapped;
            ended << window.ended;
            size = window.size;
            const Run plain = measure(QCoreApplication::applicationFilePath(),
                                      {"--bare", QString::number(size.width()), QString::number(size.height())}, env);
            if (plain.mapped < 0) {
                std::fprintf(stderr, "the bare window did not map\n");
                return 1;
            }
            bare << plain.mapped;
        }
        std::printf("%s (%dx%d): mapped after %.3f s, a bare Qt window after %.3f s (%.2fx); process ended %.3f s "
                    "after its window closed (medians of %d)\n",
                    qPrintable(program), size.width(), size.height(), median(mapped), median(bare),
                    median(mapped) / median(bare), median(ended), Runs);
    }
    return 0;
}
