#pragma once

#include "sitepages.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The made-up content of both sample sites, built from templates.json:
// every category of the catalog with its entries, and each entry's archive.
// The same templates always give the same content, but for the bytes of the
// encrypted demonstration archive (encryption draws a random header).
struct SampleItem
{
    enum class Fault {
        None,
        Missing, // the archive's address answers 404
        Cut,     // the transfer stops short of its stated length
        Slow,    // the archive trickles in over about 15 seconds
    };

    SampleEntry entry; // as its list page shows it; `path` is the detail page
    int id = 0;        // the entry's number on its site
    Fault fault = Fault::None;
    // A RAR archive; for a slow entry the whole long one; for a
    // demonstration of the archive check, one of the kinds of
    // samplearchives.h.
    QByteArray archive;
    QByteArray contentType = "application/x-rar-compressed";
};

struct SampleCategory
{
    QString key;      // "Codefans%vbCode"
    QString caption;  // "VB源码"
    QString listPath; // "/sort/list_9_" or "/Code/VB/"
    QVector<SampleItem> items;
};

struct SampleSite
{
    QString id;      // "Codefans" or "Newxing"
    QString caption; // "源码爱好者"
    QVector<SampleCategory> categories;
};

class SampleContent
{
public:
    SampleContent();

    const QVector<SampleSite> &sites() const { return m_sites; }
    int perPage() const { return m_perPage; }
    // The category with this catalog key; nullptr when there is none.
    const SampleCategory *category(const QString &key) const;

private:
    QVector<SampleSite> m_sites;
    int m_perPage = 20;
};
