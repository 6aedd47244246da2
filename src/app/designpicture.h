#pragma once

#include <QPixmap>

// The preview box's picture before any preview: a landscape of hills under
// an evening sky, 800 x 600 pixels, painted by the program itself.
QPixmap designPicture();
