/*
 * Marks rows of the result list, whose rows run from 1 to rowCount(); each command reads and sets
 * the marks one row at a time.
 */
#include "inspect/selection.h"

#include "scrape/resultlist.h"

void CheckAll(ResultList &list)
{
    for (int row = 1; row <= list.rowCount(); ++row)
        list.setChecked(row, true);
}

void InvertChecks(ResultList &list)
{
    for (int row = 1; row <= list.rowCount(); ++row)
        list.setChecked(row, !list.isChecked(row));
}

int UncheckAll(ResultList &list)
{
    int unchecked = 0;
    for (int row = 1; row <= list.rowCount(); ++row) {
        if (list.isChecked(row)) {
            list.setChecked(row, false);
            ++unchecked;
        }
    }
    return unchecked;
}

void ToggleSelected(ResultList &list)
{
    const int row = list.selectedRow();
    // Row 0 stands for no selection.
    if (row != 0)
        list.setChecked(row, !list.isChecked(row));
}
