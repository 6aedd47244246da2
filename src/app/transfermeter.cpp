/*
 * Turns the byte counts of one transfer into the progress bar's text and panel 3's tool tip.
 * update stores each count with a time stamp and drops samples older than about WindowMs. The text
 * methods then work out the percentage, the speed and the time left from the latest count, the
 * length, and the first and last samples kept. restart clears everything for a new transfer, so
 * that old samples do not feed into its speed.
 */
#include "app/transfermeter.h"

#include "app/texts.h"
#include "jobs/statustexts.h"

#include <QLocale>

#include <cmath>
#include <limits>

TransferMeter::TransferMeter(Clock clock)
    : m_clock(std::move(clock))
{
    m_elapsed.start();
}

qint64 TransferMeter::now() const
{
    // A clock given to the constructor takes the place of the timer started there.
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void TransferMeter::restart()
{
    m_samples.clear();
    m_received = 0;
    m_length = 0;
}

void TransferMeter::update(qint64 received, qint64 length)
{
    const qint64 now = this->now();
    // A try that starts over counts from its own first byte.
    if (received < m_received)
        m_samples.clear();
    m_received = received;
    m_length = length;
    m_samples.push_back({now, received});
    // Drops the oldest sample while the next one is already WindowMs old, so the front stays the
    // newest sample at least WindowMs back. For example, samples at 0, 1000, 2000, 3000 and 4000
    // ms leave the front at 1000.
    while (m_samples.size() > 2 && now - m_samples[1].ms >= WindowMs)
        m_samples.pop_front();
}

double TransferMeter::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return -1;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    // Too short a stretch says nothing yet.
    if (last.ms - first.ms < 200)
        return -1;
    // Bytes over milliseconds, scaled to one second: 1,200,000 bytes in 1,000 ms give 1,200,000
    // bytes a second.
    return double(last.bytes - first.bytes) * 1000 / double(last.ms - first.ms);
}

QString TransferMeter::percentText() const
{
    return PercentFigure(DownloadPercent(m_received, m_length));
}

QString TransferMeter::barText() const
{
    QString text = percentText();
    const double speed = bytesPerSecond();
    if (speed < 0)
        return text;
    text += QStringLiteral("  ") + SpeedText(speed);
    // The time left needs a known length, a count not past that length, and a positive speed. For
    // example, 1,800,000 bytes left at 60,000 bytes a second give 30 seconds, shown as "0:30".
    if (m_length > 0 && m_received <= m_length && speed > 0)
        text += TimeLeftNote(qint64(std::ceil((m_length - m_received) / speed)));
    return text;
}

QString TransferMeter::bytesText() const
{
    return ReceivedBytesText(m_received, m_length);
}
