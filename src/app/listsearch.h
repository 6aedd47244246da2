#pragma once

class QWidget;
class ResultModel;
class Shell;
struct Form1Ui;

// The search of the rows on the list ("查找", or Enter in the search box).
// A blank keyword is refused in a box, and the search box is emptied and
// focused. Otherwise, over a list with rows: 反选 is cleared, the rows whose
// name holds the keyword are checked (the last of them selected) and the
// others unchecked, and a box tells how many were found. An empty list asks
// nothing. `window` owns the boxes.
void FindInList(QWidget *window, Form1Ui &ui, ResultModel &rows, Shell &shell);
