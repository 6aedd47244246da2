#pragma once

#include "model/resultmodel.h"
#include "store/archivecontents.h"

#include <QString>
#include <QVector>

#include <optional>

class SqliteFile;

// The contents of downloaded archives in the index, on its connection
// `file` (which must outlive it): written as the index's writes are (a wait
// in vain fails the index), read as its reads are (nothing when it cannot
// be read now).
class IndexContents
{
public:
    explicit IndexContents(SqliteFile &file)
        : m_file(file)
    {
    }

    // Replaces the entry's list with `contents`, in one transaction.
    bool store(const ArchiveContents &contents);
    // The entry's list; none known: an empty vector.
    std::optional<QVector<ArchiveContents>> of(const EntryKey &entry);
    // The lists of the archive at `archivePath` (the same file through its
    // folder's links), newest first; none known: an empty vector.
    std::optional<QVector<ArchiveContents>> at(const QString &archivePath);

private:
    std::optional<QVector<ArchiveContents>> read(const QString &where, const QString &value, const QString &second);

    SqliteFile &m_file;
};
