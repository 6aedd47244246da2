#include "rararchive.h"

#include <array>

quint32 Crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes)
        crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void PutLittle16(QByteArray &out, quint32 v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void PutLittle32(QByteArray &out, quint32 v)
{
    PutLittle16(out, v & 0xFFFF);
    PutLittle16(out, v >> 16);
}

namespace {

// A block: its 16-bit check (the low half of the CRC-32 of everything
// after it) in front of the type, flags, size and the rest.
QByteArray block(quint8 type, quint16 flags, const QByteArray &rest)
{
    QByteArray head;
    head += char(type);
    PutLittle16(head, flags);
    PutLittle16(head, quint32(rest.size() + 7));
    head += rest;
    QByteArray out;
    PutLittle16(out, Crc32(head) & 0xFFFF);
    return out + head;
}

} // namespace

quint32 DosTime(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return quint32(d.year() - 1980) << 25 | quint32(d.month()) << 21 | quint32(d.day()) << 16
        | quint32(c.hour()) << 11 | quint32(c.minute()) << 5 | quint32(c.second() / 2);
}

QByteArray StoredRarArchive(const QVector<ArchiveMember> &members, const QDateTime &stamp)
{
    QByteArray out("Rar!\x1a\x07\x00", 7);
    out += block(0x73, 0, QByteArray(6, '\0')); // main header: two reserved fields

    for (const ArchiveMember &m : members) {
        QByteArray rest;
        PutLittle32(rest, quint32(m.data.size())); // packed size
        PutLittle32(rest, quint32(m.data.size())); // unpacked size
        rest += char(2);                      // made on Windows
        PutLittle32(rest, Crc32(m.data));
        PutLittle32(rest, DosTime(stamp));
        rest += char(20);   // version needed to extract: 2.0
        rest += char(0x30); // method: stored
        PutLittle16(rest, quint32(m.name.size()));
        PutLittle32(rest, 0x20); // attributes: archive
        rest += m.name;
        // 0x8000: a data area follows the header.
        out += block(0x74, 0x8000, rest);
        out += m.data;
    }
    out += block(0x7B, 0x4000, QByteArray());
    return out;
}
