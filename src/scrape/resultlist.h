#pragma once

#include <QString>
#include <QVector>
#include <stdexcept>

// The fields of a result row, in column order. The row text is Name; the
// others are sub-items 1 to 7.
enum class Field { Name = 0, Category, Size, RunEnv, Updated, Intro, PageUrl, FileId };
constexpr int FieldCount = 8;

// One entry found on a category's list pages.
struct ResultItem
{
    QString Name;
    QString Category;
    QString Size;
    QString RunEnv;
    QString Updated;
    QString Intro;
    QString PageUrl;
    QString FileId;
    bool checked = false;

    QString field(Field f) const;
    void setField(Field f, const QString &value);
};

// A list operation that has no row to work on (MarkLastRow on an empty list).
class ListError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The result list as the scrape, the downloads, the search and the selection
// commands see it. Rows have no key; they are known by their 1-based position.
class ResultList
{
public:
    virtual ~ResultList() = default;

    virtual int rowCount() const = 0;

    // Appends an unchecked, unselected row.
    virtual void AppendRow(const QString &name, const QString &category, const QString &size,
                           const QString &runEnv, const QString &updated, const QString &intro,
                           const QString &pageUrl, const QString &fileId) = 0;

    // Selects the last row, checks it and scrolls it into view. Throws
    // ListError when the list is empty.
    virtual void MarkLastRow() = 0;

    // Ends a scrape run: selects and shows the last row, then sizes the
    // columns to their contents. Quietly does nothing on an empty list.
    virtual void ListDone() = 0;

    // Removes every row.
    virtual void clear() = 0;

    virtual QString field(int row, Field f) const = 0;
    virtual void setField(int row, Field f, const QString &value) = 0;
    virtual bool isChecked(int row) const = 0;
    virtual void setChecked(int row, bool checked) = 0;

    // The selected row's position, 0 when none is selected.
    virtual int selectedRow() const = 0;
    // Makes the row the selected one and scrolls it into view.
    virtual void selectRow(int row) = 0;

    ResultItem item(int row) const;
};

// A plain list in memory, for the command line and for tests.
class MemoryResultList : public ResultList
{
public:
    int rowCount() const override { return int(m_rows.size()); }
    void AppendRow(const QString &name, const QString &category, const QString &size, const QString &runEnv,
                   const QString &updated, const QString &intro, const QString &pageUrl,
                   const QString &fileId) override;
    void MarkLastRow() override;
    void ListDone() override;
    void clear() override;
    QString field(int row, Field f) const override;
    void setField(int row, Field f, const QString &value) override;
    bool isChecked(int row) const override;
    void setChecked(int row, bool checked) override;
    int selectedRow() const override { return m_selected; }
    void selectRow(int row) override;

    const QVector<ResultItem> &rows() const { return m_rows; }

private:
    const ResultItem &at(int row) const;
    ResultItem &at(int row);

    QVector<ResultItem> m_rows;
    int m_selected = 0;
};
