/*
 * Keeps a few window settings in an INI file through QSettings. Every value is read through read,
 * which gives an empty QVariant when there is no file or the file was found unreadable. Every
 * value is written through write, which saves it at once. Each getter checks what it reads and
 * falls back to a fixed value for anything missing, of the wrong type or out of range. Numbers,
 * the glass switch and the sort order are stored as text and parsed back.
 */
#include "app/windowsettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

const QString FolderKey = QStringLiteral("download/lastFolder");
const QString GeometryKey = QStringLiteral("window/geometry");
const QString PanelsKey = QStringLiteral("window/panelsHeight");
const QString GlassKey = QStringLiteral("window/glass");
const QString SortColumnKey = QStringLiteral("list/sortColumn");
const QString SortOrderKey = QStringLiteral("list/sortOrder");
const QString WidthsKey = QStringLiteral("list/columnWidths");

// No column is wider than this many pixels.
constexpr int WidestColumn = 20000;

} // namespace

WindowSettings::WindowSettings(const QString &path)
{
    // An empty path leaves m_settings null, so every read gives an empty value and every write is
    // dropped.
    if (path.isEmpty())
        return;
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Nothing is read from a file Qt cannot make sense of.
    m_ignored = m_settings->status() != QSettings::NoError;
}

WindowSettings::~WindowSettings() = default;

QString WindowSettings::standardPath()
{
    // A temporary user-scope QSettings is built only to ask which file name it would use.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName())
        .fileName();
}

QString WindowSettings::lastFolder() const
{
    const QVariant value = read(FolderKey);
    // Only a string value counts, and only if it is an absolute path to a folder that exists now.
    const QString folder = value.typeId() == QMetaType::QString ? value.toString() : QString();
    return !folder.isEmpty() && QFileInfo(folder).isAbsolute() && QFileInfo(folder).isDir() ? folder : QString();
}

void WindowSettings::setLastFolder(const QString &folder)
{
    write(FolderKey, folder);
}

QByteArray WindowSettings::geometry() const
{
    const QVariant value = read(GeometryKey);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void WindowSettings::setGeometry(const QByteArray &geometry)
{
    write(GeometryKey, geometry);
}

int WindowSettings::panelsHeight() const
{
    bool ok = false;
    const int height = read(PanelsKey).toString().toInt(&ok);
    // Text that is not a number gives 0, and so do zero and negative heights.
    return ok && height > 0 ? height : 0;
}

void WindowSettings::setPanelsHeight(int height)
{
    write(PanelsKey, QString::number(height));
}

bool WindowSettings::glass() const
{
    // Anything but exactly "false" counts as on, including a missing value.
    return read(GlassKey).toString() != QLatin1String("false");
}

void WindowSettings::setGlass(bool on)
{
    write(GlassKey, on ? QStringLiteral("true") : QStringLiteral("false"));
}

int WindowSettings::sortColumn(int columns) const
{
    bool isNumber = false;
    const int column = read(SortColumnKey).toString().toInt(&isNumber);
    // "3" with 8 columns gives 3; "8", a negative number or a missing key give -1.
    return isNumber && column >= 0 && column < columns ? column : -1;
}

Qt::SortOrder WindowSettings::sortOrder() const
{
    return read(SortOrderKey).toString() == QLatin1String("descending") ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void WindowSettings::setSort(int column, Qt::SortOrder order)
{
    write(SortColumnKey, QString::number(column));
    write(SortOrderKey, order == Qt::DescendingOrder ? QStringLiteral("descending") : QStringLiteral("ascending"));
}

QList<int> WindowSettings::columnWidths(int columns) const
{
    const QStringList texts = read(WidthsKey).toString().split(QLatin1Char(','));
    // A missing key splits into one empty text. The count check catches it, or, for a single
    // column, the number check does. "100,200" with 3 columns fails the count.
    if (texts.size() != columns)
        return {};
    QList<int> widths;
    for (const QString &text : texts) {
        bool isNumber = false;
        const int width = text.toInt(&isNumber);
        // One bad width discards the whole list, so kept widths are never mixed with start-up
        // widths.
        if (!isNumber || width < 1 || width > WidestColumn)
            return {};
        widths << width;
    }
    return widths;
}

void WindowSettings::setColumnWidths(const QList<int> &widths)
{
    QStringList texts;
    for (const int width : widths)
        texts << QString::number(width);
    write(WidthsKey, texts.join(QLatin1Char(',')));
}

QVariant WindowSettings::read(const QString &key) const
{
    // m_ignored blocks only reads; write still stores values in the file.
    return m_settings && !m_ignored ? m_settings->value(key) : QVariant();
}

void WindowSettings::write(const QString &key, const QVariant &value)
{
    if (!m_settings)
        return;
    m_settings->setValue(key, value);
    // Calling sync after each setValue puts every change into the file as soon as it is set.
    m_settings->sync();
}
