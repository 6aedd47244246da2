#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

class QNetworkAccessManager;

// A page that could not be read: refused, unresolvable, timed out, a
// malformed URL, or a body in a character set nobody knows.
class FetchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole web page. Each call waits in a nested event loop, so the
// window stays live and other handlers (even other fetches) run meanwhile.
class PageFetcher
{
public:
    static constexpr int DefaultTimeoutMs = 30000;

    // `timeoutMs` is how long a request may go without any progress.
    explicit PageFetcher(QNetworkAccessManager &nam, int timeoutMs = DefaultTimeoutMs);

    // The body decoded with `charset`; the empty text for an empty body.
    // An HTTP error status is not a failure: its body comes back as text.
    QString GetPageText(const QString &url, const QString &charset) const;

    // The raw body, with the same waiting and failure rules.
    QByteArray GetPageBytes(const QString &url) const;

    // Decodes the whole buffer. "gb2312" is read as code page 936 (GBK), as
    // the sites' pages use characters beyond strict GB2312.
    static QString BytesToText(const QByteArray &bytes, const QString &charset);

    int timeoutMs() const { return m_timeoutMs; }

private:
    QNetworkAccessManager &m_nam;
    int m_timeoutMs;
};
