#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// What the window remembers between runs, and nothing else: the last
// download folder, its geometry, the height of the panels below the list,
// the glass switch, and the result list's sort column and order and its
// column widths. They are kept in a
// QSettings file in the user's config folder. A file Qt cannot read is
// ignored whole, and a value of the wrong kind (or a folder that is gone)
// alone: whatever cannot be used falls back to the window's start-up state.
class WindowSettings
{
public:
    // `path` empty: nothing is read or kept.
    explicit WindowSettings(const QString &path);
    ~WindowSettings();
    WindowSettings(const WindowSettings &) = delete;
    WindowSettings &operator=(const WindowSettings &) = delete;

    // Where QSettings keeps the program's settings for this user, with the
    // application's organisation and name.
    static QString standardPath();

    // The folder of the last batch, when it is still a folder; else empty.
    QString lastFolder() const;
    void setLastFolder(const QString &folder);

    // As QWidget::saveGeometry gives it; empty when none is kept.
    QByteArray geometry() const;
    void setGeometry(const QByteArray &geometry);

    // Where the user left the splitter: the panels' height in pixels; 0 when
    // none is kept.
    int panelsHeight() const;
    void setPanelsHeight(int height);

    // On unless the user turned it off.
    bool glass() const;
    void setGlass(bool on);

    // The column the list is sorted by (0 to columns - 1) and how; -1 when
    // it is in the order its rows came in.
    int sortColumn(int columns) const;
    Qt::SortOrder sortOrder() const;
    void setSort(int column, Qt::SortOrder order);

    // The list's `columns` widths in pixels; empty when none are kept, or
    // not as many, or one is out of reason.
    QList<int> columnWidths(int columns) const;
    void setColumnWidths(const QList<int> &widths);

private:
    QVariant read(const QString &key) const;
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_settings;
    bool m_ignored = false;
};
