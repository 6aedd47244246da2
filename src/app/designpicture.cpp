/*
 * Paints the preview box's default picture in one pass onto an 800 by 600 pixmap: a sky gradient,
 * a sun glow, four hill layers from back to front, then a lake band with light streaks. Each hill
 * layer is a closed path built by hills() and filled with the brush current at that moment.
 */
#include "app/designpicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

// A hill line across the picture from a few sine waves.
QPainterPath hills(double base, double height, double phase, int width, int bottom)
{
    // Samples every 4 pixels. The sine weights 0.55, 0.3 and 0.15 add up to 1, so y stays within
    // base ± height. The path starts and ends at `bottom`, so the shape fills down to the
    // picture's lower edge.
    QPainterPath path;
    path.moveTo(0, bottom);
    for (int x = 0; x <= width; x += 4) {
        const double t = x / double(width);
        const double y = base - height * (0.55 * std::sin(t * 5.1 + phase) + 0.3 * std::sin(t * 11.3 + phase * 2)
                                          + 0.15 * std::sin(t * 23.0 + phase * 3));
        path.lineTo(x, y);
    }
    path.lineTo(width, bottom);
    path.closeSubpath();
    return path;
}

} // namespace

QPixmap designPicture()
{
    const int w = 800;
    const int h = 600;
    QPixmap pixmap(w, h);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // The gradient ends at 0.7 × 600 = 420 px, and the rows below it keep the last colour.
    QLinearGradient sky(0, 0, 0, h * 0.7);
    sky.setColorAt(0.0, QColor(38, 64, 128));
    sky.setColorAt(0.55, QColor(236, 142, 96));
    sky.setColorAt(1.0, QColor(252, 214, 150));
    p.fillRect(0, 0, w, h, sky);

    QRadialGradient sun(QPointF(560, 330), 90);
    sun.setColorAt(0.0, QColor(255, 250, 220));
    sun.setColorAt(0.35, QColor(255, 232, 160));
    sun.setColorAt(1.0, QColor(255, 200, 120, 0));
    // No pen, so the sun and the hills have no outline. The streaks set a pen of their own.
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(560, 330), 90, 90);

    const QColor layers[] = {QColor(120, 96, 140), QColor(88, 74, 118), QColor(58, 70, 92), QColor(34, 52, 60)};
    // Each later layer sits lower (bases 330, 400, 470, 540), is taller and darker, and is painted
    // over the earlier ones.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(layers[i]);
        p.drawPath(hills(330 + i * 70, 50 + i * 12, i * 1.7, w, h));
    }

    // A lake in the foreground catching the sky's light.
    QLinearGradient lake(0, 500, 0, h);
    lake.setColorAt(0.0, QColor(236, 160, 110, 200));
    lake.setColorAt(1.0, QColor(40, 60, 90, 230));
    p.setBrush(lake);
    p.drawRect(0, 520, w, h - 520);
    p.setPen(QPen(QColor(255, 236, 190, 160), 2));
    for (int i = 0; i < 6; ++i)
        p.drawLine(500 - i * 8, 535 + i * 11, 620 + i * 8, 535 + i * 11);
    return pixmap;
}
