#include "app/marquee.h"

namespace {

const QChar IdeographicSpace(0x3000);

QString FullWidth(const QString &text)
{
    QString wide = text;
    for (QChar &c : wide) {
        if (c == QLatin1Char(' '))
            c = IdeographicSpace;
        else if (c.unicode() >= 0x21 && c.unicode() <= 0x7E)
            c = QChar(c.unicode() + 0xFEE0);
    }
    return wide;
}

} // namespace

Marquee::Marquee(const QString &prefix, const QString &text, int width)
    : m_prefix(prefix)
    , m_track(QString(qMax(0, width), IdeographicSpace) + FullWidth(text))
    , m_width(width)
    , m_pos(width - 1)
{
}

QString Marquee::step()
{
    ++m_pos;
    // The part of the track that has entered the window, of which the last
    // `shown` characters are still inside it.
    const QString entered = m_track.left(m_pos);
    const qsizetype shown = entered.size() - m_pos + m_width;
    if (shown == 0)
        m_pos = m_width - 1;
    return m_prefix + entered.right(shown);
}
