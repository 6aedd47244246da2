/*
 * Draws the label's pixmap scaled into its contents rect with its proportions kept. A scaled copy
 * is kept, keyed by the pixmap's cache key and pixel size, so repeated paints skip the rescale.
 */
#include "app/picturebox.h"

#include <QPainter>

PictureBox::PictureBox(QWidget *parent)
    : QLabel(parent)
{
}

QRect PictureBox::fittedRect(const QSize &picture, const QRect &box)
{
    // An empty picture or box gives a null rect.
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // For example, a 400x300 picture in a 200x200 box becomes 200x150, centred 25 below the box's
    // top.
    const QSize size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    QRect r(QPoint(), size);
    r.moveCenter(box.center());
    return r;
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    const QPixmap picture = pixmap();
    if (picture.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect target = fittedRect(picture.deviceIndependentSize().toSize(), contentsRect());
    // At a device pixel ratio of 2, a 200x150 target is scaled to 400x300 pixels. Setting the
    // ratio makes it draw at 200x150.
    const QSize pixels = target.size() * devicePixelRatioF();
    if (picture.cacheKey() != m_scaledKey || m_scaled.size() != pixels) {
        m_scaled = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
        m_scaledKey = picture.cacheKey();
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}
