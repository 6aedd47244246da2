#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// What the window remembers between runs, and nothing else: the last
// download folder, its geometry, the height of the panels below the list
// and the glass switch. They are kept in a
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

private:
    QVariant read(const QString &key) const;
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_settings;
    bool m_ignored = false;
};
