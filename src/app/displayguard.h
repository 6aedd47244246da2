#pragma once

#include <QtGlobal>

// Held while QApplication opens the window system. When no display can be
// reached, Qt gives up with an abort and advice to reinstall; instead the
// program says so in one line on standard error and ends with exit code 1.
// Qt's other messages of that moment are held back and passed on once the
// display is open, so a working start-up says what it said before.
class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    // What the program prints when it cannot open a display.
    static const char *noDisplayLine();

private:
    QtMessageHandler m_previous;
};
