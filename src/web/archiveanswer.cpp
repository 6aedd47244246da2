/*
 * Turns the header lines of answers into fields and judges the final answer. take() clears the
 * fields at each status line, so only the last answer's headers remain. ArchiveIdentity::of()
 * takes the total and validator from the answer that began the file. judgeAnswer() then checks a
 * later answer against that identity in a fixed order: the status first, then length ambiguity,
 * then the range and validator. bodyStart() looks at the first non-blank byte of a body served as
 * HTML.
 */
#include "web/archiveanswer.h"

#include "web/curltransfer.h"

#include <algorithm>

namespace {

// A whole decimal number of digits only (no sign, no spaces inside); -1
// when it is not one.
qint64 digitsValue(const QByteArray &text)
{
    // At most 18 digits, so toLongLong cannot overflow a qint64.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
    }
    return text.toLongLong();
}

// True when a Content-Range names exactly the bytes from `first` to the end
// of a file of `total` bytes: "bytes first-(total-1)/total".
bool rangeIsRestOf(const QByteArray &contentRange, qint64 first, qint64 total)
{
    if (!contentRange.startsWith("bytes "))
        return false;
    const QByteArray range = contentRange.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    // A dash at 0 means no first byte was named, and the slash must come after the dash.
    if (dash <= 0 || slash <= dash)
        return false;
    // For first 100 and total 1000, only "bytes 100-999/1000" passes.
    return digitsValue(range.left(dash)) == first && digitsValue(range.mid(dash + 1, slash - dash - 1)) == total - 1
        && digitsValue(range.mid(slash + 1)) == total;
}

// Seconds since the epoch of an HTTP date; -1 when it is none.
qint64 httpDate(const QByteArray &text)
{
    // curl_getdate gives -1 for a date it cannot read, so a bad date counts as none.
    return text.isEmpty() ? -1 : qint64(curl_getdate(text.constData(), nullptr));
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

} // namespace

void AnswerHeaders::take(const QByteArray &line)
{
    // Every answer to the request is fed in turn, and a status line clears what an earlier one
    // left.
    if (line.startsWith("HTTP/")) {
        *this = AnswerHeaders();
        return;
    }
    QByteArray value;
    if (headerValue(line, "Content-Length", value)) {
        // A list ("10, 10") or a repeated header must agree with itself.
        for (const QByteArray &item : value.split(',')) {
            const QByteArray one = item.trimmed();
            // For "10, 10" the length stays 10. For "10, 12" lengthsDiffer is set and the last
            // value, 12, is kept.
            if (hasLength && one != contentLength)
                lengthsDiffer = true;
            contentLength = one;
            hasLength = true;
        }
    } else if (headerValue(line, "Transfer-Encoding", value)) {
        transferEncoded = true;
    } else if (headerValue(line, "ETag", value)) {
        etag = value;
    } else if (headerValue(line, "Last-Modified", value)) {
        lastModified = value;
    } else if (headerValue(line, "Date", value)) {
        date = value;
    } else if (headerValue(line, "Content-Range", value)) {
        contentRange = value;
    } else if (headerValue(line, "Content-Type", value)) {
        contentType = value;
    } else if (headerValue(line, "Content-Encoding", value)) {
        // Lower-cased so that isEncoded() matches "identity" in any case.
        contentEncoding = value.toLower();
    }
}

qint64 AnswerHeaders::length() const
{
    return hasLength ? digitsValue(contentLength) : -1;
}

bool AnswerHeaders::isEncoded() const
{
    return !contentEncoding.isEmpty() && contentEncoding != "identity";
}

bool AnswerHeaders::isHtml() const
{
    // The type and subtype, without parameters.
    const qsizetype semicolon = contentType.indexOf(';');
    // "Text/HTML; charset=utf-8" gives "text/html".
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower() == "text/html";
}

ArchiveIdentity ArchiveIdentity::of(const AnswerHeaders &headers)
{
    ArchiveIdentity identity;
    identity.total = headers.isEncoded() ? -1 : headers.length();
    identity.validatorIsEtag = !headers.etag.isEmpty();
    if (identity.validatorIsEtag) {
        // A weak ETag leaves the validator empty, but validatorIsEtag stays true, so Last-Modified
        // is not used in its place.
        if (!headers.etag.startsWith("W/"))
            identity.validator = headers.etag;
    } else {
        const qint64 modified = httpDate(headers.lastModified);
        const qint64 date = httpDate(headers.date);
        // Last-Modified 12:00:00 with Date 12:01:00 is 60 s earlier and is kept; with Date
        // 12:00:30 the validator stays empty.
        if (modified >= 0 && date >= 0 && modified <= date - 60)
            identity.validator = headers.lastModified;
    }
    return identity;
}

bool ArchiveIdentity::isRestFrom(const AnswerHeaders &headers, qint64 first) const
{
    const QByteArray &named = validatorIsEtag ? headers.etag : headers.lastModified;
    // A missing Content-Length passes. One that is present must be the rest: total 1000 from byte
    // 100 needs 900.
    return named == validator && !headers.isEncoded() && rangeIsRestOf(headers.contentRange, first, total)
        && (!headers.hasLength || headers.length() == total - first);
}

AnswerVerdict judgeAnswer(long status, const AnswerHeaders &headers, qint64 resumeFrom, const ArchiveIdentity &identity)
{
    // Only a request for a range makes a 416 a mismatch; otherwise it is judged like any other
    // error status.
    if (status == 416 && resumeFrom > 0)
        return AnswerVerdict::Mismatch; // the file changed size
    if (status >= 400)
        return isPassingStatus(status) ? AnswerVerdict::Passing : AnswerVerdict::Failed;
    if (status / 100 == 3)
        return AnswerVerdict::Redirect;
    // Checked before the 206 split, so that a whole body with an unreliable length is refused too.
    if (headers.lengthsDiffer || (headers.hasLength && (headers.transferEncoded || headers.length() < 0)))
        return AnswerVerdict::Ambiguous;
    if (status != 206)
        return AnswerVerdict::Whole;
    // A 206 to a request from byte 0 is a range the request never asked for.
    if (resumeFrom == 0)
        return AnswerVerdict::Unasked;
    return identity.isRestFrom(headers, resumeFrom) ? AnswerVerdict::Rest : AnswerVerdict::Mismatch;
}

BodyStart bodyStart(const char *data, size_t size)
{
    const char *end = data + size;
    // " \r\n<html" gives Markup; a body of blanks only gives Blank.
    const char *first = std::find_if_not(data, end, isBlankByte);
    if (first == end)
        return BodyStart::Blank;
    return *first == '<' ? BodyStart::Markup : BodyStart::Other;
}
