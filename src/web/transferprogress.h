#pragma once

#include "util/throttle.h"

#include <QtGlobal>

#include <cmath>
#include <functional>

// A transfer's progress figures and when one is due: the first at once,
// then at most one each interval, and the last always. The figures are
// the bytes so far, the announced size (0 without one) and the bytes a
// second since the body began, in 64 bits: an archive of any size has
// them.
class TransferProgress
{
public:
    // `owed` runs when a figure held back falls due between two looks (its
    // interval ended), so that the owner comes back for it.
    TransferProgress(int intervalMs, std::function<void()> owed);

    // Forgets what is held back and the interval: the next figure is due
    // at once.
    void reset();
    // The body began at `now`, in seconds.
    void start(double now) { m_start = std::nearbyint(now); }
    // The size the answer announced; -1 for none.
    void setTotal(qint64 total);

    // Whether a figure for `received` bytes is due now; it is owed no more
    // afterwards. `last` lets out a figure held back.
    bool due(qint64 received, bool last);

    qint64 size() const { return m_size; }
    // Bytes a second at `now`: whole seconds since the start, halves to
    // even; 1025 while that is 0 or less.
    qint64 speed(qint64 received, double now) const;

private:
    Throttle m_throttle;
    std::function<void()> m_owed;
    bool m_isOwed = false;
    qint64 m_noted = 0; // the figure the throttle last heard of
    qint64 m_size = 0;
    double m_start = 0;
};
