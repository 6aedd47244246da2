#pragma once

#include <QString>

class QWidget;

// The program's skin and the window's glass frame.

// Restyles the whole program with the skin in `folder`: the file
// "brindlet.she" there, read as a UTF-8 Qt style sheet. A skin is optional,
// so a missing, unreadable, non-UTF-8 or blank file leaves the default look
// without a word.
void LoadSkin(const QString &folder);

// The glass frame: the window is slightly translucent while it is on.
void SetGlass(QWidget *window, bool on);
