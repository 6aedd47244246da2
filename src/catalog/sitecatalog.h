#pragma once

#include "sites/site.h"

#include <QString>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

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

// The sites the program lists, one Site of each at the base address of
// `config`, and the table of their categories in tree order. A new site is
// one line in sitecatalog.cpp.
class SiteCatalog
{
public:
    explicit SiteCatalog(const Config &config);
    ~SiteCatalog();
    SiteCatalog(const SiteCatalog &) = delete;
    SiteCatalog &operator=(const SiteCatalog &) = delete;

    const QVector<CatalogSite> &sites() const { return m_table; }

    // The site an identifier names, compared without regard to case; null
    // for any other text. It lives as long as the catalog.
    const Site *site(const QString &id) const;
    // The site of a category key ("Codefans%vbCode"); null when the key
    // names no category.
    const Site *siteOfCategory(const QString &key) const;

    // The list URL prefix of a category key; no entry for site keys or any
    // other text. The comparison is exact and case-sensitive.
    std::optional<QString> listUrl(const QString &key) const;
    // The category of a key, compared as listUrl() does; null for none.
    const CatalogCategory *category(const QString &key) const;

private:
    std::vector<std::unique_ptr<Site>> m_sites;
    QVector<CatalogSite> m_table;
};
