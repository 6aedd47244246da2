/*
 * Prints each category of the catalog, site by site in tree order, as one JSON line. It reads only
 * the catalog, fetches nothing and always returns 0.
 */
#include "cli/categoriescommand.h"

#include "cli/jsonline.h"
#include "session/session.h"

int runCategoriesCommand(const CommandArgs &, Session &session)
{
    for (const CatalogSite &site : session.catalog().sites()) {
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
