/*
 * Runs the search command. It builds an IndexQuery from the words and options, and an unknown site
 * or category key ends it with exit 2 before the index is touched. It then searches the session's
 * index and prints each match as a JSON line on standard output. Afterwards standard error tells
 * whether the cap or the limit cut the matches short, or that the index holds nothing at all.
 */
#include "cli/searchcommand.h"

#include "cli/jsonline.h"
#include "cli/rowjson.h"
#include "cli/terminaltext.h"
#include "session/session.h"
#include "store/entryindex.h"

#include <cstdio>

int runSearchCommand(const CommandArgs &args, Session &session)
{
    IndexQuery query;
    // All positional words become one text, joined by single spaces.
    query.words = args.positional.join(QLatin1Char(' '));
    if (args.options.contains(QStringLiteral("site"))) {
        const QString name = args.options.value(QStringLiteral("site"));
        const Site *site = session.catalog().site(name);
        if (!site) {
            PrintError(QStringLiteral("tarnwick-cli: \"%1\" is not a site (Codefans or Newxing)").arg(name));
            return 2;
        }
        // The query carries the catalog's id of the site, not the text as given.
        query.site = site->id();
    }
    if (args.options.contains(QStringLiteral("category"))) {
        query.categoryKey = args.options.value(QStringLiteral("category"));
        if (!session.catalog().category(query.categoryKey)) {
            PrintNotACategoryKey(query.categoryKey);
            return 2;
        }
    }
    // Checked against 1 and up with the command line.
    query.limit = args.options.value(QStringLiteral("limit"), QStringLiteral("2000")).toInt();

    EntryIndex &index = *session.index();
    // A damaged index that was moved aside is told first, so the note comes even when nothing
    // matches.
    PrintSetAsideIndex(index);
    const std::optional<IndexMatches> matches = index.search(query);
    if (!matches) {
        PrintUnreadableIndex(index.path(), index.readError());
        return 1;
    }
    for (int i = 0; i < matches->rows.size(); ++i) {
        JsonLine line = rowJson(matches->rows.at(i));
        // A row found by a file inside its archive names the file.
        if (const QString inside = matches->inside.value(i); !inside.isEmpty())
            line.add("inside", inside);
        // Once print() returns false, no further lines are written.
        if (!line.print())
            break;
    }
    // Flushed before the notes on standard error, so the rows come out ahead of them when both
    // streams go to one terminal.
    std::fflush(stdout);
    if (matches->pastCap) {
        PrintError(QStringLiteral("超过%1条 entries match; the first %2 are shown (--limit)")
                       .arg(IndexMatches::CountCap)
                       .arg(matches->rows.size()));
    } else if (matches->total > matches->rows.size()) {
        PrintError(QStringLiteral("%1 entries match; the first %2 are shown (--limit)")
                       .arg(matches->total)
                       .arg(matches->rows.size()));
    } else if (matches->total == 0 && index.isEmpty().value_or(false)) {
        PrintError(QStringLiteral("tarnwick-cli: the index is empty: list some categories, or run tarnwick-cli crawl"));
    }
    return 0;
}
