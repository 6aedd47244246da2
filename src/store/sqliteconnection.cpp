#include "store/sqliteconnection.h"

#include <QAtomicInteger>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

QSqlDatabase addSqliteConnection(const QString &kind)
{
    // Qt 6.4 sets up its table of drivers, and registers its clean-up at
    // exit, unguarded on first use; two threads there at once register the
    // clean-up twice, and at exit it then re-registers itself forever (one
    // core at 100 %, the process never ends). Looking the drivers up once,
    // under the guard of a static's first initialisation, makes every later
    // use a plain read.
    static const bool driversKnown = !QSqlDatabase::drivers().isEmpty();
    Q_UNUSED(driversKnown);
    static QAtomicInteger<quint64> count;
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                     QStringLiteral("tarnwick-%1-%2").arg(kind).arg(++count));
}

QString TarnwickDataFile(const QString &fileName)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("tarnwick/") + fileName);
}
