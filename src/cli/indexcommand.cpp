/*
 * Reports the entry index as JSON lines: one for each category of the session's catalog, in
 * catalog order, then the indexed categories the catalog does not name, then a totals line.
 * Indexed categories are matched to catalog ones by key and removed once matched, so each is
 * printed once.
 */
#include "cli/indexcommand.h"

#include "cli/jsonline.h"
#include "cli/terminaltext.h"
#include "session/session.h"
#include "store/entryindex.h"

namespace {

// An invalid time, as for a category never listed, becomes the empty string.
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(Qt::ISODateWithMs) : QString();
}

} // namespace

int runIndexCommand(const CommandArgs &, Session &session)
{
    EntryIndex &index = *session.index();
    PrintSetAsideIndex(index);
    // Each asked only when the one before was read, so that readError()
    // tells why the first failed.
    const std::optional<QVector<IndexedCategory>> known = index.categories();
    const std::optional<int> entries = known ? index.entryCount() : std::nullopt;
    const std::optional<QDateTime> lastCrawl = entries ? index.lastCrawl() : std::nullopt;
    // If any of the three values is unread, the command returns 1 before writing any JSON line.
    if (!known || !entries || !lastCrawl) {
        PrintUnreadableIndex(index.path(), index.readError());
        return 1;
    }
    QVector<IndexedCategory> left = *known;
    const auto take = [&left](const QString &key) {
        for (int i = 0; i < left.size(); ++i) {
            if (left[i].key == key)
                return left.takeAt(i);
        }
        // A catalog category the index lacks prints with zero entries and an empty time.
        return IndexedCategory{key, 0, QDateTime()};
    };
    const auto print = [](const IndexedCategory &category, const QString &site, const QString &caption) {
        JsonLine()
            .add("key", category.key)
            .add("site", site)
            .add("caption", caption)
            .add("entries", qint64(category.entries))
            .add("lastListed", timeText(category.lastListed))
            .print();
    };
    for (const CatalogSite &site : session.catalog().sites()) {
        for (const CatalogCategory &category : site.categories)
            print(take(category.key), site.id, category.caption);
    }
    // A leftover category's site is its key up to the first '%', so "a%b" gives "a" and a key
    // without '%' gives itself; its caption is empty.
    for (const IndexedCategory &category : left)
        print(category, category.key.section(QLatin1Char('%'), 0, 0), QString());
    JsonLine().add("entries", qint64(*entries)).add("lastCrawl", timeText(*lastCrawl)).print();
    return 0;
}
