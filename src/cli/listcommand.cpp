#include "cli/listcommand.h"

#include "catalog/browsingstate.h"
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "cli/terminaltext.h"
#include "scrape/resultmodel.h"
#include "scrape/scrapedriver.h"
#include "scrape/statuspanels.h"
#include "web/websession.h"
#include "web/pagefetcher.h"

#include <cstdio>
#include <new>

namespace {

class StderrPanels : public StatusPanels
{
public:
    void setPanelText(int panel, const QString &text) override
    {
        PrintError(QStringLiteral("panel%1: ").arg(panel) + text);
    }
};

} // namespace

int listCategory(const QString &key, const CommandArgs &args, const Config &config, WebSession &web,
                 ResultModel &list)
{
    // Checked against 1 to 16 with the command line.
    const int inFlight = args.options.value(QStringLiteral("jobs"), QStringLiteral("4")).toInt();
    const SiteCatalog catalog(config.CodefansBase, config.NewxingBase);
    const std::optional<QString> listUrl = catalog.listUrl(key);
    if (!listUrl) {
        PrintError(
            QStringLiteral("tarnwick-cli: \"%1\" is not a category key (for example Codefans%vbCode)").arg(key));
        return 2;
    }
    BrowsingState state;
    state.CurrentSite = key.section(QLatin1Char('%'), 0, 0);
    state.CurrentListUrl = *listUrl;
    state.CurrentPage = 1;
    list.clear();

    const PageFetcher fetcher(web);
    StderrPanels panels;
    ScrapeDriver driver(fetcher, config.CodefansBase, config.NewxingBase, state, list, panels);
    driver.setMaxInFlight(inFlight);
    try {
        driver.GetList();
    } catch (const FetchError &e) {
        PrintError(QStringLiteral("tarnwick-cli: ") + QString::fromUtf8(e.what()));
        return 1;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "tarnwick-cli: out of memory\n");
        return 1;
    }
    return 0;
}

JsonLine rowJson(const ResultModel &list, int row)
{
    static const char *const keys[FieldCount] = {"name", "category", "size", "runEnv",
                                                  "updated", "intro", "pageUrl", "fileId"};
    JsonLine line;
    for (int f = 0; f < FieldCount; ++f)
        line.add(keys[f], list.field(row, Field(f)));
    return line.add("checked", list.isChecked(row));
}

int runListCommand(const CommandArgs &args, const Config &config)
{
    WebSession web;
    ResultModel list;
    const int code = listCategory(args.positional.at(0), args, config, web, list);
    if (code != 0)
        return code;
    for (int row = 0; row < list.rowCount(); ++row)
        rowJson(list, row).print();
    return 0;
}
