#include "store/indexwriting.h"
#include "store/indexterms.h"
#include "store/sqlitefile.h"
#include "store/sqlvalues.h"

#include <algorithm>
#include <vector>

StoredPage IndexWriting::storePage(const QString &categoryKey, const QString &caption, const QVector<ResultItem> &rows,
                                   bool firstOfListing)
{
    StoredPage result;
    result.isNew.fill(false, rows.size());
    if (!m_file.readyToWrite() || !m_file.begin())
        return result;
    const QString now = sqlTime(QDateTime::currentDateTimeUtc());

    if (firstOfListing) {
        QSqlQuery &listed = m_file.statement(QStringLiteral("SELECT 1 FROM categories WHERE key = ?"));
        if (!m_file.execute(listed, {sqlText(categoryKey)})) {
            m_file.rollback();
            return result;
        }
        result.categoryListedBefore = listed.next();
        listed.finish();
    }
    QSqlQuery &category = m_file.statement(
        QStringLiteral("INSERT INTO categories (key, caption, first_listed, last_listed) "
                       "VALUES (?, ?, ?, ?) ON CONFLICT (key) DO UPDATE SET "
                       "caption = excluded.caption, last_listed = excluded.last_listed"));
    if (!m_file.execute(category, {sqlText(categoryKey), sqlText(caption), now, now})) {
        m_file.rollback();
        return result;
    }

    QSqlQuery &find = m_file.statement(
        QStringLiteral("SELECT id, name, category, size, run_env, updated, intro, page_url, category_key, "
                       "category_caption FROM entries WHERE site = ? AND file_id = ?"));
    QSqlQuery &insert = m_file.statement(
        QStringLiteral("INSERT INTO entries (site, file_id, name, category, size, run_env, updated, "
                       "intro, page_url, category_key, category_caption, first_seen, last_seen) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery &update = m_file.statement(
        QStringLiteral("UPDATE entries SET name = ?, category = ?, size = ?, run_env = ?, updated = ?, "
                       "intro = ?, page_url = ?, category_key = ?, category_caption = ?, last_seen = ? "
                       "WHERE id = ?"));
    QSqlQuery &seen = m_file.statement(QStringLiteral("UPDATE entries SET last_seen = ? WHERE id = ?"));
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

    for (int i = 0; i < rows.size() && m_file.isOpen(); ++i) {
        const ResultItem &row = rows.at(i);
        if (row.site.isEmpty() || row.fileId.isEmpty())
            continue;
        const QStringList fields = {sqlText(row.name),    sqlText(row.category), sqlText(row.size),
                                    sqlText(row.runEnv),  sqlText(row.updated),  sqlText(row.intro),
                                    sqlText(row.pageUrl), sqlText(categoryKey),  sqlText(caption)};
        if (!m_file.execute(find, {row.site, row.fileId}))
            break;
        if (!find.next()) {
            QVariantList values{row.site, row.fileId};
            for (const QString &field : fields)
                values << field;
            values << now << now;
            if (!m_file.execute(insert, values))
                break;
            changes.push_back({TextKey(fields[4], insert.lastInsertId().toLongLong()), true, fields[0], fields[5]});
            result.isNew[i] = true;
            continue;
        }
        const qint64 id = find.value(0).toLongLong();
        QStringList stored;
        for (int f = 1; f <= fields.size(); ++f)
            stored << find.value(f).toString();
        find.finish();
        if (stored == fields) {
            m_file.execute(seen, {now, id});
            continue;
        }
        QVariantList values;
        for (const QString &field : fields)
            values << field;
        values << now << id;
        if (!m_file.execute(update, values))
            break;
        // Name, introduction and date make the full-text rows.
        if (stored[0] != fields[0] || stored[5] != fields[5] || stored[4] != fields[4]) {
            changes.push_back({TextKey(stored[4], id), false, stored[0], stored[5]});
            changes.push_back({TextKey(fields[4], id), true, fields[0], fields[5]});
        }
    }
    // A row's old text goes before its new one under the same id.
    std::stable_sort(changes.begin(), changes.end(), [](const TextChange &a, const TextChange &b) {
        return a.key < b.key || (a.key == b.key && !a.add && b.add);
    });
    for (const TextChange &c : changes) {
        if (!m_file.isOpen())
            break;
        WriteEntryText(m_file, c.key, c.name, c.intro, c.add);
    }
    if (!m_file.isOpen()) {
        m_file.rollback();
        result.isNew.fill(false);
        return result;
    }
    if (!m_file.commit()) {
        result.isNew.fill(false);
        return result;
    }
    result.stored = true;
    return result;
}

bool IndexWriting::setLastCrawl(const QDateTime &time)
{
    if (!m_file.readyToWrite())
        return false;
    QSqlQuery query = m_file.prepare(QStringLiteral("INSERT INTO settings (name, value) VALUES ('last_crawl', ?) "
                                                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
    return m_file.execute(query, {sqlTime(time)});
}
