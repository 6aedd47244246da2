/*
 * Decides when `show` runs. changed() fires at once when the interval since the last showing has
 * passed; otherwise it holds the change and arms the single-shot timer, whose timeout calls
 * flush().
 */
#include "util/throttle.h"

Throttle::Throttle(int intervalMs, std::function<void()> show)
    : m_intervalMs(intervalMs)
    , m_show(std::move(show))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { flush(); });
}

void Throttle::changed()
{
    if (m_sinceShown.isValid()) {
        const qint64 since = m_sinceShown.elapsed();
        if (since < m_intervalMs) {
            m_holding = true;
            if (!m_timer.isActive())
                m_timer.start(int(m_intervalMs - since));
            return;
        }
    }
    fire();
}

void Throttle::flush()
{
    if (m_holding)
        fire();
}

void Throttle::reset()
{
    m_timer.stop();
    m_holding = false;
    m_sinceShown.invalidate();
}

void Throttle::fire()
{
    m_timer.stop();
    m_holding = false;
    m_sinceShown.start();
    m_show();
}
