/*
 * Table-driven tests of the archive answer logic. The verdict rows give judgeAnswer a status,
 * header lines and a resume offset, all judged against one file of 2000 bytes with ETag "v1". The
 * identity rows check which total and validator ArchiveIdentity::of takes from a set of headers.
 */
#include "web/archiveanswer.h"

#include <QtTest>

// Lets the verdict enum travel through the test table's columns and QFETCH.
Q_DECLARE_METATYPE(AnswerVerdict)

namespace {

AnswerHeaders headersOf(const QList<QByteArray> &lines)
{
    AnswerHeaders headers;
    // Each line gets its CRLF back, so take() sees it as one whole header line.
    for (const QByteArray &line : lines)
        headers.take(line + "\r\n");
    return headers;
}

} // namespace

class ArchiveAnswerTest : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void identity_data();
    void identity();
};

void ArchiveAnswerTest::verdict_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<qint64>("resumeFrom"); // of a file of 2000 bytes named by ETag "v1"
    QTest::addColumn<AnswerVerdict>("verdict");

    // The range names bytes 1000 to 1999 of 2000, exactly the rest that a resume from 1000 needs.
    const QByteArray etag = "ETag: \"v1\"";
    const QByteArray rest = "Content-Range: bytes 1000-1999/2000";
    // Equal repeated lengths count as one; differing ones, or a signed one, leave the length
    // ambiguous.
    QTest::newRow("a list of lengths that agree") << 200 << QList<QByteArray>{"Content-Length: 1000, 1000"} << 0ll
                                                  << AnswerVerdict::Whole;
    QTest::newRow("a list of lengths that differ") << 200 << QList<QByteArray>{"Content-Length: 1000, 900"} << 0ll
                                                   << AnswerVerdict::Ambiguous;
    QTest::newRow("a length with a sign") << 200 << QList<QByteArray>{"content-length: +1000"} << 0ll
                                          << AnswerVerdict::Ambiguous;
    // The 5 comes before a new status line and belongs to an interim answer, so only the final
    // 1000 counts.
    QTest::newRow("an interim answer's length is forgotten")
        << 200 << QList<QByteArray>{"Content-Length: 5", "HTTP/1.1 200 OK", "Content-Length: 1000"} << 0ll
        << AnswerVerdict::Whole;
    QTest::newRow("the rest, its length named")
        << 206 << QList<QByteArray>{etag, rest, "Content-Length: 1000"} << 1000ll << AnswerVerdict::Rest;
    QTest::newRow("the rest, no length named") << 206 << QList<QByteArray>{etag, rest} << 1000ll
                                               << AnswerVerdict::Rest;
    // The range holds 1999 - 1000 + 1 = 1000 bytes, so a Content-Length of 999 disagrees with it.
    QTest::newRow("the rest with a length of its own")
        << 206 << QList<QByteArray>{etag, rest, "Content-Length: 999"} << 1000ll << AnswerVerdict::Mismatch;
    // 1000-1998 is 999 bytes and stops before the file's last byte, 1999.
    QTest::newRow("a range that stops short of the end")
        << 206 << QList<QByteArray>{etag, "Content-Range: bytes 1000-1998/2000"} << 1000ll << AnswerVerdict::Mismatch;
    QTest::newRow("a range from another byte") << 206 << QList<QByteArray>{etag, rest} << 999ll
                                               << AnswerVerdict::Mismatch;
    // An unknown total, an encoded body or a missing ETag each keep the rest from being tied to
    // the known file.
    QTest::newRow("a range of an unknown total")
        << 206 << QList<QByteArray>{etag, "Content-Range: bytes 1000-1999/*"} << 1000ll << AnswerVerdict::Mismatch;
    QTest::newRow("an encoded rest") << 206 << QList<QByteArray>{etag, rest, "Content-Encoding: gzip"} << 1000ll
                                     << AnswerVerdict::Mismatch;
    QTest::newRow("a rest with no validator") << 206 << QList<QByteArray>{rest} << 1000ll << AnswerVerdict::Mismatch;
    // 416 fails a whole-file request outright, but it is judged a mismatch for a resume from 1000.
    QTest::newRow("416 to a request for the whole file") << 416 << QList<QByteArray>() << 0ll << AnswerVerdict::Failed;
    QTest::newRow("416 to a continuation") << 416 << QList<QByteArray>() << 1000ll << AnswerVerdict::Mismatch;
    // The test expects 429 to be passing, 501 to fail, and 304 to be judged a redirect.
    QTest::newRow("429 may pass") << 429 << QList<QByteArray>() << 0ll << AnswerVerdict::Passing;
    QTest::newRow("501 does not") << 501 << QList<QByteArray>() << 0ll << AnswerVerdict::Failed;
    QTest::newRow("304") << 304 << QList<QByteArray>() << 0ll << AnswerVerdict::Redirect;
}

void ArchiveAnswerTest::verdict()
{
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(qint64, resumeFrom);
    QFETCH(AnswerVerdict, verdict);
    const ArchiveIdentity file = ArchiveIdentity::of(headersOf({"Content-Length: 2000", "ETag: \"v1\""}));
    QCOMPARE(judgeAnswer(status, headersOf(lines), resumeFrom, file), verdict);
}

void ArchiveAnswerTest::identity_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QByteArray>("validator");

    const QByteArray date = "Date: Sun, 13 Dec 2026 06:00:00 GMT";
    QTest::newRow("a strong ETag") << QList<QByteArray>{"Content-Length: 2000", "ETag: \"v1\""} << 2000ll
                                   << QByteArray("\"v1\"");
    // With a weak ETag present, no validator is taken, not even from a Last-Modified an hour
    // before the Date.
    QTest::newRow("a weak ETag before an old Last-Modified")
        << QList<QByteArray>{"ETag: W/\"v1\"", "Last-Modified: Sun, 13 Dec 2026 05:00:00 GMT", date} << -1ll
        << QByteArray();
    // A Last-Modified is used only when it is at least a minute older than the Date: 60 s is
    // enough, 59 s is not.
    QTest::newRow("a Last-Modified a minute before the Date")
        << QList<QByteArray>{"Last-Modified: Sun, 13 Dec 2026 05:59:00 GMT", date} << -1ll
        << QByteArray("Sun, 13 Dec 2026 05:59:00 GMT");
    QTest::newRow("a Last-Modified 59 s before the Date")
        << QList<QByteArray>{"Last-Modified: Sun, 13 Dec 2026 05:59:01 GMT", date} << -1ll << QByteArray();
    QTest::newRow("a Last-Modified with no Date")
        << QList<QByteArray>{"Last-Modified: Sun, 13 Dec 2026 05:00:00 GMT"} << -1ll << QByteArray();
    // Content-Encoding, matched in any letter case, makes the total unknown (-1), while the ETag
    // is still used.
    QTest::newRow("the length of an encoded body is not the file's")
        << QList<QByteArray>{"Content-Length: 2000", "Content-Encoding: GZIP", "ETag: \"v1\""} << -1ll
        << QByteArray("\"v1\"");
}

void ArchiveAnswerTest::identity()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(qint64, total);
    QFETCH(QByteArray, validator);
    const ArchiveIdentity file = ArchiveIdentity::of(headersOf(lines));
    QCOMPARE(file.total, total);
    QCOMPARE(file.validator, validator);
}

// Runs without a GUI application; the moc include supplies the Q_OBJECT code for the test class.
QTEST_GUILESS_MAIN(ArchiveAnswerTest)
#include "tst_archiveanswer.moc"
