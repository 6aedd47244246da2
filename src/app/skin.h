#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's skin and the window's glass frame.

// Where the skin file "brindlet.she" is looked for, first to last: the
// user's config folder (tarnwick/ in it), then the program's folder.
QStringList SkinFolders();

// Restyles the whole program with the first usable skin in `folders`: the
// file "brindlet.she" there, read as a UTF-8 Qt style sheet. A skin is
// optional, so a missing, unreadable, non-UTF-8 or blank file is passed
// over without a word, and with none the default look stays.
void LoadSkin(const QStringList &folders);

// The glass frame: the window is slightly translucent while it is on.
void SetGlass(QWidget *window, bool on);
