#pragma once

#include <QNetworkAccessManager>
#include <memory>

class QNetworkReply;

// Deletes a reply through the event loop, as Qt asks for objects that may
// still have queued signals.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const;
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// A network access manager set up the way every request of the program wants
// it: the system's proxy settings (loopback excepted), no cache, redirects
// followed unless they lower the security of the connection.
std::unique_ptr<QNetworkAccessManager> makeNetworkAccess();

// True when the reply ended with an HTTP status of its own (4xx, 5xx) rather
// than a transport failure; such a reply still carries a whole body.
bool endedWithHttpStatus(const QNetworkReply &reply);
