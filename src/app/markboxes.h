#pragma once

class ResultModel;

// The three check boxes above the result list, "全选", "反选" and "取消". Each
// is a trigger more than a state: it acts only on the click that leaves it
// checked, and then stays checked until it is clicked again or another box
// clears it.
struct MarkBoxes
{
    enum Box { All, Invert, Clear };

    bool all = false;
    bool invert = false;
    bool clear = false;

    // Runs the click that has just left `box` as this holds it:
    // - 全选, now checked, with rows: clears 反选 and 取消, checks every row;
    // - 反选, now checked: clears 全选 and 取消 (also on an empty list), then
    //   flips every row's mark;
    // - 取消, now checked, with rows: unchecks every checked row, and when
    //   there was one, clears 全选 and 反选.
    // A click that left its box cleared does nothing more.
    void click(Box box, ResultModel &rows);
};
