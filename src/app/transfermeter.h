#pragma once

#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <functional>

// What the progress bar says of the running transfer: the share received,
// the speed over the last few seconds and, when the length is known, the
// time left: "37.0 %  1.2 MB/s  剩余 0:42". Panel 3's tool tip gets the
// bytes received and the length.
class TransferMeter
{
public:
    // Milliseconds on a clock that only goes forward.
    using Clock = std::function<qint64()>;
    // How far back the speed looks.
    static constexpr qint64 WindowMs = 3000;

    // The system's monotonic clock unless one is given.
    explicit TransferMeter(Clock clock = Clock());

    // A new transfer: nothing received yet.
    void restart();
    // The bytes so far and the announced length (0 without one).
    void update(qint64 received, qint64 length);

    // The progress bar's text.
    QString barText() const;
    // The percentage alone, "37.0 %".
    QString percentText() const;
    // Panel 3's tool tip: "已接收 1,234,567 字节，共 3,456,789 字节".
    QString bytesText() const;

    // Bytes a second over the last WindowMs; negative until two figures
    // some time apart have come.
    double bytesPerSecond() const;

private:
    qint64 now() const;

    struct Sample
    {
        qint64 ms;
        qint64 bytes;
    };

    Clock m_clock;
    QElapsedTimer m_elapsed;
    std::deque<Sample> m_samples;
    qint64 m_received = 0;
    qint64 m_length = 0;
};

