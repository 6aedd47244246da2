#include "session/session.h"

#include "jobs/downloadhistory.h"

Session::Session(const Config &config, const WebLimits &limits, const QString &historyPath)
    : m_config(config)
    , m_limits(limits)
    , m_historyPath(historyPath)
    , m_catalog(config)
{
}

Session::~Session() = default;

DownloadHistory *Session::history()
{
    if (!m_history && !m_historyPath.isEmpty())
        m_history = std::make_unique<DownloadHistory>(m_historyPath);
    return m_history.get();
}
