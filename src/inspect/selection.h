#pragma once

class ResultList;

// The bulk mark commands of the check boxes and the double-click toggle.
// Each walks the rows first to last.
void CheckAll(ResultList &list);
void InvertChecks(ResultList &list);
// Unchecks every checked row and returns how many there were.
int UncheckAll(ResultList &list);
// Flips the mark of the selected row; nothing when no row is selected.
void ToggleSelected(ResultList &list);
