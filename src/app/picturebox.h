#pragma once

#include <QLabel>
#include <QPixmap>

// The preview box: it keeps the picture it is given (pixmap() gives it
// back as it came) and draws it scaled to fit the box, keeping its
// proportions, centred on the box's background. A small screenshot in a
// large box grows to fill it; the design's photograph shrinks into a small one.
class PictureBox : public QLabel
{
public:
    explicit PictureBox(QWidget *parent = nullptr);

    // Where the picture is drawn inside `box`.
    static QRect fittedRect(const QSize &picture, const QRect &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture as last drawn, scaled once for as long as the picture and
    // the box stay the same: a listing puts the design's photograph back
    // for every page.
    QPixmap m_scaled;
    qint64 m_scaledKey = 0;
};
