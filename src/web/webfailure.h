#pragma once

#include <QMetaType>

// What kind of failure ended a page request or a file transfer, so that a
// window can name it in its own words; the result's English error text
// carries the detail (libcurl's text, the address, the file).
enum class WebFailure {
    None,           // it did not fail
    BadAddress,     // not an http or https address, or one the HTTP library refuses
    NoSession,      // the web session cannot be used from this thread
    Library,        // the HTTP library failed to make or run the request
    HostNotFound,   // the host name did not resolve
    ConnectFailed,  // no connection: refused, unreachable, or its TLS set-up failed
    TimedOut,       // no connection, no byte, or no complete answer within its time
    HttpStatus,     // an error status (400 and above); the result's status holds it
    BadAnswer,      // an answer the program cannot use: a partial answer nobody asked
                    // for, an ambiguous length, a body that fails to decode
    NotArchive,     // a page or a redirect in place of the archive asked for
    TooLarge,       // a page past the size limit
    ConnectionLost, // the connection broke off while the answer came
    EmptyBody,      // the answer had no body at all
    Incomplete,     // the body's bytes disagree with the length it announced
    WriteFailed,    // the file could not be made, written or given its name
    OutOfMemory,
    Stopped, // a stop request ended it
};
Q_DECLARE_METATYPE(WebFailure)
