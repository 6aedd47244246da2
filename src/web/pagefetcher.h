#pragma once

#include "web/websession.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A page that could not be read: refused, unresolvable, timed out, too
// large, a body that would not decode, a malformed URL, or a character set
// nobody knows.
class FetchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole web page with the rules of PageRequest. Each call waits in
// an event loop of its own, so the window stays live and other handlers
// (even other fetches) run meanwhile.
class PageFetcher
{
public:
    // `session` must outlive the fetcher.
    explicit PageFetcher(WebSession &session, const WebLimits &limits = {});

    // The body decoded with `charset`; the empty text for an empty body.
    // An HTTP error status is not a failure: its body comes back as text.
    QString GetPageText(const QString &url, const QString &charset) const;

    // The raw body, with the same waiting and failure rules.
    QByteArray GetPageBytes(const QString &url) const;

    // Decodes the whole buffer. "gb2312" is read as code page 936 (GBK), as
    // the sites' pages use characters beyond strict GB2312.
    static QString BytesToText(const QByteArray &bytes, const QString &charset);

    WebSession &session() const { return m_session; }
    const WebLimits &limits() const { return m_limits; }

private:
    WebSession &m_session;
    WebLimits m_limits;
};
