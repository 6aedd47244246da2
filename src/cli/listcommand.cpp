#include "cli/listcommand.h"

#include "catalog/browsingstate.h"
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "cli/terminaltext.h"
#include "scrape/resultlist.h"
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

QByteArray jsonString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace

int listCategory(const QString &key, const Config &config, MemoryResultList &list)
{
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

    WebSession web;
    const PageFetcher fetcher(web);
    StderrPanels panels;
    ScrapeDriver driver(fetcher, config.CodefansBase, config.NewxingBase, state, list, panels);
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

QByteArray rowJson(const MemoryResultList &list, int row)
{
    static const char *const keys[FieldCount] = {"name", "category", "size", "runEnv",
                                                  "updated", "intro", "pageUrl", "fileId"};
    QByteArray line = "{";
    for (int f = 0; f < FieldCount; ++f) {
        line += '"';
        line += keys[f];
        line += "\":";
        line += jsonString(list.field(row, Field(f)));
        line += ',';
    }
    line += list.isChecked(row) ? "\"checked\":true}" : "\"checked\":false}";
    return line;
}

int runListCommand(const QStringList &args, const Config &config)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tarnwick-cli list KEY\n");
        return 2;
    }
    MemoryResultList list;
    const int code = listCategory(args.first(), config, list);
    if (code != 0)
        return code;
    for (int row = 1; row <= list.rowCount(); ++row) {
        const QByteArray line = rowJson(list, row) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
    return 0;
}
