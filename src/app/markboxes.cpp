/*
 * Acts on a click by the state it left its box in. Only a box that is now checked runs its helper
 * and clears the other two flags.
 */
#include "app/markboxes.h"

#include "model/resultmodel.h"
#include "model/selection.h"

void MarkBoxes::click(Box box, ResultModel &rows)
{
    const bool hasRows = rows.rowCount() > 0;
    switch (box) {
    case All:
        if (all && hasRows) {
            invert = clear = false;
            CheckAll(rows);
        }
        break;
    case Invert:
        if (invert) {
            all = clear = false;
            InvertChecks(rows);
        }
        break;
    case Clear:
        // 取消 clears the other two only when UncheckAll reports at least one row it unchecked; with
        // nothing checked they stay set.
        if (clear && hasRows && UncheckAll(rows) > 0)
            all = invert = false;
        break;
    }
}
