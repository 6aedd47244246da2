#pragma once

#include <QString>

// The hint line that scrolls, marquee fashion, behind a fixed prefix.
//
// The text enters from the right behind a blank window of `width`
// ideographic spaces, moves one character to the left on each step and
// leaves to the left, growing shorter as nothing pads it on the right. The
// step that shows the prefix alone ends the cycle; the next one starts it
// again. The text is shown in full-width form: ASCII characters become their
// full-width forms and the space the ideographic space, so every character
// is as wide as the blanks it scrolls through.
class Marquee
{
public:
    Marquee(const QString &prefix, const QString &text, int width = 18);

    // Moves the text on by one character and returns the label's new text.
    QString step();

private:
    QString m_prefix;
    // The blank window, then the text.
    QString m_track;
    int m_width;
    int m_pos;
};
