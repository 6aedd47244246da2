#pragma once

#include <QLabel>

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
};
