#pragma once

#include <QString>
#include <QVector>
#include <optional>

struct Config;

struct CatalogCategory
{
    QString key;     // "Site%Name", unique, compared exactly
    QString caption; // what the tree shows
    QString listUrl; // the base address followed by the category's list path
};

struct CatalogSite
{
    QString id;      // the site's identifier (see Site); the key of its root node
    QString caption; // what the tree shows
    QVector<CatalogCategory> categories;
};

// The fixed table of the sites and their categories, in tree order, with the
// base addresses of `config`.
class SiteCatalog
{
public:
    explicit SiteCatalog(const Config &config);

    const QVector<CatalogSite> &sites() const { return m_sites; }

    // The list URL prefix of a category key; no entry for site keys or any
    // other text. The comparison is exact and case-sensitive.
    std::optional<QString> listUrl(const QString &key) const;

private:
    QVector<CatalogSite> m_sites;
};
