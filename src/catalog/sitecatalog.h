#pragma once

#include <QString>
#include <QVector>
#include <optional>

struct CatalogCategory
{
    QString key;     // "Site%Name", unique, compared exactly
    QString caption; // what the tree shows
    QString listUrl; // the base address followed by the category's list path
};

struct CatalogSite
{
    QString id;      // "Codefans" or "Newxing"; the key of the site's root node
    QString caption; // what the tree shows
    QVector<CatalogCategory> categories;
};

// The fixed table of the two sites and their categories, in tree order.
class SiteCatalog
{
public:
    SiteCatalog(const QString &codefansBase, const QString &newxingBase);

    const QVector<CatalogSite> &sites() const { return m_sites; }

    // The list URL prefix of a category key; no entry for site keys or any
    // other text. The comparison is exact and case-sensitive.
    std::optional<QString> listUrl(const QString &key) const;

    static const QString CodefansId;
    static const QString NewxingId;

private:
    QVector<CatalogSite> m_sites;
};
