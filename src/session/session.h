#pragma once

#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "model/resultmodel.h"
#include "store/busyrule.h"
#include "web/websession.h"

#include <QString>

#include <memory>

class DownloadHistory;
class EntryIndex;
class IndexWriter;

// What the window and tarnwick-cli share, built once per program in main():
// the configuration, the web session (one per program, so connections are
// reused), the site catalog, the result rows, the download history and the
// index of listed entries.
class Session
{
public:
    // `historyPath` empty: no history is kept; `indexPath` empty: no index.
    // A read of either on the calling thread waits at most `readWaitMs` for
    // another program's lock (the window's thread: BusyRule::WindowWaitMs).
    explicit Session(const Config &config, const WebLimits &limits = {}, const QString &historyPath = QString(),
                     const QString &indexPath = QString(), int readWaitMs = BusyRule::WorkerWaitMs);
    ~Session();

    const Config &config() const { return m_config; }
    const WebLimits &limits() const { return m_limits; }
    WebSession &web() { return m_web; }
    const SiteCatalog &catalog() const { return m_catalog; }
    ResultModel &rows() { return m_rows; }

    // The download history, opened when first asked for; null when none is
    // kept. One that cannot be used says why (isOpen(), error()).
    DownloadHistory *history();
    // Whether the history was opened, without opening it.
    DownloadHistory *openedHistory() { return m_history.get(); }

    // The index for searching, opened on the calling thread when first asked
    // for; null when none is kept. One that cannot be used says why.
    EntryIndex *index();
    // What listings hand their pages to, started when first asked for; null
    // when no index is kept.
    IndexWriter *indexWriter();
    // Whether a writer was started, without starting one.
    IndexWriter *runningIndexWriter() { return m_indexWriter.get(); }

private:
    Config m_config;
    WebLimits m_limits;
    QString m_historyPath;
    QString m_indexPath;
    int m_readWaitMs;
    WebSession m_web;
    SiteCatalog m_catalog;
    ResultModel m_rows;
    std::unique_ptr<DownloadHistory> m_history;
    std::unique_ptr<EntryIndex> m_index;
    std::unique_ptr<IndexWriter> m_indexWriter;
};
