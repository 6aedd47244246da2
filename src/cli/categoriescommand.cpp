#include "cli/categoriescommand.h"

#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "cli/jsonline.h"

int runCategoriesCommand(const CommandArgs &, const Config &config)
{
    const SiteCatalog catalog(config);
    for (const CatalogSite &site : catalog.sites()) {
        for (const CatalogCategory &category : site.categories) {
            JsonLine()
                .add("key", category.key)
                .add("site", site.id)
                .add("caption", category.caption)
                .add("site_caption", site.caption)
                .print();
        }
    }
    return 0;
}
