#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

// Ctrl-C (SIGINT) and SIGTERM as a stop command: while an instance lives,
// either signal runs `onStop` from the event loop, like a click on the stop
// button, instead of ending the process where it stands and leaving a
// temporary file behind. The previous handling comes back with its end.
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // False when the signals could not be caught.
    bool active() const { return m_notifier != nullptr; }

private:
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
