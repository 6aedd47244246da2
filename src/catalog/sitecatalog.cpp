#include "catalog/sitecatalog.h"

#include "catalog/site.h"

SiteCatalog::SiteCatalog(const Config &config)
{
    for (const Site &site : Site::all(config)) {
        CatalogSite entry{site.id(), site.caption(), {}};
        for (const SiteCategory &category : site.categories()) {
            entry.categories.append({site.id() + QLatin1Char('%') + category.name, category.caption,
                                     site.base() + category.listPath});
        }
        m_sites.append(entry);
    }
}

std::optional<QString> SiteCatalog::listUrl(const QString &key) const
{
    for (const CatalogSite &site : m_sites) {
        for (const CatalogCategory &category : site.categories) {
            if (category.key == key)
                return category.listUrl;
        }
    }
    return std::nullopt;
}
