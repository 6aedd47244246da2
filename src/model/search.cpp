#include "model/search.h"

#include "model/resultmodel.h"

int MarkMatches(ResultModel &list, const QString &keyword)
{
    const int rows = list.rowCount();
    for (int row = 0; row < rows; ++row)
        list.setChecked(row, false);
    const QString wanted = keyword.toLower();
    int found = 0;
    int last = -1;
    for (int row = 0; row < rows; ++row) {
        if (list.field(row, Field::Name).toLower().contains(wanted)) {
            ++found;
            list.setChecked(row, true);
            last = row;
        }
    }
    // Each match in turn would leave the last one selected: it is selected
    // once, so the details follow one row and not every match; the user
    // asked for it.
    if (last >= 0)
        list.pickRow(last);
    return found;
}
