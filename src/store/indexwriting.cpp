/*
 * Writes batches of list pages into the SQLite index in one IMMEDIATE transaction, through
 * statements prepared once per connection. storePages() retries a whole transaction while another
 * program's lock gets in the way, bounded by busyWaitMs and m_stop. storeRows() upserts categories
 * and inserts, updates or only touches entries. It gathers last-seen ids and full-text changes in
 * a Batch and applies them at the end. succeeded() decides, for every statement, whether a failure
 * counts as busy, kept in m_busyError, or fails the file.
 */
#include "store/indexwriting.h"
#include "store/indexterms.h"
#include "store/sqlitefile.h"
#include "store/sqlitestatement.h"
#include "store/sqlvalues.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// The entry fields a record holds, in the order of its columns from `name`.
constexpr int RecordFields = 9;
// Positions in the fields array; the find statement returns the same fields one column later,
// after id.
enum RecordField { NameField = 0, UpdatedField = 4, IntroField = 5 };

} // namespace

struct IndexWriting::Statements
{
    // The category upsert leaves first_listed at its first value, and insert uses ?12 for both
    // first_seen and last_seen. dropText uses the FTS5 'delete' command, which needs the exact
    // values the row was put in with.
    explicit Statements(sqlite3 *db)
        : listed(db, "SELECT 1 FROM categories WHERE key = ?")
        , category(db, "INSERT INTO categories (key, caption, first_listed, last_listed) VALUES (?1, ?2, ?3, ?3) "
                       "ON CONFLICT (key) DO UPDATE SET caption = excluded.caption, last_listed = excluded.last_listed")
        , find(db, "SELECT id, name, category, size, run_env, updated, intro, page_url, category_key, "
                   "category_caption FROM entries WHERE site = ? AND file_id = ?")
        , insert(db, "INSERT INTO entries (site, file_id, name, category, size, run_env, updated, intro, page_url, "
                     "category_key, category_caption, first_seen, last_seen) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)")
        , update(db, "UPDATE entries SET name = ?1, category = ?2, size = ?3, run_env = ?4, updated = ?5, "
                     "intro = ?6, page_url = ?7, category_key = ?8, category_caption = ?9, last_seen = ?10 "
                     "WHERE id = ?11")
        , seen(db, "UPDATE entries SET last_seen = ?1 WHERE id IN (SELECT value FROM json_each(?2))")
        , addText(db, "INSERT INTO bigrams (rowid, intro, name) VALUES (?, ?, ?)")
        , dropText(db, "INSERT INTO bigrams (bigrams, rowid, intro, name) VALUES ('delete', ?, ?, ?)")
    {
    }

    bool isValid() const
    {
        // A single statement that fails to prepare makes statements() fail the file.
        for (const SqliteStatement *s :
             {&listed, &category, &find, &insert, &update, &seen, &addText, &dropText}) {
            if (!s->isValid())
                return false;
        }
        return true;
    }

    SqliteStatement listed;
    SqliteStatement category;
    SqliteStatement find;
    SqliteStatement insert;
    SqliteStatement update;
    SqliteStatement seen;
    SqliteStatement addText;
    SqliteStatement dropText;
};

// The pages of one transaction, and what storing them leaves to do.
struct IndexWriting::Batch
{
    Batch(const QVector<IndexPage> &pages, const QByteArray &now)
        : pages(pages)
        , now(now)
    {
    }

    // A reference to the caller's vector, so a Batch must not outlive the pages it was made from.
    const QVector<IndexPage> &pages;
    QByteArray now;
    // The records of entries stored unchanged, whose last-seen time is set
    // in one statement at the end, as a JSON array.
    QByteArray seen = "[";
    // The full-text rows to take out and put in, applied at the end in the
    // order of their ids: FTS5 starts a new segment whenever an id is not
    // above the one before in the transaction, which made a page of
    // unordered dates cost twice as much. Each entry is stored once a
    // batch, so an id has at most one row out and one in.
    struct TextChange
    {
        qint64 key;
        bool add;
        QString name;
        QString intro;
    };
    std::vector<TextChange> changes;
};

IndexWriting::IndexWriting(SqliteFile &file, int busyWaitMs, const std::atomic_bool *stop)
    : m_file(file)
    , m_busyWaitMs(busyWaitMs)
    , m_stop(stop)
{
}

IndexWriting::~IndexWriting() = default;

IndexWriting::Statements *IndexWriting::statements()
{
    if (!m_statements) {
        auto made = std::make_unique<Statements>(m_file.handle());
        if (!made->isValid()) {
            // The half-made set is discarded, so m_statements stays empty.
            m_file.fail(QString::fromUtf8(sqlite3_errmsg(m_file.handle())));
            return nullptr;
        }
        m_statements = std::move(made);
    }
    return m_statements.get();
}

bool IndexWriting::succeeded(int code)
{
    // ROW and DONE are the normal results of a step, not failures.
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return true;
    const QString error = QString::fromUtf8(sqlite3_errmsg(m_file.handle()));
    // A lock only records m_busyError, which leaves the file usable; any other code fails the
    // file.
    if (IsSqliteLock(code))
        m_busyError = error;
    else
        m_file.fail(error);
    return false;
}

bool IndexWriting::lockWaitOver(const QElapsedTimer &waited) const
{
    // A null stop pointer means only the time bounds the wait.
    return (m_stop && m_stop->load()) || waited.elapsed() >= m_busyWaitMs;
}

StoredPages IndexWriting::storePages(const QVector<IndexPage> &pages)
{
    // Another program's lock may meet any statement, not only the first
    // (a connection closing checkpoints the log): the whole transaction is
    // tried again within the one wait.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        StoredPages result = tryStorePages(pages, waited);
        // One timer spans every try, so the total wait stays near busyWaitMs however many
        // statements meet the lock.
        if (!result.busy || lockWaitOver(waited))
            return result;
        QThread::msleep(2);
    }
}

StoredPages IndexWriting::tryStorePages(const QVector<IndexPage> &pages, const QElapsedTimer &waited)
{
    StoredPages result;
    // Results start as not stored, with one false per row, and keep this shape even on an early
    // return.
    for (const IndexPage &page : pages)
        result.pages.append({false, QVector<bool>(page.rows.size(), false), false});
    m_busyError.clear();
    // A lock that kept the file from being set up is waited for there.
    if (!m_file.readyToRead()) {
        // This is reported as busy only while the file is still open; a failure that closed it is
        // not busy.
        result.busy = m_file.isOpen();
        result.busyError = m_file.readError();
        return result;
    }
    if (!m_file.handle()) {
        m_file.fail(QStringLiteral("no SQLite handle"));
        return result;
    }
    // Starting from SQLITE_BUSY runs the loop at least once. If the wait is already over (stop
    // set), succeeded() records the lock and the batch returns busy.
    int begun = SQLITE_BUSY;
    while (IsSqliteLock(begun) && !lockWaitOver(waited)) {
        begun = sqlite3_exec(m_file.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (IsSqliteLock(begun))
            QThread::msleep(2);
    }
    if (!succeeded(begun)) {
        result.busy = m_file.isOpen();
        result.busyError = m_busyError;
        return result;
    }
    // One time for the whole batch, so every category and entry touched in it gets the same
    // timestamp.
    Batch batch(pages, sqlTime(QDateTime::currentDateTimeUtc()).toUtf8());
    if (statements())
        storeRows(batch, result);
    // A non-empty m_busyError means some statement in storeRows met a lock; the commit is then
    // skipped and the transaction rolled back.
    if (m_file.isOpen() && m_busyError.isEmpty()
        && succeeded(sqlite3_exec(m_file.handle(), "COMMIT", nullptr, nullptr, nullptr))) {
        for (StoredPage &page : result.pages)
            page.stored = true;
        return result;
    }
    // After a rollback, isNew and categoryListedBefore would describe rows that were never kept,
    // so they are cleared.
    sqlite3_exec(m_file.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    for (StoredPage &page : result.pages) {
        page.isNew.fill(false);
        page.categoryListedBefore = false;
    }
    result.busy = m_file.isOpen();
    result.busyError = m_busyError;
    return result;
}

void IndexWriting::storeRows(Batch &batch, StoredPages &result)
{
    Statements &s = *m_statements;
    // An entry shown more than once (the same page twice, or a site that
    // lists it twice) is stored once, as it was shown last.
    QHash<QString, std::pair<int, int>> last;
    for (int p = 0; p < batch.pages.size(); ++p) {
        const QVector<ResultItem> &rows = batch.pages.at(p).rows;
        for (int i = 0; i < rows.size(); ++i)
            last.insert(rows.at(i).site + QChar(0) + rows.at(i).fileId, {p, i});
    }
    bool anySeen = false;
    for (int p = 0; p < batch.pages.size(); ++p) {
        const IndexPage &page = batch.pages.at(p);
        const QByteArray categoryKey = sqlText(page.categoryKey).toUtf8();
        const QByteArray caption = sqlText(page.caption).toUtf8();
        // This is asked before the category upsert below, so it tells whether the category existed
        // before this page.
        if (page.firstOfListing) {
            s.listed.bind(1, categoryKey);
            const int code = s.listed.step();
            if (!succeeded(code))
                return;
            result.pages[p].categoryListedBefore = code == SQLITE_ROW;
            s.listed.reset();
        }
        s.category.bind(1, categoryKey);
        s.category.bind(2, caption);
        s.category.bind(3, batch.now);
        if (!succeeded(s.category.step()))
            return;

        for (int i = 0; i < page.rows.size(); ++i) {
            const ResultItem &row = page.rows.at(i);
            // Rows without a site or file id are skipped, and their isNew stays false.
            if (row.site.isEmpty() || row.fileId.isEmpty())
                continue;
            if (last.value(row.site + QChar(0) + row.fileId) != std::pair<int, int>(p, i))
                continue;
            const QByteArray site = row.site.toUtf8();
            const QByteArray fileId = row.fileId.toUtf8();
            const QByteArray fields[RecordFields] = {row.name.toUtf8(),    row.category.toUtf8(), row.size.toUtf8(),
                                                   row.runEnv.toUtf8(),  row.updated.toUtf8(),  row.intro.toUtf8(),
                                                   row.pageUrl.toUtf8(), categoryKey,           caption};
            s.find.bind(1, site);
            s.find.bind(2, fileId);
            const int found = s.find.step();
            if (!succeeded(found))
                return;
            // DONE with no row means the index has no record of this entry.
            if (found == SQLITE_DONE) {
                s.insert.bind(1, site);
                s.insert.bind(2, fileId);
                for (int f = 0; f < RecordFields; ++f)
                    s.insert.bind(3 + f, fields[f]);
                s.insert.bind(12, batch.now);
                if (!succeeded(s.insert.step()))
                    return;
                const qint64 id = sqlite3_last_insert_rowid(m_file.handle());
                // The full-text id is TextKey of the entry's date and its record id, so the rows
                // are ordered by date.
                batch.changes.push_back({TextKey(row.updated, id), true, row.name, row.intro});
                result.pages[p].isNew[i] = true;
                continue;
            }
            const qint64 id = s.find.number(0);
            bool same = true;
            // A byte comparison of all nine columns; any difference leads to a full update.
            for (int f = 0; f < RecordFields && same; ++f)
                same = s.find.textView(1 + f) == fields[f];
            if (same) {
                s.find.reset();
                // For example, ids 7 and 12 build "[7,12]" once the closing bracket is added
                // below.
                batch.seen += (anySeen ? "," : "") + QByteArray::number(id);
                anySeen = true;
                continue;
            }
            // Name, introduction and date make the full-text rows.
            const QString oldName = QString::fromUtf8(s.find.textView(1 + NameField));
            const QString oldUpdated = QString::fromUtf8(s.find.textView(1 + UpdatedField));
            const QString oldIntro = QString::fromUtf8(s.find.textView(1 + IntroField));
            s.find.reset();
            for (int f = 0; f < RecordFields; ++f)
                s.update.bind(1 + f, fields[f]);
            s.update.bind(10, batch.now);
            s.update.bind(11, id);
            if (!succeeded(s.update.step()))
                return;
            // The full-text rows change only when name, introduction or date differ. Other changed
            // fields update only the record.
            if (oldName != row.name || oldIntro != row.intro || oldUpdated != row.updated) {
                // The old key comes from the old date, so the delete meets the row exactly as it
                // was inserted.
                batch.changes.push_back({TextKey(oldUpdated, id), false, oldName, oldIntro});
                batch.changes.push_back({TextKey(row.updated, id), true, row.name, row.intro});
            }
        }
    }
    if (anySeen) {
        batch.seen += ']';
        s.seen.bind(1, batch.now);
        s.seen.bind(2, batch.seen);
        if (!succeeded(s.seen.step()))
            return;
    }
    // A row's old text goes before its new one under the same id.
    std::stable_sort(batch.changes.begin(), batch.changes.end(), [](const auto &a, const auto &b) {
        // The sort is by key, and within one key the removal comes before the addition.
        return a.key < b.key || (a.key == b.key && !a.add && b.add);
    });
    for (const Batch::TextChange &c : batch.changes) {
        // The first failing write stops the loop; what it left in m_busyError or on the file
        // decides the outcome in tryStorePages.
        if (!(c.add ? addText(c.key, c.name, c.intro) : dropText(c.key, c.name, c.intro)))
            return;
    }
}

bool IndexWriting::addText(qint64 key, const QString &name, const QString &intro)
{
    return writeText(m_statements->addText, key, name, intro);
}

bool IndexWriting::dropText(qint64 key, const QString &name, const QString &intro)
{
    return writeText(m_statements->dropText, key, name, intro);
}

bool IndexWriting::writeText(SqliteStatement &statement, qint64 key, const QString &name, const QString &intro)
{
    // The order is intro, then name, matching the column order of both full-text statements.
    const QByteArray terms[] = {PairTerms(intro).toUtf8(), PairTerms(name).toUtf8()};
    statement.bind(1, key);
    statement.bind(2, terms[0]);
    statement.bind(3, terms[1]);
    return succeeded(statement.step());
}

bool IndexWriting::setLastCrawl(const QDateTime &time)
{
    // This goes through SqliteFile rather than the prepared statements. readyToWrite() fails the
    // file when it still meets the lock.
    if (!m_file.readyToWrite())
        return false;
    QSqlQuery query = m_file.prepare(QStringLiteral("INSERT INTO settings (name, value) VALUES ('last_crawl', ?) "
                                                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
    // An upsert keeps a single last_crawl row.
    return m_file.execute(query, {sqlTime(time)});
}
