/*
 * Bulk check-mark commands over ResultModel, each going through setChecked() one row at a time;
 * rowCount() is read again on every pass, and selectedRow() returning -1 makes ToggleSelected do
 * nothing.
 */
#include "model/selection.h"

#include "model/resultmodel.h"

void CheckAll(ResultModel &list)
{
    for (int row = 0; row < list.rowCount(); ++row)
        list.setChecked(row, true);
}

void InvertChecks(ResultModel &list)
{
    for (int row = 0; row < list.rowCount(); ++row)
        list.setChecked(row, !list.isChecked(row));
}

// Counts only the rows that were checked, so a list with no marks returns 0.
int UncheckAll(ResultModel &list)
{
    int unchecked = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.isChecked(row)) {
            list.setChecked(row, false);
            ++unchecked;
        }
    }
    return unchecked;
}

void ToggleSelected(ResultModel &list)
{
    const int row = list.selectedRow();
    if (row >= 0)
        list.setChecked(row, !list.isChecked(row));
}

bool AnyChecked(const ResultModel &list)
{
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.isChecked(row))
            return true;
    }
    return false;
}
