#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Shows a changing value at a pace a person can follow: the first change at
// once, then at most one each interval, and the latest change always, when
// its interval ends (or at flush()). The owner keeps the value; the throttle
// only decides when `show` runs. It works in the event loop of its thread.
class Throttle
{
public:
    Throttle(int intervalMs, std::function<void()> show);
    Throttle(const Throttle &) = delete;
    Throttle &operator=(const Throttle &) = delete;

    // The value changed: shown now when the interval since the last showing
    // has passed, else when it does.
    void changed();
    // Shows a change held back, now; nothing when none is.
    void flush();
    // Forgets a change held back, and the interval: the next change shows at once.
    void reset();

private:
    void fire();

    int m_intervalMs;
    std::function<void()> m_show;
    QElapsedTimer m_sinceShown;
    QTimer m_timer;
    bool m_holding = false;
};
