#include "store/entryindex.h"
#include "store/sqliteconnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <map>
#include <vector>

namespace {

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QDateTime timeOf(const QVariant &value)
{
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

// The schema, step by step: step n brings a file of version n to n + 1.
// A later version appends a step and never changes one that shipped.
const QVector<QStringList> &schemaSteps()
{
    static const QVector<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE entries ("
                           "id INTEGER PRIMARY KEY, site TEXT NOT NULL, file_id TEXT NOT NULL, "
                           "name TEXT NOT NULL, category TEXT NOT NULL, size TEXT NOT NULL, "
                           "run_env TEXT NOT NULL, updated TEXT NOT NULL, intro TEXT NOT NULL, "
                           "page_url TEXT NOT NULL, category_key TEXT NOT NULL, category_caption TEXT NOT NULL, "
                           "first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, UNIQUE (site, file_id))"),
            QStringLiteral("CREATE INDEX entries_category ON entries (category_key)"),
            QStringLiteral("CREATE TABLE categories (key TEXT PRIMARY KEY, caption TEXT NOT NULL, "
                           "first_listed TEXT NOT NULL, last_listed TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            // Both hold the index alone (content=''): the texts are in
            // `entries`, and a row is taken out by giving its values again.
            QStringLiteral("CREATE VIRTUAL TABLE trigrams USING fts5(name, intro, content='', "
                           "tokenize='trigram', columnsize=0)"),
            // Terms made here (see shortTerms), so the tokenizer only splits
            // at spaces; which columns hold a term is all a query needs.
            QStringLiteral("CREATE VIRTUAL TABLE shortwords USING fts5(name, intro, content='', "
                           "tokenize='ascii', detail=column, columnsize=0)"),
        },
    };
    return steps;
}

// Where words part: white space, control and format characters. Everything
// else, punctuation included, is part of a word.
bool isSeparator(char32_t c)
{
    if (QChar::isSpace(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate: return true;
    default: return false;
    }
}

QStringList wordsOf(const QString &text)
{
    QStringList words;
    QList<uint> word;
    const auto flush = [&] {
        if (!word.isEmpty())
            words << QString::fromUcs4(reinterpret_cast<const char32_t *>(word.constData()), word.size());
        word.clear();
    };
    for (const uint c : text.toUcs4()) {
        if (isSeparator(c))
            flush();
        else
            word << c;
    }
    flush();
    return words;
}

// One character or a pair as a term of the short-word table: code points in
// hex, a pair joined by "x", so that any character (punctuation, letters of
// any script) makes a term that the plain ASCII tokenizer keeps whole.
QString shortTerm(uint first, std::optional<uint> second = std::nullopt)
{
    QString term = QString::number(first, 16);
    if (second)
        term += QLatin1Char('x') + QString::number(*second, 16);
    return term;
}

// The short-word table's text for a field: every character and every pair
// of neighbours within a word, case-folded.
QString shortTerms(const QString &field)
{
    QStringList terms;
    for (const QString &word : wordsOf(field.toCaseFolded())) {
        const QList<uint> c = word.toUcs4();
        for (int i = 0; i < c.size(); ++i) {
            terms << shortTerm(c[i]);
            if (i + 1 < c.size())
                terms << shortTerm(c[i], c[i + 1]);
        }
    }
    return terms.join(QLatin1Char(' '));
}

// An FTS5 string: taken literally, whatever operators or quotes it holds.
QString phrase(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The date a site writes ("2013-08-20", "2013-8-2") as 20130820; 0 when
// the text is no date, which sorts it last.
qint64 dateNumber(const QString &updated)
{
    static const QRegularExpression date(QStringLiteral("^\\s*(\\d{4})\\D{1,3}(\\d{1,2})\\D{1,3}(\\d{1,2})"));
    const QRegularExpressionMatch m = date.match(updated);
    if (!m.hasMatch())
        return 0;
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    return m.captured(1).toInt() * 10000LL + month * 100 + day;
}

// A full-text row's id: the entry's date above its record id, so that
// descending ids are newest first (the later record first on one day).
constexpr qint64 RecordBits = 0xffffffffLL;

qint64 textKey(const QString &updated, qint64 record)
{
    return (dateNumber(updated) << 32) | (record & RecordBits);
}

const char *const RowColumns = "site, file_id, name, category, size, run_env, updated, intro, page_url";

// The row from the columns after the first.
ResultItem rowOf(const QSqlQuery &query)
{
    ResultItem row;
    row.site = query.value(1).toString();
    row.fileId = query.value(2).toString();
    row.name = query.value(3).toString();
    row.category = query.value(4).toString();
    row.size = query.value(5).toString();
    row.runEnv = query.value(6).toString();
    row.updated = query.value(7).toString();
    row.intro = query.value(8).toString();
    row.pageUrl = query.value(9).toString();
    return row;
}

// A piece of SQL with its values, in the order of its placeholders.
struct Sql
{
    QString text;
    QVariantList values;

    Sql &operator+=(const Sql &other)
    {
        text += other.text;
        values += other.values;
        return *this;
    }
};

Sql operator+(Sql a, const Sql &b)
{
    return a += b;
}

Sql sql(const QString &text, const QVariantList &values = {})
{
    return {text, values};
}

} // namespace

QString EntryIndex::standardPath()
{
    return TarnwickDataFile(QStringLiteral("index.sqlite"));
}

struct EntryIndex::Statements
{
    // Nodes, so that a statement stays where it is while others are added.
    std::map<QString, std::unique_ptr<QSqlQuery>> prepared;
};

EntryIndex::EntryIndex(const QString &path, int busyTimeoutMs)
    : m_path(path)
    , m_busyTimeoutMs(busyTimeoutMs)
    , m_statements(std::make_unique<Statements>())
{
    open();
}

EntryIndex::~EntryIndex()
{
    // The statements go before their connection.
    m_statements.reset();
    {
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase EntryIndex::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlQuery &EntryIndex::statement(const QString &text)
{
    std::unique_ptr<QSqlQuery> &query = m_statements->prepared[text];
    if (!query) {
        query = std::make_unique<QSqlQuery>(database());
        query->prepare(text);
    }
    return *query;
}

bool EntryIndex::open()
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return fail(QStringLiteral("cannot make its folder"));
    QSqlDatabase db = addSqliteConnection(QStringLiteral("index"));
    m_connection = db.connectionName();
    if (!db.isValid())
        return fail(QStringLiteral("no SQLite driver"));
    db.setDatabaseName(m_path);
    // SQLite's own wait is kept short; run() waits on in steps, so that a
    // stop request ends a wait at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20"));
    if (!db.open())
        return fail(db.lastError().text());
    // A write is one short append to the log; a power cut may lose the
    // last pages, never the file.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A search reads a few thousand rows spread over the file; the cache
    // keeps them for the next one.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size=-16000"));
    QSqlQuery(db).exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    return migrate();
}

bool EntryIndex::migrate()
{
    const auto version = [this]() -> std::optional<int> {
        QSqlQuery query(database());
        query.prepare(QStringLiteral("PRAGMA user_version"));
        if (!run(query) || !query.next()) {
            fail(query.lastError().isValid() ? query.lastError().text() : QStringLiteral("no schema version"));
            return std::nullopt;
        }
        return query.value(0).toInt();
    };
    std::optional<int> current = version();
    if (!current)
        return false;
    if (*current == SchemaVersion)
        return true;
    const auto newer = [this](int v) {
        return fail(
            QStringLiteral("made by a newer Tarnwick (schema %1, this one knows %2)").arg(v).arg(SchemaVersion));
    };
    if (*current > SchemaVersion || *current < 0)
        return newer(*current);
    // With a write-ahead log a reader never waits for a writer. The mode
    // stays with the file; it cannot change inside a transaction, and may
    // fail while another program holds the file, which only costs speed.
    QSqlQuery(database()).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!begin())
        return false;
    // Another program may have brought it up to date while this one waited.
    current = version();
    if (!current)
        return rollbackAndFail(m_error);
    if (*current > SchemaVersion) {
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
        return newer(*current);
    }
    for (int v = *current; v < SchemaVersion; ++v) {
        for (const QString &statement : schemaSteps().at(v)) {
            QSqlQuery query(database());
            query.prepare(statement);
            if (!run(query))
                return rollbackAndFail(query.lastError().text());
        }
    }
    if (!run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)))
        return rollbackAndFail(m_error);
    return commit();
}

bool EntryIndex::run(QSqlQuery &query)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (query.exec())
            return true;
        // SQLITE_BUSY: another program holds the lock. SQLite answers some
        // of these at once, without its own wait, so the retry pauses.
        const bool busy = query.lastError().nativeErrorCode() == QLatin1String("5");
        if (!busy || stopRequested() || waited.elapsed() >= m_busyTimeoutMs)
            return false;
        QThread::msleep(2);
    }
}

bool EntryIndex::execute(QSqlQuery &query, const QVariantList &values)
{
    for (const QVariant &value : values)
        query.addBindValue(value);
    return run(query) || fail(query.lastError().text());
}

bool EntryIndex::run(const QString &statement)
{
    QSqlQuery query(database());
    query.prepare(statement);
    return execute(query);
}

std::optional<QSqlQuery> EntryIndex::select(const QString &text)
{
    if (!isOpen())
        return std::nullopt;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(text);
    if (!execute(query))
        return std::nullopt;
    return query;
}

bool EntryIndex::begin()
{
    // IMMEDIATE takes the write lock first: a transaction that read first
    // could not get it once another program had written.
    return run(QStringLiteral("BEGIN IMMEDIATE"));
}

bool EntryIndex::commit()
{
    if (run(QStringLiteral("COMMIT")))
        return true;
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool EntryIndex::rollbackAndFail(const QString &error)
{
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    return fail(error);
}

bool EntryIndex::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error.isEmpty() ? QStringLiteral("unknown failure") : error;
    return false;
}

StoredPage EntryIndex::storePage(const QString &categoryKey, const QString &caption, const QVector<ResultItem> &rows,
                                 bool firstOfListing)
{
    StoredPage result;
    result.isNew.fill(false, rows.size());
    if (!isOpen() || !begin())
        return result;
    const QSqlDatabase db = database();
    const QString now = nowText();

    if (firstOfListing) {
        QSqlQuery &listed = statement(QStringLiteral("SELECT 1 FROM categories WHERE key = ?"));
        listed.addBindValue(sqlText(categoryKey));
        if (!run(listed)) {
            rollbackAndFail(listed.lastError().text());
            return result;
        }
        result.categoryListedBefore = listed.next();
        listed.finish();
    }
    QSqlQuery &category = statement(QStringLiteral("INSERT INTO categories (key, caption, first_listed, last_listed) "
                                                   "VALUES (?, ?, ?, ?) ON CONFLICT (key) DO UPDATE SET "
                                                   "caption = excluded.caption, last_listed = excluded.last_listed"));
    for (const QString &value : {categoryKey, caption, now, now})
        category.addBindValue(sqlText(value));
    if (!run(category)) {
        rollbackAndFail(category.lastError().text());
        return result;
    }

    QSqlQuery &find = statement(
        QStringLiteral("SELECT id, name, category, size, run_env, updated, intro, page_url, category_key, "
                       "category_caption FROM entries WHERE site = ? AND file_id = ?"));
    QSqlQuery &insert = statement(
        QStringLiteral("INSERT INTO entries (site, file_id, name, category, size, run_env, updated, "
                       "intro, page_url, category_key, category_caption, first_seen, last_seen) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery &update = statement(
        QStringLiteral("UPDATE entries SET name = ?, category = ?, size = ?, run_env = ?, updated = ?, "
                       "intro = ?, page_url = ?, category_key = ?, category_caption = ?, last_seen = ? "
                       "WHERE id = ?"));
    QSqlQuery &seen = statement(QStringLiteral("UPDATE entries SET last_seen = ? WHERE id = ?"));
    QSqlQuery &addTrigrams = statement(QStringLiteral("INSERT INTO trigrams (rowid, name, intro) VALUES (?, ?, ?)"));
    QSqlQuery &addShort = statement(QStringLiteral("INSERT INTO shortwords (rowid, name, intro) VALUES (?, ?, ?)"));
    QSqlQuery &dropTrigrams = statement(
        QStringLiteral("INSERT INTO trigrams (trigrams, rowid, name, intro) VALUES ('delete', ?, ?, ?)"));
    QSqlQuery &dropShort = statement(
        QStringLiteral("INSERT INTO shortwords (shortwords, rowid, name, intro) VALUES ('delete', ?, ?, ?)"));

    // The full-text rows to take out and put in, applied at the end in the
    // order of their ids: FTS5 starts a new segment whenever an id is not
    // above the one before in the transaction, which made a page of
    // unordered dates cost twice as much.
    struct TextChange
    {
        qint64 key;
        bool add;
        QString name;
        QString intro;
    };
    std::vector<TextChange> changes;

    for (int i = 0; i < rows.size() && isOpen(); ++i) {
        const ResultItem &row = rows.at(i);
        if (row.site.isEmpty() || row.fileId.isEmpty())
            continue;
        const QStringList fields = {sqlText(row.name),    sqlText(row.category), sqlText(row.size),
                                    sqlText(row.runEnv),  sqlText(row.updated),  sqlText(row.intro),
                                    sqlText(row.pageUrl), sqlText(categoryKey),  sqlText(caption)};
        if (!execute(find, {row.site, row.fileId}))
            break;
        if (!find.next()) {
            QVariantList values{row.site, row.fileId};
            for (const QString &field : fields)
                values << field;
            values << now << now;
            if (!execute(insert, values))
                break;
            changes.push_back({textKey(fields[4], insert.lastInsertId().toLongLong()), true, fields[0], fields[5]});
            result.isNew[i] = true;
            continue;
        }
        const qint64 id = find.value(0).toLongLong();
        QStringList stored;
        for (int f = 1; f <= fields.size(); ++f)
            stored << find.value(f).toString();
        find.finish();
        if (stored == fields) {
            execute(seen, {now, id});
            continue;
        }
        QVariantList values;
        for (const QString &field : fields)
            values << field;
        values << now << id;
        if (!execute(update, values))
            break;
        // Name, introduction and date make the full-text rows.
        if (stored[0] != fields[0] || stored[5] != fields[5] || stored[4] != fields[4]) {
            changes.push_back({textKey(stored[4], id), false, stored[0], stored[5]});
            changes.push_back({textKey(fields[4], id), true, fields[0], fields[5]});
        }
    }
    // A row's old text goes before its new one under the same id.
    std::stable_sort(changes.begin(), changes.end(), [](const TextChange &a, const TextChange &b) {
        return a.key < b.key || (a.key == b.key && !a.add && b.add);
    });
    for (const TextChange &c : changes) {
        if (!isOpen())
            break;
        if (c.add) {
            execute(addTrigrams, {c.key, c.name, c.intro})
                && execute(addShort, {c.key, shortTerms(c.name), shortTerms(c.intro)});
        } else {
            execute(dropTrigrams, {c.key, c.name, c.intro})
                && execute(dropShort, {c.key, shortTerms(c.name), shortTerms(c.intro)});
        }
    }
    if (!isOpen()) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        result.isNew.fill(false);
        return result;
    }
    if (!commit()) {
        result.isNew.fill(false);
        return result;
    }
    result.stored = true;
    return result;
}

std::optional<IndexMatches> EntryIndex::search(const IndexQuery &request)
{
    if (!isOpen())
        return std::nullopt;
    IndexMatches matches;
    // Words of three characters or more go to the trigram index, shorter
    // ones to the table of characters and pairs: one part per table used.
    QStringList longWords;
    QStringList shortWords;
    for (const QString &word : wordsOf(request.words)) {
        const QList<uint> c = word.toCaseFolded().toUcs4();
        if (c.size() >= 3)
            longWords << phrase(word);
        else
            shortWords << phrase(shortTerm(c[0], c.size() == 2 ? std::optional<uint>(c[1]) : std::nullopt));
    }
    if (longWords.isEmpty() && shortWords.isEmpty())
        return matches;
    struct Part
    {
        QString table;
        QStringList phrases;
    };
    QVector<Part> parts;
    if (!longWords.isEmpty())
        parts.append({QStringLiteral("trigrams"), longWords});
    if (!shortWords.isEmpty())
        parts.append({QStringLiteral("shortwords"), shortWords});
    const auto inName = [](const QStringList &phrases) {
        QStringList named;
        for (const QString &p : phrases)
            named << QStringLiteral("name : ") + p;
        return named.join(QStringLiteral(" AND "));
    };
    // The full-text row ids of the entries every part matches (in the
    // name alone, when `named`).
    const auto intersection = [&](bool named) {
        Sql set;
        for (const Part &p : parts) {
            if (!set.text.isEmpty())
                set.text += QStringLiteral(" INTERSECT ");
            set += sql(QStringLiteral("SELECT rowid AS k FROM %1 WHERE %1 MATCH ?").arg(p.table),
                       {named ? inName(p.phrases) : p.phrases.join(QStringLiteral(" AND "))});
        }
        return set;
    };
    enum class Want { All, InName, NotInName };
    const auto keys = [&](Want want) {
        if (parts.size() == 2) {
            switch (want) {
            case Want::All: return sql(QStringLiteral("SELECT k FROM temp.hits"));
            case Want::InName: return sql(QStringLiteral("SELECT k FROM temp.named_hits"));
            case Want::NotInName: return sql(QStringLiteral("SELECT k FROM temp.hits WHERE k NOT IN temp.named_hits"));
            }
        }
        if (want != Want::NotInName)
            return intersection(want == Want::InName);
        // One table: its own NOT is quicker than a second query.
        const Part &p = parts.first();
        return sql(QStringLiteral("SELECT rowid AS k FROM %1 WHERE %1 MATCH ?").arg(p.table),
                   {QStringLiteral("(%1) NOT (%2)").arg(p.phrases.join(QStringLiteral(" AND ")), inName(p.phrases))});
    };
    // The entries of the keys, and the asked-for site and category.
    Sql filter;
    if (!request.site.isEmpty() || !request.categoryKey.isEmpty()) {
        filter = sql(QStringLiteral(" JOIN entries f ON f.id = (m.k & %1) WHERE 1").arg(RecordBits));
        if (!request.site.isEmpty())
            filter += sql(QStringLiteral(" AND f.site = ?"), {request.site});
        if (!request.categoryKey.isEmpty())
            filter += sql(QStringLiteral(" AND f.category_key = ?"), {request.categoryKey});
    }
    const auto exec = [this](QSqlQuery &query, const Sql &statement) {
        query.setForwardOnly(true);
        query.prepare(statement.text);
        return execute(query, statement.values);
    };

    if (parts.size() == 2) {
        // Two tables: the matches of both are worked out once, into tables
        // of this connection alone, for the count and both parts.
        for (const Sql &statement :
             {sql(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS hits (k INTEGER PRIMARY KEY)")),
              sql(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS named_hits (k INTEGER PRIMARY KEY)")),
              sql(QStringLiteral("DELETE FROM temp.hits")), sql(QStringLiteral("DELETE FROM temp.named_hits")),
              sql(QStringLiteral("INSERT INTO temp.hits ")) + intersection(false),
              sql(QStringLiteral("INSERT INTO temp.named_hits ")) + intersection(true)}) {
            QSqlQuery query(database());
            if (!exec(query, statement))
                return std::nullopt;
        }
    }
    QSqlQuery count(database());
    if (!exec(count,
              sql(QStringLiteral("SELECT count(*) FROM (")) + keys(Want::All) + sql(QStringLiteral(") m")) + filter)
        || !count.next()) {
        fail(count.lastError().text());
        return std::nullopt;
    }
    matches.total = count.value(0).toInt();
    count.finish();

    for (const Want part : {Want::InName, Want::NotInName}) {
        const int wanted = std::min(request.limit, matches.total) - int(matches.rows.size());
        if (wanted <= 0)
            break;
        QSqlQuery rows(database());
        const Sql statement =
            sql(QStringLiteral("SELECT r.k, %1 FROM (SELECT m.k AS k FROM (").arg(QLatin1String(RowColumns)))
            + keys(part) + sql(QStringLiteral(") m")) + filter
            + sql(QStringLiteral(" ORDER BY m.k DESC LIMIT ?) r JOIN entries e ON e.id = (r.k & %1)").arg(RecordBits),
                  {wanted});
        if (!exec(rows, statement))
            return std::nullopt;
        // Sorted here: the join keeps the keys' order in practice, but SQL
        // does not promise it.
        std::vector<std::pair<qint64, ResultItem>> found;
        found.reserve(size_t(wanted));
        while (rows.next())
            found.emplace_back(rows.value(0).toLongLong(), rowOf(rows));
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (auto &row : found)
            matches.rows.append(std::move(row.second));
    }
    return matches;
}

std::optional<QVector<IndexedCategory>> EntryIndex::categories()
{
    std::optional<QSqlQuery> query =
        select(QStringLiteral("SELECT c.key, c.last_listed, "
                              "(SELECT count(*) FROM entries e WHERE e.category_key = c.key) "
                              "FROM categories c ORDER BY c.key"));
    if (!query)
        return std::nullopt;
    QVector<IndexedCategory> all;
    while (query->next())
        all.append({query->value(0).toString(), query->value(2).toInt(), timeOf(query->value(1))});
    return all;
}

std::optional<int> EntryIndex::entryCount()
{
    // A count always has its row.
    std::optional<QSqlQuery> query = select(QStringLiteral("SELECT count(*) FROM entries"));
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

std::optional<QDateTime> EntryIndex::lastCrawl()
{
    std::optional<QSqlQuery> query = select(QStringLiteral("SELECT value FROM settings WHERE name = 'last_crawl'"));
    if (!query)
        return std::nullopt;
    return query->next() ? timeOf(query->value(0)) : QDateTime();
}

bool EntryIndex::setLastCrawl(const QDateTime &time)
{
    if (!isOpen())
        return false;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO settings (name, value) VALUES ('last_crawl', ?) "
                                 "ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
    return execute(query, {time.toUTC().toString(Qt::ISODateWithMs)});
}
