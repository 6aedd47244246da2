/*
 * Builds the sample archives in memory, in two ways. ZIPs with stored members are written byte by
 * byte with the helpers of rararchive.h, while the encrypted ZIP, the tars and the deflated ZIP go
 * through libarchive's writer. writerInto opens a writer whose output callback appends to a
 * caller's QByteArray, so each of those archives is complete only after archive_write_close. The
 * demonstration archives bend these builders: a flipped data byte, a file cut short, Chinese names
 * in GBK or UTF-8, and a web page where an archive is expected.
 */
#include "samplearchives.h"

#include <QStringEncoder>

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/sysmacros.h>

namespace {

// libarchive's write callback. The client data is the QByteArray passed to writerInto, and
// returning the full size tells libarchive that every byte was taken.
la_ssize_t appendTo(archive *, void *out, const void *bytes, size_t size)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(bytes), qsizetype(size));
    return la_ssize_t(size);
}

// These deleters let unique_ptr free the writer and the entries on every way out, including when
// check throws partway through an archive.
struct WriterFree
{
    void operator()(archive *a) const { archive_write_free(a); }
};
using Writer = std::unique_ptr<archive, WriterFree>;

struct EntryFree
{
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// ARCHIVE_OK and ARCHIVE_WARN pass, while the lower statuses throw with libarchive's message. A
// byte count from archive_write_data is zero or more, so a successful write passes here too.
void check(int status, archive *a)
{
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(archive_error_string(a) ? archive_error_string(a) : "libarchive failed");
}

// A writer into `out`, set up by `format` before it opens.
Writer writerInto(QByteArray &out, const std::function<void(archive *)> &format)
{
    Writer a(archive_write_new());
    format(a.get());
    // By default the writer pads its output to a whole block. With 1 the output ends where the
    // archive's own data ends.
    check(archive_write_set_bytes_in_last_block(a.get(), 1), a.get());
    // Opened only after `format` has set the format and options, since those must be set before
    // open. `out` must outlive the writer, because the callback keeps appending to it until close.
    check(archive_write_open(a.get(), &out, nullptr, appendTo, nullptr), a.get());
    return a;
}

// A regular file of `size` bytes dated SampleArchiveStamp(). TarArchive changes the type and size
// afterwards for the other kinds of entry.
Entry fileEntry(const QByteArray &name, qint64 size, int mode = 0644)
{
    Entry e(archive_entry_new());
    archive_entry_copy_pathname(e.get(), name.constData());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), mode);
    archive_entry_set_size(e.get(), size);
    archive_entry_set_mtime(e.get(), SampleArchiveStamp().toSecsSinceEpoch(), 0);
    return e;
}

// The folder entry comes first and has no data, and its name ends in '/', so StoredZipArchive
// gives it the folder attribute. The two files inside it follow, and their names and contents both
// pass through `encode`.
QVector<ArchiveMember> chineseMembers(const std::function<QByteArray(const QString &)> &encode)
{
    const QStringList names = ChineseSampleNames();
    return {{encode(names[0]), QByteArray()},
            {encode(names[1]), encode(QStringLiteral("VERSION 5.00\r\nBegin VB.Form 主窗体\r\nEnd\r\n"))},
            {encode(names[2]), encode(QStringLiteral("串口调试助手，VB6 源码。\r\n"))}};
}

} // namespace

// A fixed stamp makes every archive built from it the same byte for byte on each run. Its zero
// seconds fit DosTime's two-second steps exactly.
QDateTime SampleArchiveStamp()
{
    return QDateTime(QDate(2024, 3, 1), QTime(12, 30, 0));
}

// Each local header and its data are appended in turn while the central directory grows in a
// second buffer; then the directory and the end record pointing back to it follow. Example, one
// member "a.txt" of 3 bytes: the local header is 30 + 5 bytes and the data 3, so directoryAt is
// 38, and the directory entry is 46 + 5 = 51 bytes.
QByteArray StoredZipArchive(const QVector<ArchiveMember> &members, bool utf8Names)
{
    const quint32 flags = utf8Names ? 0x0800 : 0;
    const quint32 stamp = DosTime(SampleArchiveStamp());
    QByteArray out;
    QByteArray directory;
    for (const ArchiveMember &m : members) {
        // Taken before the local header is appended, because the directory entry must point at
        // that header.
        const quint32 offset = quint32(out.size());
        const quint32 crc = Crc32(m.data);
        out += "PK\3\4";
        PutLittle16(out, 20); // version needed: 2.0
        PutLittle16(out, flags);
        PutLittle16(out, 0); // stored
        PutLittle32(out, stamp);
        PutLittle32(out, crc);
        PutLittle32(out, quint32(m.data.size()));
        PutLittle32(out, quint32(m.data.size()));
        PutLittle16(out, quint32(m.name.size()));
        PutLittle16(out, 0); // no extra field
        out += m.name;
        out += m.data;

        directory += "PK\1\2";
        PutLittle16(directory, 20); // made by MS-DOS, 2.0
        PutLittle16(directory, 20);
        PutLittle16(directory, flags);
        PutLittle16(directory, 0);
        PutLittle32(directory, stamp);
        PutLittle32(directory, crc);
        PutLittle32(directory, quint32(m.data.size()));
        PutLittle32(directory, quint32(m.data.size()));
        PutLittle16(directory, quint32(m.name.size()));
        // Two 16-bit fields written as one zero 32-bit value, and the same on the next line.
        PutLittle32(directory, 0);                                  // no extra field, no comment
        PutLittle32(directory, 0);                                  // disk, internal attributes
        PutLittle32(directory, m.name.endsWith('/') ? 0x10 : 0x20); // folder or archive attribute
        PutLittle32(directory, offset);
        directory += m.name;
    }
    const quint32 directoryAt = quint32(out.size());
    out += directory;
    out += "PK\5\6";
    // This disk and the disk where the directory starts, both zero, written as one 32-bit value.
    PutLittle32(out, 0); // this disk, the directory's disk
    PutLittle16(out, quint32(members.size()));
    PutLittle16(out, quint32(members.size()));
    PutLittle32(out, quint32(directory.size()));
    PutLittle32(out, directoryAt);
    PutLittle16(out, 0); // no comment
    return out;
}

QStringList ChineseSampleNames()
{
    return {QStringLiteral("串口调试/"), QStringLiteral("串口调试/主窗体.frm"), QStringLiteral("串口调试/说明.txt")};
}

QByteArray GbkNamesZip()
{
    return StoredZipArchive(chineseMembers([](const QString &text) {
                                // A fresh encoder is made for each call, so no state carries over
                                // from one name to the next.
                                QStringEncoder gbk("GBK");
                                return QByteArray(gbk.encode(text));
                            }),
                            false);
}

QByteArray Utf8NamesZip()
{
    return StoredZipArchive(chineseMembers([](const QString &text) { return text.toUtf8(); }), true);
}

// The flipped byte is the eighth of `data`, 'd' (0x64), which becomes 'D' (0x44). The CRC in the
// header was computed before the flip, so it no longer matches. indexOf finds the data area
// because the text appears nowhere earlier in the archive.
QByteArray DamagedRar()
{
    const QByteArray data = "Sample data that the archive's CRC covers.\r\n";
    QByteArray rar = StoredRarArchive({{"readme.txt", "intact\r\n"}, {"damaged.txt", data}}, SampleArchiveStamp());
    const qsizetype at = rar.indexOf(data);
    rar[at + 7] = char(rar[at + 7] ^ 0x20);
    return rar;
}

// The cut keeps all of first.txt, the second member's local header and 2048 of its 4096 bytes.
// Nothing of the central directory or the end record is kept.
QByteArray TruncatedZip()
{
    const QByteArray zip = StoredZipArchive({{"first.txt", QByteArray(1024, 'a')},
                                             {"second.txt", QByteArray(4096, 'b')}},
                                            false);
    return zip.left(zip.indexOf(QByteArray(4096, 'b')) + 2048);
}

// The format, the encryption method and the passphrase must be set before the writer opens, which
// is why they sit inside the format callback.
QByteArray EncryptedZip()
{
    QByteArray out;
    const QByteArray data = "Only for those who know the word.\n";
    Writer a = writerInto(out, [](archive *w) {
        check(archive_write_set_format_zip(w), w);
        check(archive_write_set_options(w, "zip:encryption=zipcrypt"), w);
        check(archive_write_set_passphrase(w, "secret"), w);
    });
    const Entry e = fileEntry("secret.txt", data.size());
    check(archive_write_header(a.get(), e.get()), a.get());
    // archive_write_data returns the bytes written or a negative status, and the cast lets check
    // see the negative ones.
    check(int(archive_write_data(a.get(), data.constData(), size_t(data.size()))), a.get());
    // Closing writes the central directory; until then `out` holds no complete ZIP.
    check(archive_write_close(a.get()), a.get());
    return out;
}

// GBK text declared as gb2312, as a site's missing-file page would send it. It begins with an HTML
// doctype instead of an archive signature.
QByteArray HtmlPageAsRar()
{
    QStringEncoder gbk("GBK");
    return "<!DOCTYPE html>\r\n<html><head><meta charset=\"gb2312\"><title>404</title></head>\r\n<body><h1>"
        + QByteArray(gbk.encode(QStringLiteral("文件不存在或已被删除"))) + "</h1></body></html>\r\n";
}

QByteArray TarArchive(const QVector<TarMember> &members)
{
    QByteArray out;
    // pax_restricted writes plain ustar headers and adds pax extended headers only for fields that
    // ustar cannot hold.
    Writer a = writerInto(out, [](archive *w) { check(archive_write_set_format_pax_restricted(w), w); });
    for (const TarMember &m : members) {
        const Entry e = fileEntry(m.name, m.data.size(), m.mode);
        switch (m.type) {
        case TarMember::Type::File: break;
        case TarMember::Type::Folder:
            archive_entry_set_filetype(e.get(), AE_IFDIR);
            archive_entry_set_size(e.get(), 0);
            break;
        case TarMember::Type::Symlink:
            archive_entry_set_filetype(e.get(), AE_IFLNK);
            archive_entry_set_size(e.get(), 0);
            archive_entry_copy_symlink(e.get(), m.target.constData());
            break;
        // Keeps fileEntry's regular-file type; the hard-link target set below is what makes it a
        // link.
        case TarMember::Type::Hardlink:
            archive_entry_set_size(e.get(), 0);
            archive_entry_copy_hardlink(e.get(), m.target.constData());
            break;
        case TarMember::Type::CharDevice:
            archive_entry_set_filetype(e.get(), AE_IFCHR);
            archive_entry_set_size(e.get(), 0);
            archive_entry_set_rdev(e.get(), makedev(1, 3));
            break;
        case TarMember::Type::Fifo:
            archive_entry_set_filetype(e.get(), AE_IFIFO);
            archive_entry_set_size(e.get(), 0);
            break;
        }
        check(archive_write_header(a.get(), e.get()), a.get());
        // Only entries with data write any; the other kinds were given size zero, so nothing may
        // follow their headers.
        if (!m.data.isEmpty())
            check(int(archive_write_data(a.get(), m.data.constData(), size_t(m.data.size()))), a.get());
    }
    check(archive_write_close(a.get()), a.get());
    return out;
}

// The last entry's mode 04755 is rwxr-xr-x with the set-uid bit.
QVector<TarMember> HostileMembers()
{
    using Type = TarMember::Type;
    return {
        {"ordinary.txt", Type::File, "nothing wrong here\n", {}, 0644},
        {"../evil", Type::File, "climbs out\n", {}, 0644},
        {"/abs/evil", Type::File, "absolute\n", {}, 0644},
        {"a/../../evil", Type::File, "climbs out inside\n", {}, 0644},
        {"link", Type::Symlink, {}, "/etc", 0777},
        {"uplink", Type::Symlink, {}, "../../x", 0777},
        {"hard", Type::Hardlink, {}, "/etc/passwd", 0644},
        {"null", Type::CharDevice, {}, {}, 0666},
        {"setuid", Type::File, "#!/bin/sh\n", {}, 04755},
    };
}

QByteArray HostileTar()
{
    return TarArchive(HostileMembers());
}

// The zeros are written in 1 MiB pieces, so memory holds the compressed output and one piece
// instead of the full unpacked size. Example: 2,500,000 bytes are written as 1,048,576, then
// 1,048,576, then 402,848.
QByteArray BombZip(qint64 bytes)
{
    QByteArray out;
    Writer a = writerInto(out, [](archive *w) { check(archive_write_set_format_zip(w), w); });
    const Entry e = fileEntry("zeros.bin", bytes);
    check(archive_write_header(a.get(), e.get()), a.get());
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 left = bytes; left > 0; left -= zeros.size()) {
        const size_t piece = size_t(qMin<qint64>(left, zeros.size()));
        check(int(archive_write_data(a.get(), zeros.constData(), piece)), a.get());
    }
    check(archive_write_close(a.get()), a.get());
    return out;
}
