#include "app/picturebox.h"

#include <QPainter>

PictureBox::PictureBox(QWidget *parent)
    : QLabel(parent)
{
}

QRect PictureBox::fittedRect(const QSize &picture, const QRect &box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(fittedRect(picture.deviceIndependentSize().toSize(), contentsRect()), picture);
}
