#pragma once

#include <QSocketNotifier>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <csignal>

// Signals as a stop command: while an instance lives, each signal `caught`
// runs `onStop` from the event loop (as a click on the stop button or on
// the window's close box would), instead of ending the process where it
// stands. The previous handling comes back with its end. One instance at a
// time. first() is the first signal caught, for an exit code that tells
// it as the shell would (128 and its number: 130 for Ctrl-C).
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop,
                         std::initializer_list<int> caught = {SIGINT, SIGTERM, SIGHUP, SIGPIPE});
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // False when the signals could not be caught.
    bool active() const { return m_notifier != nullptr; }
    // The first signal caught; 0 while none was.
    int first() const { return m_first; }
    // A signal has come whose stop the event loop has yet to run: for a
    // wait outside the event loop, which ends to let it.
    bool pending() const;

private:
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::pair<int, struct sigaction>> m_previous;
    int m_first = 0;
};
