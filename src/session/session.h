#pragma once

#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "model/resultmodel.h"
#include "web/websession.h"

#include <QString>

#include <memory>

class DownloadHistory;

// What the window and tarnwick-cli share, built once per program in main():
// the configuration, the web session (one per program, so connections are
// reused), the site catalog, the result rows and the download history.
class Session
{
public:
    // `historyPath` empty: no history is kept.
    explicit Session(const Config &config, const WebLimits &limits = {}, const QString &historyPath = QString());
    ~Session();

    const Config &config() const { return m_config; }
    const WebLimits &limits() const { return m_limits; }
    WebSession &web() { return m_web; }
    const SiteCatalog &catalog() const { return m_catalog; }
    ResultModel &rows() { return m_rows; }

    // The download history, opened when first asked for; null when none is
    // kept. One that cannot be used says why (isOpen(), error()).
    DownloadHistory *history();

private:
    Config m_config;
    WebLimits m_limits;
    QString m_historyPath;
    WebSession m_web;
    SiteCatalog m_catalog;
    ResultModel m_rows;
    std::unique_ptr<DownloadHistory> m_history;
};
