/*
 * Keeps and reads the file lists of downloaded archives in two tables, archives and archive_files.
 * An entry is found by site and file id. store() replaces an entry's list in one transaction,
 * removing old rows and their full-text rows before adding new ones. of() and at() share read(),
 * which joins each archive with its files and regroups the flat rows into one ArchiveContents per
 * archive.
 */
#include "store/indexcontents.h"
#include "store/indexterms.h"
#include "store/sqlitefile.h"
#include "store/sqlvalues.h"

#include <QPair>

bool IndexContents::store(const ArchiveContents &contents)
{
    // Every failure after begin() goes through failed, which rolls back, so an entry never keeps
    // half an old list and half a new one.
    if (!m_file.readyToWrite() || !m_file.begin())
        return false;
    QSqlQuery &find = m_file.statement(QStringLiteral("SELECT id FROM archives WHERE site = ? AND file_id = ?"));
    QSqlQuery &oldFiles = m_file.statement(QStringLiteral("SELECT id, path FROM archive_files WHERE archive = ?"));
    QSqlQuery &dropFiles = m_file.statement(QStringLiteral("DELETE FROM archive_files WHERE archive = ?"));
    QSqlQuery &dropArchive = m_file.statement(QStringLiteral("DELETE FROM archives WHERE id = ?"));
    QSqlQuery &addArchive = m_file.statement(
        QStringLiteral("INSERT INTO archives (site, file_id, path, checked, stored) VALUES (?, ?, ?, ?, ?)"));
    QSqlQuery &addFile =
        m_file.statement(QStringLiteral("INSERT INTO archive_files (archive, path, size) VALUES (?, ?, ?)"));

    const auto failed = [this] {
        m_file.rollback();
        return false;
    };
    if (!m_file.execute(find, {sqlText(contents.site), sqlText(contents.fileId)}))
        return failed();
    if (find.next()) {
        // The old list goes, with its full-text rows (given their values
        // again, as the table keeps none).
        const qint64 old = find.value(0).toLongLong();
        find.finish();
        // The old paths are collected, and oldFiles finished, before WriteInsideText runs its own
        // statements on the same connection.
        if (!m_file.execute(oldFiles, {old}))
            return failed();
        QVector<QPair<qint64, QString>> files;
        while (oldFiles.next())
            files.append({oldFiles.value(0).toLongLong(), oldFiles.value(1).toString()});
        oldFiles.finish();
        for (const auto &f : files) {
            // With false the old row's values are taken out of the full-text index; the call below
            // passes true to put new ones in.
            if (!WriteInsideText(m_file, f.first, f.second, false))
                return failed();
        }
        if (!m_file.execute(dropFiles, {old}) || !m_file.execute(dropArchive, {old}))
            return failed();
    }
    // Finished again for the case with no earlier archive, where the branch above never finished
    // it.
    find.finish();
    if (!m_file.execute(addArchive, {sqlText(contents.site), sqlText(contents.fileId),
                                     canonicalFilePath(contents.archivePath), int(contents.checked),
                                     sqlTime(QDateTime::currentDateTimeUtc())}))
        return failed();
    // The new archive's row id links each file row to it.
    const qint64 archive = addArchive.lastInsertId().toLongLong();
    for (const ContentFile &f : contents.files) {
        if (!m_file.execute(addFile, {archive, sqlText(f.path), f.size}))
            return failed();
        // Each file's new row id is passed to the full-text write, tying its full-text row to that
        // file.
        const qint64 id = addFile.lastInsertId().toLongLong();
        if (!WriteInsideText(m_file, id, sqlText(f.path), true))
            return failed();
    }
    return m_file.commit();
}

std::optional<QVector<ArchiveContents>> IndexContents::of(const EntryKey &entry)
{
    return read(QStringLiteral("site = ? AND file_id = ?"), entry.site, entry.fileId);
}

std::optional<QVector<ArchiveContents>> IndexContents::at(const QString &archivePath)
{
    // A null QString tells read() to bind only one value; an empty text would have been bound as a
    // second.
    return read(QStringLiteral("path = ?"), canonicalFilePath(archivePath), QString());
}

std::optional<QVector<ArchiveContents>> IndexContents::read(const QString &where, const QString &value,
                                                             const QString &second)
{
    if (!m_file.readyToRead())
        return std::nullopt;
    // `where` comes only from of() or at(), so it is put into the SQL itself, while the values are
    // bound. The subquery picks the archives first, and the LEFT JOIN keeps those with no files.
    QSqlQuery query = m_file.prepare(
        QStringLiteral("SELECT a.id, a.site, a.file_id, a.path, a.checked, a.stored, f.path, f.size "
                       "FROM (SELECT * FROM archives WHERE %1) a LEFT JOIN archive_files f ON f.archive = a.id "
                       "ORDER BY a.stored DESC, a.id DESC, f.id")
            .arg(where));
    QVariantList values{value};
    if (!second.isNull())
        values << second;
    if (!m_file.read(query, values))
        return std::nullopt;
    QVector<ArchiveContents> lists;
    // Rows arrive grouped by archive, so a change of a.id starts a new ArchiveContents. For
    // example, archive 7 with files x and y gives rows (7,x) and (7,y), and one list with two
    // files. -1 stands for no archive yet.
    qint64 current = -1;
    while (query.next()) {
        // The reader takes id, then the archive's five columns in select order. File path and size
        // are read by index because they are NULL for an archive without files.
        ColumnReader column(query);
        const qint64 id = column.number();
        if (id != current) {
            current = id;
            ArchiveContents contents;
            contents.site = column.text();
            contents.fileId = column.text();
            contents.archivePath = column.text();
            contents.checked = column.number() != 0;
            contents.stored = column.time();
            lists.append(contents);
        }
        // An archive with no files has one row of nulls here.
        if (!query.value(6).isNull())
            lists.last().files.append({query.value(6).toString(), query.value(7).toLongLong()});
    }
    return lists;
}
