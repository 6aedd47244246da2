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

// The CRC-32 of ZIP, RAR and zlib (reflected polynomial 0xEDB88320).
quint32 Crc32(const QByteArray &bytes);
// `v`'s low 16 or 32 bits appended least significant byte first, as ZIP
// and RAR store numbers.
void PutLittle16(QByteArray &out, quint32 v);
void PutLittle32(QByteArray &out, quint32 v);
// A time as MS-DOS stores it (ZIP and RAR do), to two seconds.
quint32 DosTime(const QDateTime &t);

// A RAR archive (format 1.5–4.x) holding `members` uncompressed ("stored"),
// with every member dated `stamp`. Any RAR reader opens it.
QByteArray StoredRarArchive(const QVector<ArchiveMember> &members, const QDateTime &stamp);
