#include "store/indexschema.h"
#include "store/sqlitefile.h"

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
                // Terms made here (see ShortTerms), so the tokenizer only
                // splits at spaces; which columns hold a term is all a query
                // needs.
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
    };
    return schema;
}
