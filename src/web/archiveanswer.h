#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

// What the program trusts of a server's answer to an archive request, and
// only after a check: the length against itself, a partial answer against
// the range asked for and the file it continues, the validator that names
// the file, the content type of what should be an archive.

// The header lines of one answer that these checks read, fed in order from
// every answer to a request; a status line starts a new answer. Header
// names are matched in any case.
struct AnswerHeaders
{
    void take(const QByteArray &line);

    // The last Content-Length value as sent, and whether there was one.
    QByteArray contentLength;
    bool hasLength = false;
    // Two Content-Length values that differ, in a list or repeated.
    bool lengthsDiffer = false;
    // A Transfer-Encoding, whatever it names.
    bool transferEncoded = false;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray date;
    QByteArray contentRange;
    QByteArray contentType;
    // Lower case.
    QByteArray contentEncoding;

    // The length as a number; -1 when there is none or it is no number.
    qint64 length() const;
    // The body is sent in an encoding of its own, which libcurl decodes.
    bool isEncoded() const;
    // The body is served as an HTML page.
    bool isHtml() const;
};

// What the answer that began the file says of the whole file: its length
// and the strong validator that names it, which a continuation needs.
struct ArchiveIdentity
{
    // The whole length; -1 when the answer named none, or named the length
    // of an encoded body (not the file's).
    qint64 total = -1;
    // The strong validator sent in If-Range; empty when there is none: an
    // ETag that is not weak, or else a Last-Modified a minute or more
    // before the answer's Date (HTTP's rule for a date that can be strong).
    QByteArray validator;
    // The validator, or the weak one in its place, is an ETag.
    bool validatorIsEtag = false;

    static ArchiveIdentity of(const AnswerHeaders &headers);

    // Whether a try after `received` bytes may ask for the rest only.
    bool canContinueAfter(qint64 received) const { return received > 0 && !validator.isEmpty() && total > received; }
    // Whether a partial answer is exactly the rest of this file from byte
    // `first`: the same validator, not encoded, a Content-Range of `first`
    // through the end and this total, and a length, if any, to match.
    bool isRestFrom(const AnswerHeaders &headers, qint64 first) const;
};

enum class AnswerVerdict {
    Whole,     // a whole body: the file starts (over) with it
    Rest,      // exactly the rest asked for: the body continues the file
    Failed,    // an error status (400 and above) that a later try meets again
    Passing,   // an error status that may pass: 429, 500, 502, 503, 504
    Unasked,   // a partial answer to a request for the whole file
    Mismatch,  // not the rest of the same file (a 416 too): start over
    Redirect,  // a redirect with no usable address (libcurl follows the others)
    Ambiguous, // an ambiguous length: two that differ, one beside a
               // Transfer-Encoding, one that is no number
};

// The verdict on the final answer, of HTTP status `status`, to a request
// for the file from byte `resumeFrom` (0: the whole file) of `identity`.
AnswerVerdict judgeAnswer(long status, const AnswerHeaders &headers, qint64 resumeFrom,
                          const ArchiveIdentity &identity);

// How the body of an answer served as HTML begins: blanks so far, markup
// ("<" first: a page in place of the archive) or anything else.
enum class BodyStart { Blank, Markup, Other };
BodyStart bodyStart(const char *data, size_t size);
