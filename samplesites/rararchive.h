#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVector>

// One file inside a made-up archive.
struct ArchiveMember
{
    QByteArray name; // ASCII, no folders
    QByteArray data;
};

// A RAR archive (format 1.5–4.x) holding `members` uncompressed ("stored"),
// with every member dated `stamp`. Any RAR reader opens it.
QByteArray StoredRarArchive(const QVector<ArchiveMember> &members, const QDateTime &stamp);
