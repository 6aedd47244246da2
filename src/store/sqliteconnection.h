#pragma once

#include <QSqlDatabase>
#include <QString>

// Adds a SQLite connection named "tarnwick-`kind`-N", a name no other
// connection in the process has, so that several can be open at once on
// several threads.
// The connection belongs to the calling thread; remove it there with
// QSqlDatabase::removeDatabase(db.connectionName()). Safe to call from any
// thread, the first time included.
QSqlDatabase addSqliteConnection(const QString &kind);

// `fileName` in the data folder that the window and tarnwick-cli share:
// "tarnwick/" in the user's data folder. The command-line program has a
// name of its own, so both ask for the shared folder and add the window's.
QString TarnwickDataFile(const QString &fileName);
