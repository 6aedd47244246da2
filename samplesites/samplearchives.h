#pragma once

#include "rararchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVector>

// Made-up archives of every kind a download can turn out to be, for the
// archive tool's tests (and the sample sites): made here, with libarchive's
// writer where it can and by hand where it cannot. Every member is dated
// SampleArchiveStamp().

QDateTime SampleArchiveStamp();

// A ZIP of `members` stored uncompressed, their names' bytes as given
// (folders allowed), with general-purpose bit 11 (names in UTF-8) set when
// `utf8Names`.
QByteArray StoredZipArchive(const QVector<ArchiveMember> &members, bool utf8Names);

// The names of the sample project in the Chinese ZIPs.
QStringList ChineseSampleNames();
// Those names in CP936 (GBK) bytes, bit 11 clear, as Chinese Windows writes
// them.
QByteArray GbkNamesZip();
// The same names in UTF-8, bit 11 set.
QByteArray Utf8NamesZip();
// A stored RAR of two members, readme.txt and damaged.txt, the second with
// one byte of its data flipped, so that its CRC fails.
QByteArray DamagedRar();
// A ZIP cut off in the middle of its second member's data.
QByteArray TruncatedZip();
// A ZIP whose member is encrypted (traditional PKWARE), with libarchive's
// writer.
QByteArray EncryptedZip();
// The web page a server sends in place of a missing archive.
QByteArray HtmlPageAsRar();

// A member of a tar written with libarchive (pax).
struct TarMember
{
    enum class Type { File, Folder, Symlink, Hardlink, CharDevice, Fifo };
    QByteArray name;
    Type type = Type::File;
    QByteArray data;   // a file's
    QByteArray target; // a link's
    int mode = 0644;
};
QByteArray TarArchive(const QVector<TarMember> &members);

// A tar holding, after an ordinary file, every kind of entry that must not
// land outside the folder it is extracted into: "../evil", "/abs/evil",
// "a/../../evil", links to "/etc" and "../../x", a hard link to outside, a
// device node, and a set-uid file.
QVector<TarMember> HostileMembers();
QByteArray HostileTar();

// A ZIP holding one member of `bytes` zeros, deflated: about a thousand
// times smaller than what it unpacks to.
QByteArray BombZip(qint64 bytes);
