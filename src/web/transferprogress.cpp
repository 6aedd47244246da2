/*
 * Keeps a transfer's progress figures and lets a Throttle decide when one is due. due() passes
 * each new byte count to the throttle, and the throttle's callback marks a figure owed and calls
 * the owner's `owed`, which is expected to call due() again to collect it.
 */
#include "web/transferprogress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

TransferProgress::TransferProgress(int intervalMs, std::function<void()> owed)
    : m_throttle(intervalMs,
                 [this] {
                     m_isOwed = true;
                     m_owed();
                 })
    , m_owed(std::move(owed))
{
}

void TransferProgress::reset()
{
    m_throttle.reset();
    m_isOwed = false;
    m_noted = 0;
}

void TransferProgress::setTotal(qint64 total)
{
    // A negative total, such as -1 for none, is stored as 0.
    m_size = std::max<qint64>(total, 0);
}

bool TransferProgress::due(qint64 received, bool last)
{
    // Only a changed count is passed on; asking again with the same bytes starts no new wait.
    if (received != m_noted) {
        m_noted = received;
        m_throttle.changed();
    }
    if (last)
        m_throttle.flush();
    // Reading clears the flag, so each owed figure is reported once.
    const bool due = m_isOwed;
    m_isOwed = false;
    return due;
}

qint64 TransferProgress::speed(qint64 received, double now) const
{
    // Both ends are rounded: a start of 10 and a now of 12.5 give 2.5, which rounds to 2.
    const double elapsed = std::nearbyint(now - m_start); // halves to even
    if (elapsed <= 0)
        return 1025;
    return qint64(std::nearbyint(double(received) / elapsed));
}
