/*
 * Builds, once, one Site of each kind at its base address from the config, owned by m_sites, and a
 * table of their categories in tree order that the tree and the commands read. Every lookup is a
 * linear scan, either by site identifier or by exact category key.
 */
#include "catalog/sitecatalog.h"

#include "catalog/config.h"
#include "sites/codefans/codefanssite.h"
#include "sites/newxing/newxingsite.h"

SiteCatalog::SiteCatalog(const Config &config)
{
    // In tree order.
    m_sites.push_back(std::make_unique<CodefansSite>(config.codefansBase));
    m_sites.push_back(std::make_unique<NewxingSite>(config.newxingBase));

    for (const auto &site : m_sites) {
        CatalogSite entry{site->id(), site->caption(), {}};
        for (const SiteCategory &category : site->categories()) {
            // The key joins the site identifier and the category name with '%', e.g. "Codefans"
            // and "vbCode" give "Codefans%vbCode"; the list URL is the base followed by the
            // category's list path.
            entry.categories.append({site->id() + QLatin1Char('%') + category.name, category.caption,
                                     site->base() + category.listPath});
        }
        m_table.append(entry);
    }
}

SiteCatalog::~SiteCatalog() = default;

const Site *SiteCatalog::site(const QString &id) const
{
    for (const auto &site : m_sites) {
        if (id.compare(site->id(), Qt::CaseInsensitive) == 0)
            return site.get();
    }
    return nullptr;
}

const Site *SiteCatalog::siteOfCategory(const QString &key) const
{
    return listUrl(key) ? site(key.section(QLatin1Char('%'), 0, 0)) : nullptr;
}

std::optional<QString> SiteCatalog::listUrl(const QString &key) const
{
    if (const CatalogCategory *found = category(key))
        return found->listUrl;
    return std::nullopt;
}

const CatalogCategory *SiteCatalog::category(const QString &key) const
{
    for (const CatalogSite &site : m_table) {
        for (const CatalogCategory &category : site.categories) {
            if (category.key == key)
                return &category;
        }
    }
    return nullptr;
}
