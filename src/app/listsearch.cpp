/*
 * Searches the list's rows for the keyword in Text8: a blank keyword gets a warning box and an
 * emptied, focused search box; otherwise MarkMatches checks the matching rows and a box tells how
 * many it found.
 */
#include "app/listsearch.h"

#include "app/form1ui.h"
#include "app/shell.h"
#include "app/texts.h"
#include "model/resultmodel.h"
#include "model/search.h"
#include "util/textcuts.h"

#include <QCheckBox>
#include <QLineEdit>

void FindInList(QWidget *window, Form1Ui &ui, ResultModel &rows, Shell &shell)
{
    const QString keyword = ui.Text8->text();
    if (IsBlank(keyword)) {
        shell.showMessage(window, SearchTitle(), BlankKeywordText(), Shell::Icon::Warning);
        ui.Text8->clear();
        ui.Text8->setFocus();
        return;
    }
    // An empty list gets no box at all, not even a count of zero.
    if (rows.rowCount() == 0)
        return;
    ui.Check2->setChecked(false);
    const int found = MarkMatches(rows, keyword);
    shell.showMessage(window, SearchTitle(), FoundText(found), Shell::Icon::Information);
}
