#include "store/indexschema.h"
#include "store/indexterms.h"
#include "store/sqlitefile.h"

#include <QPair>

#include <algorithm>
#include <vector>

namespace {

// The step that brought in the pairs' table fills it from the records.
bool fillFullText(int step, SqliteFile &file)
{
    if (step != 2)
        return true;
    QSqlQuery entries = file.prepare(QStringLiteral("SELECT id, updated, name, intro FROM entries"));
    if (!file.execute(entries))
        return false;
    struct Text
    {
        qint64 key;
        QString name;
        QString intro;
    };
    std::vector<Text> texts;
    while (entries.next()) {
        texts.push_back({TextKey(entries.value(1).toString(), entries.value(0).toLongLong()),
                         entries.value(2).toString(), entries.value(3).toString()});
    }
    entries.finish();
    // In the order of their ids, which FTS5 writes quickest.
    std::sort(texts.begin(), texts.end(), [](const Text &a, const Text &b) { return a.key < b.key; });
    for (const Text &text : texts) {
        if (!WriteEntryText(file, text.key, text.name, text.intro, true))
            return false;
    }
    QSqlQuery files = file.prepare(QStringLiteral("SELECT id, path FROM archive_files ORDER BY id"));
    if (!file.execute(files))
        return false;
    QVector<QPair<qint64, QString>> paths;
    while (files.next())
        paths.append({files.value(0).toLongLong(), files.value(1).toString()});
    files.finish();
    for (const auto &path : paths) {
        if (!WriteInsideText(file, path.first, path.second, true))
            return false;
    }
    QSqlQuery optimize = file.prepare(QStringLiteral("INSERT INTO bigrams (bigrams) VALUES ('optimize')"));
    return file.execute(optimize);
}

} // namespace

const SqliteSchema &IndexSchema()
{
    static const SqliteSchema schema{
        QStringLiteral("index"),
        {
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
                // Terms of single characters and pairs made by the program,
                // so the tokenizer only splits at spaces; which columns hold
                // a term is all a query needs.
                QStringLiteral("CREATE VIRTUAL TABLE shortwords USING fts5(name, intro, content='', "
                               "tokenize='ascii', detail=column, columnsize=0)"),
            },
            // What the downloaded archives hold: one record per entry, its
            // files in the archive's order, and both full-text indexes over
            // their paths, each full-text row's id the file's.
            {
                QStringLiteral("CREATE TABLE archives (id INTEGER PRIMARY KEY, site TEXT NOT NULL, "
                               "file_id TEXT NOT NULL, path TEXT NOT NULL, checked INTEGER NOT NULL, "
                               "stored TEXT NOT NULL, UNIQUE (site, file_id))"),
                QStringLiteral("CREATE INDEX archives_path ON archives (path)"),
                QStringLiteral("CREATE TABLE archive_files (id INTEGER PRIMARY KEY, archive INTEGER NOT NULL, "
                               "path TEXT NOT NULL, size INTEGER NOT NULL)"),
                QStringLiteral("CREATE INDEX archive_files_archive ON archive_files (archive)"),
                QStringLiteral("CREATE VIRTUAL TABLE inside_trigrams USING fts5(path, content='', "
                               "tokenize='trigram', columnsize=0)"),
                QStringLiteral("CREATE VIRTUAL TABLE inside_shortwords USING fts5(path, content='', "
                               "tokenize='ascii', detail=column, columnsize=0)"),
            },
            // One full-text index in place of the two, for the entries and
            // for the files inside their archives: the pairs of characters
            // of indexterms.h, their positions kept for phrases. Its rows
            // are made from the records (see fillFullText). The longer
            // introduction comes first: FTS5 marks every term's positions
            // in a later column, which costs bytes. The index of first
            // characters answers a one-character word without merging the
            // lists of every pair it begins.
            {
                QStringLiteral("DROP TABLE trigrams"),
                QStringLiteral("DROP TABLE shortwords"),
                QStringLiteral("DROP TABLE inside_trigrams"),
                QStringLiteral("DROP TABLE inside_shortwords"),
                QStringLiteral("CREATE VIRTUAL TABLE bigrams USING fts5(intro, name, content='', "
                               "tokenize='ascii', prefix='1', columnsize=0)"),
                QStringLiteral("CREATE VIRTUAL TABLE inside_bigrams USING fts5(path, content='', "
                               "tokenize='ascii', columnsize=0)"),
            },
        },
        QString(),
        false,
        {
            // A write is one short append to the log; a power cut may lose
            // the last pages, never the file.
            QStringLiteral("PRAGMA synchronous=NORMAL"),
            // A search reads a few thousand rows spread over the file; the
            // cache keeps them for the next one.
            QStringLiteral("PRAGMA cache_size=-16000"),
            QStringLiteral("PRAGMA temp_store=MEMORY"),
        },
        fillFullText,
        true,
    };
    return schema;
}
