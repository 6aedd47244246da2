/*
 * Converts values to and from the forms the files store: null texts become empty, times become UTC
 * ISO strings, and ColumnReader moves one column forward per call.
 */
#include "store/sqlvalues.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

QString sqlText(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString sqlTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString canonicalFilePath(const QString &path)
{
    const QFileInfo file(path);
    // A missing folder has an empty canonical path. Only the folder is resolved, so the file name
    // stays as it was given.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : QDir(folder).filePath(file.fileName());
}

QString ColumnReader::text()
{
    return m_query.value(m_next++).toString();
}

qint64 ColumnReader::number()
{
    return m_query.value(m_next++).toLongLong();
}

QDateTime ColumnReader::time()
{
    const QDateTime time = QDateTime::fromString(text(), Qt::ISODateWithMs);
    // An empty or unparsable column gives a null time.
    return time.isValid() ? time.toUTC() : QDateTime();
}
