/*
 * Turns signals into event-loop work through a pipe. The handler writes the signal's number to the
 * pipe, and a notifier on the read end drains it and runs onStop. The pipe is process-wide, is
 * made once and is never closed.
 */
#include "util/stopsignals.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte, the signal's number; the event
// loop reads it.
int stopPipe[2] = {-1, -1};

void onSignal(int signal)
{
    // The interrupted code may be reading errno, which write() can change.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop, std::initializer_list<int> caught)
    : m_onStop(std::move(onStop))
{
    // A later instance reuses the pipe. Non-blocking mode means the handler never waits on a full
    // pipe, and the drain loop ends once the pipe is empty.
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        // Several signals that arrive before the loop runs are drained together and lead to one
        // onStop call.
        for (ssize_t n; (n = ::read(stopPipe[0], bytes, sizeof bytes)) > 0;) {
            if (m_first == 0)
                m_first = bytes[0];
        }
        m_onStop();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : caught) {
        struct sigaction previous = {};
        // Only signals whose handler was actually replaced are recorded for the destructor to
        // restore.
        if (sigaction(signal, &action, &previous) == 0)
            m_previous.emplace_back(signal, previous);
    }
}

StopSignals::~StopSignals()
{
    for (const auto &[signal, previous] : m_previous)
        sigaction(signal, &previous, nullptr);
}

bool StopSignals::pending() const
{
    pollfd stop = {stopPipe[0], POLLIN, 0};
    // A zero timeout checks without waiting or reading, so the bytes are left for the notifier.
    return m_notifier && ::poll(&stop, 1, 0) > 0;
}
