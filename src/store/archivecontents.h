#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// One file inside a downloaded archive, as the index keeps it.
struct ContentFile
{
    QString path; // as the archive names it, "/" between folders
    qint64 size = -1; // unknown below 0
};

// What one entry's downloaded archive holds. The index keeps the latest
// list of each entry (site and file id): the files, folders left out, of
// an archive that checked out or, unverified, whose names could be read.
struct ArchiveContents
{
    QString site;
    QString fileId;
    // The archive's file, its folder's links resolved when stored.
    QString archivePath;
    // The archive was verified whole; false: only its names were read.
    bool checked = false;
    QVector<ContentFile> files;
    QDateTime stored; // UTC; set by the index
};
