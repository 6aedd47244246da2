/*
 * Tests FileTransfer against scripted servers and checks what each download leaves on disk. A
 * RawServer answers each request through a script that gets the request's index and head, and a
 * TestServer serves canned responses. The Run helper records every state, retry and result of one
 * transfer. init() gives each test a fresh temporary folder, so the folder checks see only what
 * that test's transfer left there. Some tests swap ArchiveFile hooks for sync calls or unnamed
 * files and restore them with scope guards. The last test runs the command-line program as a child
 * process and signals it.
 */
#include "rawserver.h"
#include "testserver.h"
#include "jobs/statustexts.h"
#include "web/archivefile.h"
#include "web/filetransfer.h"
#include "web/websession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

using Answer = RawServer::Answer;
using State = FileTransfer::State;
using End = RawServer::Answer::End;

// Takes the first from + n generated bytes and drops the first from, so bytes(1000, 1000) equals
// bytes(2000).mid(1000), the second half of a 2000-byte file. That lets a partial answer be
// checked against whole.mid(1000).
QByteArray bytes(int n, int from = 0)
{
    return TestResponse::generatedBytes(from + n).mid(from);
}

// One transfer run to its end, with everything it reported.
struct Run
{
    // Every state in the order stateChanged emitted it, compared whole against the expected list.
    QList<State> states;
    // The attempt number carried by each retrying signal.
    QList<int> retries;
    // Stays default-constructed if finished never came within the wait.
    TransferResult result;
    qint64 elapsedMs = 0;

    // Runs to the end inside the constructor. The whileRunning callback runs after start(), so it
    // can spin the event loop and act on the running transfer.
    Run(FileTransfer &transfer, const QString &url, const QString &path,
        const std::function<void()> &whileRunning = {})
    {
        // Connected before start() so the first Started state is not missed.
        QObject::connect(&transfer, &FileTransfer::stateChanged, [this](State s) { states << s; });
        QObject::connect(&transfer, &FileTransfer::retrying, [this](int a) { retries << a; });
        // Created before start() so that a finished emitted during start() itself is still
        // recorded.
        QSignalSpy finished(&transfer, &FileTransfer::finished);
        QElapsedTimer clock;
        clock.start();
        transfer.start(url, path);
        if (whileRunning)
            whileRunning();
        // wait() only sees emissions after it is called, so an early finish is taken from the spy
        // first. On a 20 s timeout the constructor returns with a default result and zero elapsed
        // time, and the test's comparisons then fail.
        if (finished.isEmpty() && !finished.wait(20000))
            return;
        elapsedMs = clock.elapsed();
        // The first finished emission's only argument, unpacked from its QVariant, which is why
        // TransferResult is declared as a metatype.
        result = finished.first().first().value<TransferResult>();
    }
};

} // namespace

// Lets QVariant, QSignalSpy and QFETCH carry these types; initTestCase also registers
// TransferResult at run time.
Q_DECLARE_METATYPE(TransferResult)
Q_DECLARE_METATYPE(RawServer::Answer)

class FileTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<TransferResult>(); }
    void init();
    void serverBehaviours_data();
    void serverBehaviours();
    void headerDeadline_data();
    void headerDeadline();
    void refusedTransfersLeaveNothing_data();
    void refusedTransfersLeaveNothing();
    void triesAgainstABusyServer_data();
    void triesAgainstABusyServer();
    void rateLimit();
    void syncedBeforeTheEnd_data();
    void syncedBeforeTheEnd();
    void cancelWhileNaming();
    void twoTransfersIntoOneFolder();
    void linksAndFilesInTheFolderAreLeftAlone();
    void nameAtTheFileSystemLimit();
    void stopWithASilentServer_data();
    void stopWithASilentServer();
    void signalsEndTheCliTransfer_data();
    void signalsEndTheCliTransfer();

private:
    // The names in the folder.
    QStringList folder() const
    {
        // Hidden and system entries are listed too, so dot files and dangling links count. Any
        // leftover temporary file makes an expected empty list fail.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QString target() const { return m_dir->filePath("a.rar"); }

    // One session shared by every test; only the folder is renewed per test.
    WebSession m_web;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void FileTransferTest::init()
{
    // Replacing the pointer deletes the previous test's folder and all it held.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void FileTransferTest::serverBehaviours_data()
{
    // Each script gets the request's index from zero and its raw head, and returns the whole
    // answer with how the connection ends.
    QTest::addColumn<RawServer::Script>("script");
    QTest::addColumn<QByteArray>("saved"); // null: nothing may be saved
    QTest::addColumn<QList<State>>("states");
    // How many requests the server must have seen, counting every retry and range request.
    QTest::addColumn<int>("requests");
    // Lines that must appear in the second request's head, for the rows that continue a download.
    QTest::addColumn<QList<QByteArray>>("secondRequestHolds");

    // The full path of states. Rows that end with nothing saved can still go through it, so the
    // saved column alone decides the outcome.
    const QList<State> done{State::Started,   State::Ready,     State::ResponseStarted,
                            State::Receiving, State::DataEnded, State::Finished};
    // The path of an answer that is turned down before any body is taken.
    const QList<State> refused{State::Started, State::Ready, State::NoAnswer, State::Finished};
    const QByteArray whole = bytes(2000);

    // With no length, a reset cannot be told from the end, so the body is never taken as whole.
    // The tries run out after three requests.
    QTest::newRow("reset without length") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Connection: close"}) + bytes(1000), End::Reset};
    }) << QByteArray() << done << 3 << QList<QByteArray>();

    // One chunk of 0x3e8, which is 1000 bytes, and then a close without the zero-size last chunk,
    // so the body is incomplete.
    QTest::newRow("chunked body cut short") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Transfer-Encoding: chunked"}) + "3e8\r\n" + bytes(1000) + "\r\n",
                      End::Close};
    }) << QByteArray() << done << 3 << QList<QByteArray>();

    // A 206 answer to a request that asked for no range is refused without a retry.
    QTest::newRow("a 206 nobody asked for") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(206, {"Content-Length: 1000", "Content-Range: bytes 1000-1999/2000"})
                          + bytes(1000, 1000)};
    }) << QByteArray() << refused << 1 << QList<QByteArray>();

    // The length frames the body, as in HTTP: what comes past it is not the file's.
    QTest::newRow("more bytes than the length") << RawServer::Script([](int, const QByteArray &) {
        // 1500 bytes follow a length of 1000, and only the first 1000 are kept.
        return Answer{RawServer::head(200, {"Content-Length: 1000"}) + bytes(1500)};
    }) << bytes(1000) << done << 1 << QList<QByteArray>();
    // Two differing lengths leave the body's size unknown, so the answer is refused.
    QTest::newRow("two lengths") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Length: 1000", "Content-Length: 900"}) + bytes(1000)};
    }) << QByteArray() << refused << 1 << QList<QByteArray>();
    // Both framings at once are refused rather than either being chosen.
    QTest::newRow("a length beside chunks") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Length: 1000", "Transfer-Encoding: chunked"}) + "3e8\r\n"
                      + bytes(1000) + "\r\n0\r\n\r\n"};
    }) << QByteArray() << refused << 1 << QList<QByteArray>();
    // The trailer after the last chunk carries a length of 5, which must not cut or change the
    // 1000-byte body.
    QTest::newRow("trailers change nothing") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Transfer-Encoding: chunked"}) + "3e8\r\n" + bytes(1000)
                      + "\r\n0\r\nContent-Length: 5\r\nETag: \"x\"\r\n\r\n"};
    }) << bytes(1000) << done << 1 << QList<QByteArray>();
    QTest::newRow("deflate is decoded") << RawServer::Script([](int, const QByteArray &) {
        // qCompress puts a 4-byte size before its zlib data; dropping it leaves the plain zlib
        // stream that the deflate encoding uses.
        const QByteArray packed = qCompress(bytes(1000)).mid(4); // a zlib stream
        return Answer{RawServer::head(200, {"Content-Encoding: deflate",
                                            "Content-Length: " + QByteArray::number(packed.size())})
                      + packed};
    }) << bytes(1000) << done << 1 << QList<QByteArray>();
    // The states run to Finished, yet nothing is saved because the body cannot be decoded.
    QTest::newRow("an encoding nobody knows") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Encoding: xpress", "Content-Length: 1000"}) + bytes(1000)};
    }) << QByteArray() << done << 1 << QList<QByteArray>();
    // A 302 with no Location has nowhere to go, and its HTML body must not be saved as the
    // archive.
    QTest::newRow("a redirect with no address") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(302, {"Content-Type: text/html", "Content-Length: 15"}) + "<html>gone</h1>"};
    }) << QByteArray() << refused << 1 << QList<QByteArray>();
    // A body that starts with whitespace and then an HTML tag is taken as a page, not a file, and
    // nothing is saved although the status is 200.
    QTest::newRow("an HTML page in place of the archive") << RawServer::Script([](int, const QByteArray &) {
        const QByteArray page = " \r\n<html>\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda</html>";
        return Answer{RawServer::head(200, {"Content-Type: text/html; charset=gb2312",
                                            "Content-Length: " + QByteArray::number(page.size())})
                      + page};
    }) << QByteArray() << done << 1 << QList<QByteArray>();
    // The content type alone does not reject a body whose bytes are not HTML.
    QTest::newRow("an archive served as text/html") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Type: text/html", "Content-Length: 1000"}) + bytes(1000)};
    }) << bytes(1000) << done << 1 << QList<QByteArray>();

    // The 503 is retried, and the second request gets the whole file: two requests.
    QTest::newRow("503, then the file") << RawServer::Script([whole](int i, const QByteArray &) {
        if (i == 0)
            return Answer{RawServer::head(503, {"Content-Length: 4"}) + "busy"};
        return Answer{RawServer::head(200, {"Content-Length: 2000"}) + whole};
    }) << whole << done << 2 << QList<QByteArray>();

    // A 404 ends the transfer at the first answer, with no retry.
    QTest::newRow("404 is not tried again") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(404, {"Content-Length: 4"}) + "gone"};
    }) << QByteArray() << refused << 1 << QList<QByteArray>();

    // Half the file, then a reset; the second try asks for the rest only.
    const auto resumable = [whole](bool honoursRange) {
        return RawServer::Script([whole, honoursRange](int i, const QByteArray &) {
            const QByteArray validator = "ETag: \"v1\"";
            if (i == 0)
                return Answer{RawServer::head(200, {"Content-Length: 2000", validator}) + whole.left(1000), End::Reset};
            if (!honoursRange)
                return Answer{RawServer::head(200, {"Content-Length: 2000", validator}) + whole};
            return Answer{RawServer::head(206, {"Content-Length: 1000", validator,
                                                "Content-Range: bytes 1000-1999/2000"})
                          + whole.mid(1000)};
        });
    };
    // The second request asks from byte 1000 and ties the range to the strong ETag through
    // If-Range.
    QTest::newRow("reset half-way, continued with a range")
        << resumable(true) << whole << done << 2 << QList<QByteArray>{"Range: bytes=1000-", "If-Range: \"v1\""};
    // A first answer of 2000 bytes with `validator`, broken off after 1000;
    // then `rest` for a request with a range, and the whole file otherwise.
    const auto continued = [whole](const QList<QByteArray> &validator, const Answer &rest) {
        return RawServer::Script([=](int i, const QByteArray &head) {
            if (i == 0)
                return Answer{RawServer::head(200, QList<QByteArray>{"Content-Length: 2000"} + validator)
                                  + whole.left(1000),
                              End::Reset};
            // Any request naming a range gets the row's answer; a plain request gets the whole
            // 2000 bytes again.
            if (head.contains("Range:"))
                return rest;
            return Answer{RawServer::head(200, QList<QByteArray>{"Content-Length: 2000"} + validator) + whole};
        });
    };
    // Sent beside Last-Modified, so the validator's age is measured against the answer's own time.
    const QByteArray date = "Date: Sun, 13 Dec 2026 06:00:00 GMT";
    const Answer restOfIt{RawServer::head(206, {"Content-Length: 1000", "ETag: \"v1\"",
                                                "Last-Modified: Sun, 13 Dec 2026 05:58:00 GMT",
                                                "Content-Range: bytes 1000-1999/2000"})
                          + whole.mid(1000)};
    // A weak ETag cannot guard a range, so the second request asks for everything and no range
    // lines are expected.
    QTest::newRow("a weak ETag is not continued")
        << continued({"ETag: W/\"v1\""}, restOfIt) << whole << done << 2 << QList<QByteArray>();
    // A Last-Modified equal to the answer's time may still change within that second, so it is not
    // used to continue.
    QTest::newRow("a Last-Modified as new as the answer is not continued")
        << continued({"Last-Modified: Sun, 13 Dec 2026 06:00:00 GMT", date}, restOfIt) << whole << done << 2
        << QList<QByteArray>();
    // Old enough to be used: If-Range carries the Last-Modified value itself.
    QTest::newRow("a Last-Modified two minutes old is continued")
        << continued({"Last-Modified: Sun, 13 Dec 2026 05:58:00 GMT", date}, restOfIt) << whole << done << 2
        << QList<QByteArray>{"Range: bytes=1000-", "If-Range: Sun, 13 Dec 2026 05:58:00 GMT"};
    // The 416 is dropped, and a third, plain request fetches the whole file.
    QTest::newRow("416 starts over")
        << continued({"ETag: \"v1\""}, Answer{RawServer::head(416, {"Content-Length: 0"})}) << whole << done << 3
        << QList<QByteArray>{"Range: bytes=1000-"};
    // A total of 4000 against the first answer's 2000 shows a different file, so the kept half is
    // dropped and a third request starts over.
    QTest::newRow("a range of another total starts over")
        << continued({"ETag: \"v1\""},
                     Answer{RawServer::head(206, {"Content-Length: 1000", "ETag: \"v1\"",
                                                  "Content-Range: bytes 1000-1999/4000"})
                            + whole.mid(1000)})
        << whole << done << 3 << QList<QByteArray>{"Range: bytes=1000-"};
    // Each 206 sends only 100 of the 1000 missing bytes before closing. The file never reaches
    // 2000 bytes, four requests are made in all, and nothing is saved.
    QTest::newRow("a range that ends short is never whole")
        << RawServer::Script([whole](int i, const QByteArray &) {
               if (i == 0)
                   return Answer{RawServer::head(200, {"Content-Length: 2000", "ETag: \"v1\""}) + whole.left(1000),
                                 End::Reset};
               // Always the same partial answer, cut short, and nothing else.
               return Answer{RawServer::head(206, {"ETag: \"v1\"", "Content-Range: bytes 1000-1999/2000"})
                             + whole.mid(1000, 100)};
           })
        << QByteArray() << done << 4 << QList<QByteArray>{"Range: bytes=1000-"};
    // Four bytes past the range's last byte show the answer does not match its Content-Range.
    // Nothing is saved, and there is no further request after the second.
    QTest::newRow("a range with no length that runs past the file")
        << RawServer::Script([whole](int i, const QByteArray &) {
               if (i == 0)
                   return Answer{RawServer::head(200, {"Content-Length: 2000", "ETag: \"v1\""}) + whole.left(1000),
                                 End::Reset};
               return Answer{RawServer::head(206, {"ETag: \"v1\"", "Content-Range: bytes 1000-1999/2000"})
                             + whole.mid(1000) + "more"};
           })
        << QByteArray() << done << 2 << QList<QByteArray>{"Range: bytes=1000-"};
    // The second answer is a full 200, so the kept half is thrown away and the whole file is
    // saved.
    QTest::newRow("reset half-way, the range ignored")
        << resumable(false) << whole << done << 2 << QList<QByteArray>{"Range: bytes=1000-"};
    // The 206 carries ETag v2 and the wrong bytes, so it is not joined to the v1 half. A third,
    // plain request gets the whole file.
    QTest::newRow("a range of another version") << RawServer::Script([whole](int i, const QByteArray &head) {
        if (i == 0)
            return Answer{RawServer::head(200, {"Content-Length: 2000", "ETag: \"v1\""}) + whole.left(1000),
                          End::Reset};
        if (head.contains("Range:"))
            return Answer{RawServer::head(206, {"Content-Length: 1000", "ETag: \"v2\"",
                                                "Content-Range: bytes 1000-1999/2000"})
                          + bytes(1000)};
        return Answer{RawServer::head(200, {"Content-Length: 2000", "ETag: \"v2\""}) + whole};
    }) << whole << done << 3 << QList<QByteArray>{"Range: bytes=1000-"};

    // Half the body, then silence. The short stall limit chosen below breaks each try off, and
    // three tries give three requests.
    QTest::newRow("stall") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Length: 2000"}) + bytes(1000), End::Silent};
    }) << QByteArray() << done << 3 << QList<QByteArray>();

    // A redirect to a non-HTTP scheme is refused and never followed.
    QTest::newRow("redirect to file:") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(302, {"Location: file:///etc/hostname", "Content-Length: 0"})};
    }) << QByteArray() << refused << 1 << QList<QByteArray>();
}

void FileTransferTest::serverBehaviours()
{
    QFETCH(RawServer::Script, script);
    QFETCH(QByteArray, saved);
    QFETCH(QList<State>, states);
    QFETCH(int, requests);
    QFETCH(QList<QByteArray>, secondRequestHolds);

    RawServer server(script);
    // Only the silent server may meet a short stall limit: on a loaded
    // machine a short one would break the other rows off too.
    const int stallMs = QByteArray(QTest::currentDataTag()) == "stall" ? 300 : 5000;
    // The stall limit is passed to quickLimits; this row's 300 ms keeps three stalled tries short.
    FileTransfer transfer(m_web, quickLimits(stallMs));
    const Run run(transfer, server.base() + "/a.rar", target());

    QCOMPARE(run.states, states);
    QCOMPARE(server.requests().size(), requests);
    // Asked on the first request even though a deflate answer is decoded.
    QVERIFY(server.requests().first().contains("Accept-Encoding: identity"));
    for (const QByteArray &line : secondRequestHolds)
        QVERIFY2(server.requests().at(1).contains(line), server.requests().at(1).constData());
    // The transfer is complete exactly when the row expects saved bytes.
    QCOMPARE(run.result.complete, !saved.isNull());
    if (saved.isNull()) {
        // A failed transfer must leave neither the target nor any temporary file behind.
        QCOMPARE(folder(), QStringList());
        return;
    }
    QCOMPARE(run.result.path, target());
    QCOMPARE(folder(), QStringList{"a.rar"});
    QFile file(target());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    // Taken as the bytes came, over every try.
    QCOMPARE(run.result.size, saved.size());
    // Compared as lowercase hex of the saved bytes.
    QCOMPARE(run.result.sha256, QString::fromLatin1(QCryptographicHash::hash(saved, QCryptographicHash::Sha256).toHex()));
}

void FileTransferTest::headerDeadline_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("redirected"); // the first request is sent on to the answer
    // A byte every 100 ms keeps the stall limit away, but the headers never end.
    Answer interim{"HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n", End::Close};
    // The drip is the interim answer itself, so complete 103 answers keep arriving and no final
    // status ever comes.
    interim.drip = interim.bytes;
    interim.dripMs = 100;
    QTest::newRow("interim answers") << interim << false;
    Answer lines{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", End::Close};
    // Header lines come one at a time, and the blank line that would end the head is never sent.
    lines.drip = "X-Wait: 1\r\n";
    lines.dripMs = 100;
    QTest::newRow("a header line at a time") << lines << false;
    // The deadline must also hold for the request that follows a redirect.
    QTest::newRow("a header line at a time after a redirect") << lines << true;
}

void FileTransferTest::headerDeadline()
{
    QFETCH(Answer, answer);
    QFETCH(bool, redirected);
    RawServer server([answer, redirected](int index, const QByteArray &) {
        if (redirected && index == 0)
            return Answer{RawServer::head(302, {"Location: /b.rar", "Content-Length: 0"})};
        return answer;
    });
    // The 500 ms stall limit never trips because bytes arrive every 100 ms. Only the 1000 ms
    // header deadline can end it, and with one try no retry adds to the time.
    WebLimits limits = quickLimits(500);
    limits.headerTimeoutMs = 1000;
    limits.tries = 1;
    FileTransfer transfer(m_web, limits);
    const Run run(transfer, server.base() + "/a.rar", target());
    QCOMPARE(run.result.failure, WebFailure::TimedOut);
    // A bound well above the deadline that still proves the deadline ended it.
    QVERIFY2(run.elapsedMs < 5000, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(folder(), QStringList());
}

void FileTransferTest::refusedTransfersLeaveNothing_data()
{
    QTest::addColumn<RawServer::Script>("script");
    QTest::addColumn<qint64>("fileSizeLimit"); // of the process, in bytes; 0 for none
    QTest::addColumn<WebFailure>("failure");

    // Every answer closes its connection, so that none stays in the
    // session's pool and only what the transfer holds is counted.
    QTest::newRow("empty body") << RawServer::Script([](int, const QByteArray &) {
        // Headers that promise no body end in EmptyBody rather than an empty saved file.
        return Answer{RawServer::head(200, {"Content-Length: 0", "Connection: close"})};
    }) << qint64(0) << WebFailure::EmptyBody;
    QTest::newRow("short body") << RawServer::Script([](int, const QByteArray &) {
        // The close after 1000 of 2000 bytes leaves the body short.
        return Answer{RawServer::head(200, {"Content-Length: 2000", "Connection: close"}) + bytes(1000)};
    }) << qint64(0) << WebFailure::Incomplete;
    // The first try has opened a file and written half; the 404 on the retry must still leave the
    // folder empty.
    QTest::newRow("404 after opening") << RawServer::Script([](int i, const QByteArray &) {
        if (i == 0)
            return Answer{RawServer::head(200, {"Content-Length: 2000"}) + bytes(1000), End::Reset};
        return Answer{RawServer::head(404, {"Content-Length: 4", "Connection: close"}) + "gone"};
    }) << qint64(0) << WebFailure::HttpStatus;
    // 100000 bytes against a 10000-byte process limit make the write fail part-way.
    QTest::newRow("write failure") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Length: 100000", "Connection: close"}) + bytes(100000)};
    }) << qint64(10000) << WebFailure::WriteFailed;
}

void FileTransferTest::refusedTransfersLeaveNothing()
{
    QFETCH(RawServer::Script, script);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(WebFailure, failure);
    // Counts this process's open descriptors, a Linux-only view. The listing's own descriptor is
    // counted both times, so the counts still match.
    const auto descriptors = [] { return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };

    // Made before the first count, so what the transfer holds from its construction is part of the
    // baseline.
    FileTransfer transfer(m_web, quickLimits());
    const qsizetype before = descriptors();
    rlimit oldLimit{};
    TransferResult result;
    {
        RawServer server(script);
        if (fileSizeLimit > 0) {
            // A file system that is full, as far as this process can tell.
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
            rlimit limit = oldLimit;
            // Only the soft limit is lowered, so it can be put back below.
            limit.rlim_cur = rlim_t(fileSizeLimit);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        // The server lives in this block, so its sockets are closed before descriptors are counted
        // again.
        result = Run(transfer, server.base() + "/a.rar", target()).result;
        if (fileSizeLimit > 0)
            ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    }
    // Runs pending deleteLater calls, so objects the transfer released are really gone before the
    // count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!result.complete);
    QCOMPARE(result.failure, failure);
    // No checksum is reported for a transfer that did not complete.
    QVERIFY(result.sha256.isEmpty());
    QCOMPARE(folder(), QStringList());
    QCOMPARE(descriptors(), before);
}

void FileTransferTest::triesAgainstABusyServer_data()
{
    QTest::addColumn<int>("tries");
    QTest::newRow("one try") << 1;
    QTest::newRow("three, as by default") << 3;
    // Past the two listed pauses, the last one again.
    QTest::newRow("five tries") << 5;
}

void FileTransferTest::triesAgainstABusyServer()
{
    QFETCH(int, tries);
    TestServer server;
    // Every request gets a 503, so each try fails the same way.
    server.serve("/a.rar", TestResponse::page("busy", 503));
    WebLimits limits = quickLimits();
    limits.tries = tries;
    FileTransfer transfer(m_web, limits);
    const Run run(transfer, server.base() + "/a.rar", target());

    QCOMPARE(run.result.failure, WebFailure::HttpStatus);
    QCOMPARE(run.result.status, 503);
    // One request per try.
    QCOMPARE(server.requests().size(), tries);
    QList<int> retries;
    // retrying is emitted with the number of the try about to start, from 2 up to tries. With one
    // try the list stays empty.
    for (int attempt = 2; attempt <= tries; ++attempt)
        retries << attempt;
    QCOMPARE(run.retries, retries);
    QCOMPARE(folder(), QStringList());
}

void FileTransferTest::rateLimit()
{
    TestServer server;
    TestResponse archive;
    // 64 KiB at 32 KiB a second should take about two seconds.
    archive.generatedSize = 64 * 1024;
    archive.contentType = "application/octet-stream";
    server.serve("/a.rar", archive);
    WebLimits limits = quickLimits();
    limits.maxBytesPerSecond = 32 * 1024;
    FileTransfer transfer(m_web, limits);
    const Run run(transfer, server.base() + "/a.rar", target());

    QVERIFY(run.result.complete);
    // Two seconds' bytes, less the first read's.
    QVERIFY2(run.elapsedMs >= 1500, qPrintable(QString::number(run.elapsedMs)));
    // Held back and taken again, every byte once.
    QFile file(target());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Bytes that were held back by the rate limit and then read must appear exactly once, in
    // order.
    QCOMPARE(file.readAll(), bytes(64 * 1024));
}

void FileTransferTest::syncedBeforeTheEnd_data()
{
    QTest::addColumn<int>("failing"); // the ArchiveFile::Sync that fails, -1 for none
    QTest::newRow("both synced") << -1;
    QTest::newRow("the data sync fails") << int(ArchiveFile::Sync::Data);
    QTest::newRow("the folder sync fails") << int(ArchiveFile::Sync::Folder);
}

void FileTransferTest::syncedBeforeTheEnd()
{
    QFETCH(int, failing);
    TestServer server;
    server.serve("/a.rar", TestResponse::page("archive"));
    QStringList told;
    // Stands in for the sync system call. It records each sync in order, and for the chosen kind
    // sets errno to EIO and returns -1, as a failing system call does.
    ArchiveFile::setSyncCall([&told, failing](ArchiveFile::Sync what, int) {
        told << (what == ArchiveFile::Sync::Data ? "data synced" : "folder synced");
        if (int(what) != failing)
            return 0;
        errno = EIO;
        return -1;
    });
    // Restores the real sync call even when a failed check returns early.
    const auto restore = qScopeGuard([] { ArchiveFile::setSyncCall({}); });
    FileTransfer transfer(m_web, quickLimits());
    // Connected before Run's own spy, so finished is recorded in the list after whatever syncs
    // came before it.
    connect(&transfer, &FileTransfer::finished, this, [&told] { told << "finished"; });
    const Run run(transfer, server.base() + "/a.rar", target());

    // What the caller does after finished() (the history) comes after both.
    if (failing < 0) {
        QCOMPARE(told, QStringList({"data synced", "folder synced", "finished"}));
        QVERIFY(run.result.complete);
        QCOMPARE(folder(), QStringList{"a.rar"});
        return;
    }
    // After a failed sync, later syncs may not happen, so only the last entry is checked.
    QCOMPARE(told.last(), QStringLiteral("finished"));
    QVERIFY(!run.result.complete);
    QCOMPARE(run.result.failure, WebFailure::WriteFailed);
    // The error text must carry the system's message for EIO.
    QVERIFY2(run.result.error.contains(QString::fromLocal8Bit(std::strerror(EIO))), qPrintable(run.result.error));
    QVERIFY(run.result.path.isEmpty());
    QVERIFY(run.result.sha256.isEmpty());
    QCOMPARE(folder(), QStringList());
}

void FileTransferTest::cancelWhileNaming()
{
    TestServer server;
    server.serve("/a.rar", TestResponse::page("archive"));
    FileTransfer transfer(m_web, quickLimits());
    QSignalSpy finished(&transfer, &FileTransfer::finished);
    bool cancelled = false;
    // The cancel comes once the file has its name, before the transfer
    // has heard that it has.
    ArchiveFile::setSyncCall([&](ArchiveFile::Sync what, int) {
        if (what == ArchiveFile::Sync::Folder) {
            QMetaObject::invokeMethod(
                &transfer,
                [&] {
                    transfer.cancel();
                    cancelled = true;
                },
                Qt::QueuedConnection);
        }
        return 0;
    });
    const auto restore = qScopeGuard([] { ArchiveFile::setSyncCall({}); });
    transfer.start(server.base() + "/a.rar", target());
    // Spins the event loop until the queued cancel has run.
    QTRY_VERIFY_WITH_TIMEOUT(cancelled, 20000);
    // Delivers anything still queued, so a late finished would be seen by the spy.
    QCoreApplication::sendPostedEvents();
    // A cancel ends the transfer without finished and removes the named file.
    QVERIFY(finished.isEmpty());
    QVERIFY(!transfer.isRunning());
    QCOMPARE(folder(), QStringList());
}

void FileTransferTest::twoTransfersIntoOneFolder()
{
    // Two programs downloading the same entry at once: neither may mix its
    // bytes into the other's file or replace it. Both answers are held
    // half-way until both transfers are under way.
    TestServer server;
    // One gate shared by both responses, opened only when both are waiting at it.
    const auto halfway = std::make_shared<TestGate>();
    for (const char *name : {"/one.rar", "/two.rar"}) {
        // Each body is its own eight-character path 20000 times, 160000 bytes, so a mixed file
        // would show.
        TestResponse held = TestResponse::page(QByteArray(name).repeated(20000));
        held.gate = halfway;
        // Held after 16384 bytes, when each transfer has already written data of its own.
        held.gateAfter = 16384;
        server.serve(name, held);
    }
    FileTransfer one(m_web, quickLimits());
    FileTransfer two(m_web, quickLimits());
    QSignalSpy oneDone(&one, &FileTransfer::finished);
    QSignalSpy twoDone(&two, &FileTransfer::finished);
    one.start(server.base() + "/one.rar", target());
    // Both transfers are given the same target.
    two.start(server.base() + "/two.rar", target());
    // Both answers are parked at the gate, so both transfers run at the same time.
    QTRY_COMPARE(halfway->waiting(), 2);
    halfway->open();
    QTRY_VERIFY_WITH_TIMEOUT(!oneDone.isEmpty() && !twoDone.isEmpty(), 20000);

    const auto resultOf = [](const QSignalSpy &spy) { return spy.first().first().value<TransferResult>(); };
    QStringList paths{resultOf(oneDone).path, resultOf(twoDone).path};
    // Sorting makes the order of the two results irrelevant; "a(2).rar" sorts before "a.rar"
    // because '(' comes before '.'.
    paths.sort();
    QCOMPARE(paths, QStringList({m_dir->filePath("a(2).rar"), target()}));
    for (const auto &[spy, body] : {std::pair{&oneDone, QByteArray("/one.rar")}, {&twoDone, QByteArray("/two.rar")}}) {
        QFile file(resultOf(*spy).path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each result's file holds only its own transfer's bytes.
        QCOMPARE(file.readAll(), body.repeated(20000));
    }
    QCOMPARE(folder().size(), 2);
}

void FileTransferTest::linksAndFilesInTheFolderAreLeftAlone()
{
    TestServer server;
    server.serve("/a.rar", TestResponse::page("archive"));
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    // A link at the archive's name, a link at the name a temporary file once
    // had, and a user's own ".part" file.
    QVERIFY(QFile::link(victim, target()));
    QVERIFY(QFile::link(victim, target() + ".part"));
    QFile own(m_dir->filePath("b.rar.part"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("mine");
    own.close();

    FileTransfer transfer(m_web, quickLimits());
    const Run run(transfer, server.base() + "/a.rar", target());
    QVERIFY(run.result.complete);
    // The link at the target is not followed or replaced; the archive goes to the next free name.
    QCOMPARE(run.result.path, m_dir->filePath("a(2).rar"));

    QFile saved(run.result.path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("archive"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
    // The link itself is still in place at the target name.
    QVERIFY(QFileInfo(target()).isSymLink());
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("mine"));
    // Two links, the user's own file and the saved archive.
    QCOMPARE(folder().size(), 4);

    // A NUL in the path would cut it short where the file is opened.
    FileTransfer nul(m_web, quickLimits());
    // The embedded NUL makes the path refused, and nothing new appears in the folder.
    const Run refused(nul, server.base() + "/a.rar", m_dir->filePath(QString("c") + QChar(0) + "b.rar.part"));
    QCOMPARE(refused.states, QList<State>({State::Started, State::Ready, State::NoAnswer, State::Finished}));
    QCOMPARE(folder().size(), 4);
}

void FileTransferTest::nameAtTheFileSystemLimit()
{
    // The temporary file's longer name must not push it over the limit.
    TestServer server;
    server.serve("/a.rar", TestResponse::page("archive"));
    // 83 characters of three UTF-8 bytes each, plus ".rar", come just under the common 255-byte
    // limit on one name, so the temporary file's name has no room for a suffix.
    const QString name = QString::fromUtf8("长").repeated(83) + ".rar"; // 253 bytes
    FileTransfer transfer(m_web, quickLimits());
    const Run run(transfer, server.base() + "/a.rar", m_dir->filePath(name));
    QVERIFY(run.result.complete);
    QCOMPARE(folder(), QStringList{name});
}

void FileTransferTest::stopWithASilentServer_data()
{
    QTest::addColumn<QByteArray>("sent"); // before the server goes silent
    QTest::addColumn<QList<State>>("states");
    QTest::newRow("before the answer")
        << QByteArray() << QList<State>{State::Started, State::Ready, State::Stopped, State::Finished};
    QTest::newRow("in the middle of the body")
        << RawServer::head(200, {"Content-Length: 100000"}) + bytes(3000)
        << QList<State>{State::Started, State::Ready, State::ResponseStarted, State::Receiving, State::Stopped,
                        State::Finished};
}

void FileTransferTest::stopWithASilentServer()
{
    QFETCH(QByteArray, sent);
    QFETCH(QList<State>, states);
    // Each request gets the row's bytes, and then the connection stays open with nothing more.
    RawServer server([sent](int, const QByteArray &) { return Answer{sent, End::Silent}; });
    // With a named temporary file, where a file system has no unnamed ones:
    // it is there while the transfer runs, and gone after the stop.
    ArchiveFile::setUnnamedFiles(false);
    const auto unnamedAgain = qScopeGuard([] { ArchiveFile::setUnnamedFiles(true); });
    // Default limits, so only the stop, not a short stall limit, can end this quickly.
    FileTransfer transfer(m_web, WebLimits{});
    QSignalSpy progress(&transfer, &FileTransfer::progress);
    QElapsedTimer sinceStop;
    const Run run(transfer, server.base() + "/a.rar", target(), [&] {
        // The stop comes once the transfer waits on the server.
        QTRY_VERIFY(!server.requests().isEmpty());
        if (!sent.isEmpty()) {
            // Once progress has been reported, body bytes have been written, so the temporary file
            // must exist.
            QTRY_VERIFY(!progress.isEmpty());
            QCOMPARE(folder().size(), 1);
        }
        // Timed from just before the stop, so the time taken to reach this point is not counted.
        sinceStop.start();
        transfer.stop();
    });
    // The stop ended it, not the 30 s stall limit.
    QVERIFY2(sinceStop.elapsed() < 5000, qPrintable(QString::number(sinceStop.elapsed())));
    // A stop is reported as stopped.
    QVERIFY(run.result.stopped);
    QCOMPARE(run.states, states);
    QCOMPARE(folder(), QStringList());
}

void FileTransferTest::signalsEndTheCliTransfer_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP, the terminal closed") << int(SIGHUP);
    QTest::newRow("SIGPIPE") << int(SIGPIPE);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void FileTransferTest::signalsEndTheCliTransfer()
{
    QFETCH(int, signal);
    RawServer server([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Length: 100000"}) + bytes(3000), End::Silent};
    });
    QProcess cli;
    // The command-line program from the build, told to get the archive into the test folder and to
    // report its states on standard error.
    cli.start(TARNWICK_CLI, {"get", server.base() + "/a.rar", target(), "--verbose"});
    QVERIFY(cli.waitForStarted());
    // The body has begun: the state line of Receiving is out.
    QByteArray told;
    // readAllStandardError drains what it returns, so the output is gathered across polls until
    // the Receiving state text appears.
    QTRY_VERIFY_WITH_TIMEOUT((told += cli.readAllStandardError()).contains(DownloadStateText(State::Receiving).toUtf8()),
                             10000);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(5000));
    // The signal ended it, not the 30 s stall limit.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    if (signal == SIGKILL) {
        // SIGKILL cannot be caught, so the program dies without its own handling, and even then
        // the folder must be empty.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    } else {
        // A stop: the transfer ends as the stop button would end it, and the
        // exit code tells the signal as a shell does.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // As a shell reports it: SIGTERM, which is 15, gives exit code 143.
        QCOMPARE(cli.exitCode(), 128 + signal);
    }
    // Nothing half-written, whatever ended it.
    QCOMPARE(folder(), QStringList());
}

// Runs with a QCoreApplication; the moc output is included because the test class is declared in
// this file.
QTEST_GUILESS_MAIN(FileTransferTest)
#include "tst_filetransfer.moc"
