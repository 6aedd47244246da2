/*
 * Answers the index's reads. The search turns ParseSearch's phrases into FTS5 MATCH expressions
 * over the bigrams and inside_bigrams tables, and joins each matching full-text id back to its
 * entry through the id's low RecordBits. It runs in a fixed order: one capped count, then the
 * entries found only by archive paths, then up to two row queries (the whole name first, then the
 * rest). That order gives the rows the sequence that IndexMatches describes. Every query goes
 * through select(), so an index that is not ready, or a failed read, gives nothing.
 */
#include "store/indexsearch.h"
#include "store/indexterms.h"
#include "store/sqlitefile.h"
#include "store/sqlvalues.h"

#include <QSqlError>
#include <QVariantList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Both lists keep the order in which rowOf reads them; EntryColumns is the same list under the
// alias e, for the inside query's join.
const char *const RowColumns = "site, file_id, name, category, size, run_env, updated, intro, page_url";
const char *const EntryColumns =
    "e.site, e.file_id, e.name, e.category, e.size, e.run_env, e.updated, e.intro, e.page_url";

// The row from the columns after the first.
ResultItem rowOf(const QSqlQuery &query)
{
    // Column 0 is skipped: every query that uses rowOf puts a key or id before the nine entry
    // columns.
    ColumnReader column(query, 1);
    ResultItem row;
    row.site = column.text();
    row.fileId = column.text();
    row.name = column.text();
    row.category = column.text();
    row.size = column.text();
    row.runEnv = column.text();
    row.updated = column.text();
    row.intro = column.text();
    row.pageUrl = column.text();
    return row;
}

// A piece of SQL with its values, in the order of its placeholders.
struct Sql
{
    QString text;
    QVariantList values;

    // Text and values are appended together, so the placeholders and their values stay in step
    // however the pieces are joined.
    Sql &operator+=(const Sql &other)
    {
        text += other.text;
        values += other.values;
        return *this;
    }
};

// `a` is taken by value, so a chain like sql(..) + keys(..) + filter builds a new Sql and leaves
// its parts as they were.
Sql operator+(Sql a, const Sql &b)
{
    return a += b;
}

Sql sql(const QString &text, const QVariantList &values = {})
{
    return {text, values};
}

// A query of `statement` run on the index, its rows to be read forward;
// none when the index cannot be read now.
std::optional<QSqlQuery> select(SqliteFile &file, const Sql &statement)
{
    // Checked first: an index that cannot be read now gives nothing, and no statement is prepared.
    if (!file.readyToRead())
        return std::nullopt;
    QSqlQuery query = file.prepare(statement.text);
    if (!file.read(query, statement.values))
        return std::nullopt;
    return query;
}

} // namespace

std::optional<IndexMatches> IndexSearch::search(const IndexQuery &request)
{
    if (!m_file.readyToRead())
        return std::nullopt;
    IndexMatches matches;
    const SearchTerms terms = ParseSearch(request.words);
    // Nothing to find: a search only leaves entries out of what it finds.
    if (terms.wanted.isEmpty())
        return matches;
    // Joins every wanted phrase with AND, each limited to `column` when one is given. For "ab cd"
    // with no column this gives ("ab" AND "cd"); with "name : " it gives (name : "ab" AND name :
    // "cd").
    const auto every = [&terms](const QString &column) {
        QStringList phrases;
        for (const QStringList &phrase : terms.wanted)
            phrases << column + PhraseQuery(phrase);
        return QLatin1Char('(') + phrases.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    };
    QString excluded;
    QString unwanted;
    // The excluded phrases are joined with OR, so an entry holding any one of them is left out.
    // For "-x" this gives ("x" *), because PhraseQuery marks a one-character last word as a
    // prefix. `unwanted` stays bare for the inside query, while `excluded` carries the NOT.
    if (!terms.excluded.isEmpty()) {
        QStringList phrases;
        for (const QStringList &phrase : terms.excluded)
            phrases << PhraseQuery(phrase);
        unwanted = QLatin1Char('(') + phrases.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        excluded = QStringLiteral(" NOT ") + unwanted;
    }
    const QString anywhere = every(QString());
    const QString named = every(QStringLiteral("name : "));
    // All is used for the count. InName and NotInName split All into two parts with no overlap, so
    // name matches come first and no entry appears twice.
    enum class Want { All, InName, NotInName };
    const auto keys = [&](Want want) {
        QString expression;
        switch (want) {
        case Want::All: expression = anywhere; break;
        case Want::InName: expression = named; break;
        case Want::NotInName: expression = QStringLiteral("(%1 NOT %2)").arg(anywhere, named); break;
        }
        // Each set ends with the same NOT of the excluded phrases, so all three leave out the same
        // entries.
        return sql(QStringLiteral("SELECT rowid AS k FROM bigrams WHERE bigrams MATCH ?"), {expression + excluded});
    };
    // The entries of the keys, and the asked-for site and category.
    Sql filter;
    // Without a site or category the keys need no join to entries at all; `WHERE 1` lets each
    // condition begin with AND.
    if (!request.site.isEmpty() || !request.categoryKey.isEmpty()) {
        filter = sql(QStringLiteral(" JOIN entries f ON f.id = (m.k & %1) WHERE 1").arg(RecordBits));
        if (!request.site.isEmpty())
            filter += sql(QStringLiteral(" AND f.site = ?"), {request.site});
        if (!request.categoryKey.isEmpty())
            filter += sql(QStringLiteral(" AND f.category_key = ?"), {request.categoryKey});
    }

    // Counted no further than one past the cap: a word in most entries
    // costs no more than a rare one.
    std::optional<QSqlQuery> count =
        select(m_file, sql(QStringLiteral("SELECT count(*) FROM (SELECT m.k FROM (")) + keys(Want::All)
                           + sql(QStringLiteral(") m")) + filter
                           + sql(QStringLiteral(" LIMIT ?)"), {IndexMatches::CountCap + 1}));
    if (!count)
        return std::nullopt;
    // A count always has its row.
    if (!count->next()) {
        m_file.fail(count->lastError().text());
        return std::nullopt;
    }
    // The LIMIT caps this at CountCap + 1: a result of 10001 marks the count as past the cap.
    matches.total = count->value(0).toInt();
    // Ends the count's query before the next statement runs on the connection.
    count.reset();
    matches.pastCap = matches.total > IndexMatches::CountCap;

    // The entries found by a file inside their archive and not otherwise,
    // each with its first such file; an entry whose texts hold a word left
    // out is not one of them.
    const Sql textKeys = sql(QStringLiteral("SELECT rowid AS k FROM bigrams WHERE bigrams MATCH ?"),
                             {unwanted.isEmpty() ? anywhere : anywhere + QStringLiteral(" OR ") + unwanted});
    // textKeys matches the entries that hold every word, or any excluded phrase, in their texts.
    // insideKeys matches the archive files whose paths hold every word and no excluded phrase.
    // Entries in textKeys are taken out of the inside result, so an inside row is never also a
    // text row and never holds an excluded phrase in its name or intro.
    const Sql insideKeys = sql(QStringLiteral("SELECT rowid AS k FROM inside_bigrams WHERE inside_bigrams MATCH ?"),
                               {anywhere + excluded});
    Sql insideFilter;
    if (!request.site.isEmpty())
        insideFilter += sql(QStringLiteral(" AND e.site = ?"), {request.site});
    if (!request.categoryKey.isEmpty())
        insideFilter += sql(QStringLiteral(" AND e.category_key = ?"), {request.categoryKey});
    // The columns are e.id, the nine entry columns, then f.path. Because the query uses SQLite's
    // min() with GROUP BY, the bare f.path comes from the row with each entry's smallest file id.
    std::optional<QSqlQuery> insideRows = select(
        m_file, sql(QStringLiteral("SELECT e.id, %1, f.path, min(f.id) FROM (").arg(QLatin1String(EntryColumns)))
                    + insideKeys
                    + sql(QStringLiteral(") m JOIN archive_files f ON f.id = m.k JOIN archives a ON a.id = f.archive "
                                         "JOIN entries e ON e.site = a.site AND e.file_id = a.file_id "
                                         "WHERE e.id NOT IN (SELECT (h.k & %1) FROM (")
                              .arg(RecordBits))
                    + textKeys + sql(QStringLiteral(") h)")) + insideFilter
                    + sql(QStringLiteral(" GROUP BY e.id")));
    if (!insideRows)
        return std::nullopt;
    struct Inside
    {
        qint64 key;
        ResultItem row;
        QString path;
    };
    std::vector<Inside> inside;
    while (insideRows->next()) {
        ResultItem row = rowOf(*insideRows);
        // Rebuilt from the entry's date and id, this is the same key as the entry's text row, so
        // inside rows sort newest first like the other rows.
        const qint64 key = TextKey(row.updated, insideRows->value(0).toLongLong());
        inside.push_back({key, std::move(row), insideRows->value(10).toString()});
    }
    insideRows.reset();
    std::sort(inside.begin(), inside.end(), [](const Inside &a, const Inside &b) { return a.key > b.key; });
    // Past the cap, inside entries are not added and the total stays at CountCap. Otherwise they
    // are added: for example, 30 text matches and 5 inside ones give 35.
    if (matches.pastCap)
        matches.total = IndexMatches::CountCap;
    else
        matches.total += int(inside.size());
    // Past the cap the true count is unknown, so the full limit is asked for; otherwise at most
    // the total is, for example min(2000, 35) = 35.
    const int shown = matches.pastCap ? request.limit : std::min(request.limit, matches.total);

    for (const Want part : {Want::InName, Want::NotInName}) {
        // Asks for what the earlier part left: if InName gave 10 of 35, NotInName is asked for 25.
        // A part that fills the quota ends the loop.
        const int wanted = shown - int(matches.rows.size());
        if (wanted <= 0)
            break;
        // The LIMIT applies to the keys in descending order before the join, so only this part's
        // newest `wanted` keys are looked up in entries.
        std::optional<QSqlQuery> rows = select(
            m_file,
            sql(QStringLiteral("SELECT r.k, %1 FROM (SELECT m.k AS k FROM (").arg(QLatin1String(RowColumns)))
                + keys(part) + sql(QStringLiteral(") m")) + filter
                + sql(QStringLiteral(" ORDER BY m.k DESC LIMIT ?) r JOIN entries e ON e.id = (r.k & %1)").arg(RecordBits),
                      {wanted}));
        if (!rows)
            return std::nullopt;
        // Sorted here: the join keeps the keys' order in practice, but SQL
        // does not promise it.
        std::vector<std::pair<qint64, ResultItem>> found;
        found.reserve(size_t(wanted));
        while (rows->next())
            found.emplace_back(rows->value(0).toLongLong(), rowOf(*rows));
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (auto &row : found)
            matches.rows.append(std::move(row.second));
    }
    // Gives every text row an empty path, so `inside` keeps one value per row before the inside
    // rows and their paths are appended.
    matches.inside.resize(matches.rows.size());
    for (Inside &found : inside) {
        // Inside rows fill only what the text rows left of the limit.
        if (matches.rows.size() >= request.limit)
            break;
        matches.rows.append(std::move(found.row));
        matches.inside.append(found.path);
    }
    return matches;
}

// Reports each category with the number of entries now carrying its key, in key order; the
// subquery gives 0 for a category with no entries.
std::optional<QVector<IndexedCategory>> IndexSearch::categories()
{
    std::optional<QSqlQuery> query =
        select(m_file, sql(QStringLiteral("SELECT c.key, c.last_listed, "
                                          "(SELECT count(*) FROM entries e WHERE e.category_key = c.key) "
                                          "FROM categories c ORDER BY c.key")));
    if (!query)
        return std::nullopt;
    QVector<IndexedCategory> all;
    while (query->next()) {
        ColumnReader column(*query);
        IndexedCategory category;
        category.key = column.text();
        category.lastListed = column.time();
        category.entries = int(column.number());
        all.append(category);
    }
    return all;
}

std::optional<bool> IndexSearch::isEmpty()
{
    // A query of EXISTS always has its row.
    std::optional<QSqlQuery> query = select(m_file, sql(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM entries)")));
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toBool();
}

std::optional<int> IndexSearch::entryCount()
{
    // A count always has its row.
    std::optional<QSqlQuery> query = select(m_file, sql(QStringLiteral("SELECT count(*) FROM entries")));
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

// A missing last_crawl setting gives a null QDateTime, while a failed read gives nothing.
std::optional<QDateTime> IndexSearch::lastCrawl()
{
    std::optional<QSqlQuery> query =
        select(m_file, sql(QStringLiteral("SELECT value FROM settings WHERE name = 'last_crawl'")));
    if (!query)
        return std::nullopt;
    return query->next() ? ColumnReader(*query).time() : QDateTime();
}
