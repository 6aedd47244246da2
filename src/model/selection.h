#pragma once

class ResultModel;

// The bulk mark commands of the check boxes and the double-click toggle.
// Each walks the rows first to last.
void CheckAll(ResultModel &list);
void InvertChecks(ResultModel &list);
// Unchecks every checked row and returns how many there were.
int UncheckAll(ResultModel &list);
// Flips the mark of the selected row; nothing when no row is selected.
void ToggleSelected(ResultModel &list);
// Whether any row is checked.
bool AnyChecked(const ResultModel &list);
