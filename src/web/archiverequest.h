#pragma once

#include "web/archiveanswer.h"
#include "web/curltransfer.h"

#include <QByteArray>
#include <QString>

#include <functional>

// One try of an archive download on the wire, for the whole file or its
// rest from a byte on. It gathers the headers of the answer being received
// and hands on the rest through its owner's hooks, which run inside libcurl
// and may only record (see CurlTransfer).
class ArchiveRequest : public CurlTransfer
{
public:
    struct Hooks
    {
        // The final answer's headers are through (headers() has them);
        // false ends the request.
        std::function<bool()> headersDone;
        // Body bytes; taking fewer than `size` ends the request.
        std::function<size_t(const char *data, size_t size)> body;
        // Something was recorded that the owner should report.
        std::function<void()> wake;
    };

    ArchiveRequest(WebSession &session, Hooks hooks);

    // Sets the request up for `url`, asking for the archive as it is stored
    // (Accept-Encoding: identity). With `from` above 0 it asks for the bytes
    // from there on, if the file is still the one `validator` names
    // (If-Range; else the server sends it whole). Empty, or why libcurl
    // could not take it.
    QString setUp(const QString &url, const WebLimits &limits, qint64 from, const QByteArray &validator);
    // The byte the request asks from: 0 for the whole file, also when the
    // header a continuation needs could not be made.
    qint64 rangeStart() const { return m_rangeStart; }
    // The headers of the answer being received.
    const AnswerHeaders &headers() const { return m_headers; }

protected:
    bool onHeaderLine(const char *data, size_t size) override;
    bool onFinalHeaders() override { return m_hooks.headersDone(); }
    size_t onBody(const char *data, size_t size) override { return m_hooks.body(data, size); }
    void wake() override { m_hooks.wake(); }

private:
    Hooks m_hooks;
    AnswerHeaders m_headers;
    // What a continuation sends besides the defaults; libcurl keeps
    // pointers to them.
    HeaderList m_extraHeaders;
    QByteArray m_range;
    qint64 m_rangeStart = 0;
};
