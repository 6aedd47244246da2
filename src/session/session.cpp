/*
 * Holds the state the program shares and creates the history, the index and the index writer
 * lazily, each at most once, on first request. An empty path leaves the matching pointer null on
 * every call.
 */
#include "session/session.h"

#include "store/downloadhistory.h"
#include "store/entryindex.h"
#include "store/indexwriter.h"

Session::Session(const Config &config, const WebLimits &limits, const QString &historyPath,
                 const QString &indexPath, int readWaitMs)
    : m_config(config)
    , m_limits(limits)
    , m_historyPath(historyPath)
    , m_indexPath(indexPath)
    , m_readWaitMs(readWaitMs)
    , m_catalog(config)
{
}

Session::~Session() = default;

DownloadHistory *Session::history()
{
    if (!m_history && !m_historyPath.isEmpty())
        m_history = std::make_unique<DownloadHistory>(m_historyPath, BusyRule::WorkerWaitMs, m_readWaitMs);
    return m_history.get();
}

EntryIndex *Session::index()
{
    if (!m_index && !m_indexPath.isEmpty())
        m_index = std::make_unique<EntryIndex>(m_indexPath, m_readWaitMs);
    return m_index.get();
}

IndexWriter *Session::indexWriter()
{
    // The index and the writer share m_indexPath, so either both can be created or neither can.
    if (!m_indexWriter && !m_indexPath.isEmpty())
        m_indexWriter = std::make_unique<IndexWriter>(m_indexPath);
    return m_indexWriter.get();
}
