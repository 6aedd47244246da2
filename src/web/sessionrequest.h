#pragma once

#include <QString>

#include <curl/curl.h>

// What the session drives: a request's easy handle, and where to tell its
// end. The session holds a request from WebSession's add() until libcurl is
// through with it, remove() takes it out, or the session itself ends.
class SessionRequest
{
public:
    virtual CURL *easyHandle() const = 0;
    // libcurl is through with the request, which is out of the session by
    // then; `libraryError` says how when the library failed under it.
    // Called from the event loop, never from inside libcurl.
    virtual void sessionEnded(CURLcode code, const QString &libraryError) = 0;

    // Whether the session holds the request; only the session sets it.
    bool inSession = false;

protected:
    ~SessionRequest() = default;
};
