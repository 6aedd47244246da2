/*
 * Keeps the scrape layer's rows in a vector of ResultItem addressed by 1-based row numbers: at()
 * maps row n to element n - 1 and throws ListError outside 1..rowCount(), and every field and mark
 * accessor goes through it. m_selected holds the selected row number, 0 for none.
 */
#include "scrape/resultlist.h"

QString ResultItem::field(Field f) const
{
    switch (f) {
    case Field::Name: return Name;
    case Field::Category: return Category;
    case Field::Size: return Size;
    case Field::RunEnv: return RunEnv;
    case Field::Updated: return Updated;
    case Field::Intro: return Intro;
    case Field::PageUrl: return PageUrl;
    case Field::FileId: return FileId;
    }
    return QString();
}

void ResultItem::setField(Field f, const QString &value)
{
    switch (f) {
    case Field::Name: Name = value; break;
    case Field::Category: Category = value; break;
    case Field::Size: Size = value; break;
    case Field::RunEnv: RunEnv = value; break;
    case Field::Updated: Updated = value; break;
    case Field::Intro: Intro = value; break;
    case Field::PageUrl: PageUrl = value; break;
    case Field::FileId: FileId = value; break;
    }
}

// Copies the row field by field through field() and isChecked(), so a row out of range throws from
// them before anything is returned.
ResultItem ResultList::item(int row) const
{
    ResultItem result;
    for (int f = 0; f < FieldCount; ++f)
        result.setField(Field(f), field(row, Field(f)));
    result.checked = isChecked(row);
    return result;
}

void MemoryResultList::AppendRow(const QString &name, const QString &category, const QString &size,
                                 const QString &runEnv, const QString &updated, const QString &intro,
                                 const QString &pageUrl, const QString &fileId)
{
    // Each row comes in unchecked; the parser marks it afterwards with MarkLastRow().
    m_rows.append({name, category, size, runEnv, updated, intro, pageUrl, fileId, false});
}

void MemoryResultList::MarkLastRow()
{
    if (m_rows.isEmpty())
        throw ListError("MarkLastRow: the list is empty");
    // rowCount() is the 1-based number of the last row, so the row just appended becomes the
    // selected one as well as checked.
    m_selected = rowCount();
    m_rows.last().checked = true;
}

void MemoryResultList::ListDone()
{
    // On an empty list the selection stays as it was, 0 after clear().
    if (!m_rows.isEmpty())
        m_selected = rowCount();
}

void MemoryResultList::clear()
{
    m_rows.clear();
    m_selected = 0;
}

const ResultItem &MemoryResultList::at(int row) const
{
    if (row < 1 || row > rowCount())
        throw ListError("no row " + std::to_string(row));
    return m_rows[row - 1];
}

ResultItem &MemoryResultList::at(int row)
{
    if (row < 1 || row > rowCount())
        throw ListError("no row " + std::to_string(row));
    return m_rows[row - 1];
}

QString MemoryResultList::field(int row, Field f) const
{
    return at(row).field(f);
}

void MemoryResultList::setField(int row, Field f, const QString &value)
{
    at(row).setField(f, value);
}

bool MemoryResultList::isChecked(int row) const
{
    return at(row).checked;
}

void MemoryResultList::setChecked(int row, bool checked)
{
    at(row).checked = checked;
}

void MemoryResultList::selectRow(int row)
{
    // Called only for its range check: a missing row throws ListError before the selection
    // changes.
    at(row);
    m_selected = row;
}
