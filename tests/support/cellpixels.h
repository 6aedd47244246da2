#pragma once

#include <QColor>
#include <QList>

class QAbstractItemView;

// The colours of the pixels of one cell of `view`, as the view draws it
// now, row by row.
QList<QColor> CellPixels(QAbstractItemView &view, int row, int column);
