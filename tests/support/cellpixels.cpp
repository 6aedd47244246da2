/*
 * Grabs the view's viewport as an image and gathers the colours inside one cell's visual
 * rectangle.
 */
#include "cellpixels.h"

#include <QAbstractItemView>
#include <QImage>

QList<QColor> CellPixels(QAbstractItemView &view, int row, int column)
{
    const QImage shot = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(view.model()->index(row, column));
    QList<QColor> pixels;
    // QRect's bottom and right are inclusive, hence the <= bounds.
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            pixels << shot.pixelColor(x, y);
    }
    return pixels;
}
