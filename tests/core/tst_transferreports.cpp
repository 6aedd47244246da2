/*
 * Runs FileTransfer against a local TestServer while a Recorder collects every state change,
 * progress report and the final TransferResult, then compares them with expected sequences. The
 * table rows cover complete, length-less, empty, redirected, refused, unresolvable, failing, short
 * and stalling responses. Further tests stop a transfer mid-body, stop one before it starts, fix
 * the clock to check the speed figure and use a session living on another thread. After each run
 * onDisk checks that only a complete transfer leaves the final file and that no other file stays
 * in the folder.
 */
#include "testserver.h"
#include "web/filetransfer.h"
#include "web/websession.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

using State = FileTransfer::State;

// The three arguments of one progress signal, kept for comparison after the run.
struct Progress
{
    qint64 downloaded;
    qint64 size;
    qint64 speed;
};

// Everything one transfer reports, in order, and how it ended.
struct Recorder
{
    QList<State> states;
    QList<Progress> progress;
    TransferResult result;
    // Held by reference, so the transfer must outlive the recorder; each test declares the engine
    // before its recorder.
    FileTransfer &transfer;

    explicit Recorder(FileTransfer &transfer)
        : transfer(transfer)
    {
        QObject::connect(&transfer, &FileTransfer::stateChanged, [this](State s) { states << s; });
        QObject::connect(&transfer, &FileTransfer::progress,
                         [this](qint64 d, qint64 size, qint64 speed) { progress.append({d, size, speed}); });
        // Each finished signal overwrites result, so only the last one is kept.
        QObject::connect(&transfer, &FileTransfer::finished, [this](const TransferResult &r) { result = r; });
    }

    // Runs the transfer to its end; the bytes received.
    int run(const QString &url, const QString &path)
    {
        // The spy exists before start, so a finished signal emitted during start itself is still
        // caught.
        QSignalSpy ended(&transfer, &FileTransfer::finished);
        transfer.start(url, path);
        // No wait when finished already came, or when the last state is NoSession; states.value
        // gives a default State on an empty list, so no size check is needed.
        if (ended.isEmpty() && states.value(states.size() - 1) != State::NoSession)
            ended.wait(20000);
        // received is narrowed to int; the sizes served here stay far inside that range.
        return int(result.received);
    }
};

} // namespace

class FileTransferRunTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sequences_data();
    void sequences();
    void stopLetsOneMoreBlockIn();
    void staleStopIsCleared();
    void speed_data();
    void speed();
    void sessionOfAnotherThread();

private:
    // Every transfer writes to the same name inside the folder made for the current row.
    QString target() const { return m_dir->filePath("a.rar"); }
    // The final file's bytes, or a null array when it is not on disk; fails
    // when anything else (a temporary file) was left in the folder.
    QByteArray onDisk() const;

    TestServer m_server;
    WebSession m_web;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void FileTransferRunTest::init()
{
    // init runs before each data row as well, so files from an earlier row never count as left
    // behind.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray FileTransferRunTest::onDisk() const
{
    const QStringList left = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // An empty folder or one holding only a.rar passes; anything else comes back as text, which
    // the comparison with the expected bytes then shows as a mismatch.
    if (!left.isEmpty() && left != QStringList{"a.rar"})
        return "left behind: " + left.join(' ').toUtf8();
    QFile file(target());
    // A missing final file gives a null array, which every incomplete row expects.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void FileTransferRunTest::sequences_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<QString>("url"); // empty: the served file
    QTest::addColumn<QList<State>>("states");
    QTest::addColumn<int>("last"); // the last progress figure; -1 for none
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("complete");

    // The same generator gives the expected file content for onDisk in sequences.
    const QByteArray thousand = TestResponse::generatedBytes(1000);
    const QList<State> done{State::Started,   State::Ready,     State::ResponseStarted,
                            State::Receiving, State::DataEnded, State::Finished};
    // Failures before any response: no ResponseStarted, Receiving or DataEnded state and no
    // progress.
    const QList<State> notOpened{State::Started, State::Ready, State::NoAnswer, State::Finished};

    QTest::newRow("1000 bytes") << TestResponse::page(thousand) << "" << done << 1000 << 1000 << true;
    TestResponse noLength = TestResponse::page(thousand);
    noLength.mode = TestResponse::Mode::NoLength;
    // Without a length header each progress report carries size 0, while the body still arrives
    // whole.
    QTest::newRow("no content length") << noLength << "" << done << 1000 << 0 << true;
    // An empty body still passes through ResponseStarted to DataEnded but sends no progress and
    // counts as incomplete, so no file is kept.
    QTest::newRow("empty body") << TestResponse::page("") << "" << done << -1 << 0 << false;
    // /moved is served with 1000 bytes in every row, so the followed redirect reports like the
    // plain row.
    QTest::newRow("redirect followed") << TestResponse::redirect("/moved") << "" << done << 1000 << 1000 << true;

    QTest::newRow("host does not resolve") << TestResponse() << "http://no-such-host.invalid/a.rar" << notOpened << -1
                                           << 0 << false;
    // Listening on port 0 picks a free port; closing it again leaves an address nothing listens
    // on.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString refused = QString("http://127.0.0.1:%1/a.rar").arg(probe.serverPort());
    probe.close();
    QTest::newRow("connection refused") << TestResponse() << refused << notOpened << -1 << 0 << false;
    QTest::newRow("malformed url") << TestResponse() << "http://[bad/a.rar" << notOpened << -1 << 0 << false;
    // Error statuses end like connection failures: the error page is neither reported as progress
    // nor saved.
    QTest::newRow("not found") << TestResponse::page("<html>gone</html>", 404) << "" << notOpened << -1 << 0
                               << false;
    QTest::newRow("server error") << TestResponse::page("<html>oops</html>", 500) << "" << notOpened << -1 << 0
                                  << false;

    TestResponse shortBody = TestResponse::page(thousand);
    shortBody.mode = TestResponse::Mode::Short;
    // The header promises 2000 bytes while 1000 are sent, so progress reports size 2000 and stops
    // at 1000.
    shortBody.declaredLength = 2000;
    // Both break off: each is tried three times, from the start, as neither
    // names a validator to continue from.
    QTest::newRow("shorter than its length") << shortBody << "" << done << 1000 << 2000 << false;
    TestResponse stall = TestResponse::page(TestResponse::generatedBytes(2000));
    stall.mode = TestResponse::Mode::Stall;
    // The server stops sending after half the body, until the 300 ms stall limit chosen in
    // sequences breaks the transfer off.
    stall.stallAfter = 1000;
    QTest::newRow("stall") << stall << "" << done << 1000 << 2000 << false;
}

void FileTransferRunTest::sequences()
{
    QFETCH(TestResponse, response);
    QFETCH(QString, url);
    QFETCH(QList<State>, states);
    QFETCH(int, last);
    QFETCH(int, size);
    QFETCH(bool, complete);

    // Each row replaces the handler for /a.rar; /moved is served in every row for the redirect
    // row.
    m_server.serve("/a.rar", response);
    m_server.serve("/moved", TestResponse::page(TestResponse::generatedBytes(1000)));
    if (url.isEmpty())
        url = m_server.base() + "/a.rar";
    // Only the stalling server may meet a short stall limit: on a loaded
    // machine a short one would break the other rows off too.
    const int stallMs = response.mode == TestResponse::Mode::Stall ? 300 : 5000;
    FileTransfer engine(m_web, quickLimits(stallMs));
    Recorder recorder(engine);

    const qint32 result = recorder.run(url, target());

    QCOMPARE(recorder.states, states);
    // -1 stands for a run without any progress report, matching the last column.
    QCOMPARE(recorder.progress.isEmpty() ? -1 : recorder.progress.last().downloaded, last);
    for (const Progress &p : recorder.progress)
        QCOMPARE(p.size, size);
    // The returned byte count is the last figure, or 0 when none came, as std::max(-1, 0) gives 0.
    QCOMPARE(result, std::max(last, 0));
    QCOMPARE(recorder.result.complete, complete);
    // A complete run must leave exactly the served bytes; any other must leave neither the file
    // nor a temporary one.
    QCOMPARE(onDisk(), complete ? TestResponse::generatedBytes(result) : QByteArray());
}

void FileTransferRunTest::stopLetsOneMoreBlockIn()
{
    // The rest of the file is held until the stop command is in.
    const auto gate = std::make_shared<TestGate>();
    // 64 KiB with the gate after 4096 bytes, so the server pauses with most of the file unsent.
    TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    held.gate = gate;
    held.gateAfter = 4096;
    m_server.serve("/a.rar", held);
    FileTransfer engine(m_web, quickLimits(5000));
    Recorder recorder(engine);

    // The stop command comes in the handler of the first figure, as a click
    // on the stop button would come at the transfer's next report.
    int atStop = -1;
    // Only the first progress call acts: it records its figure in atStop, and later calls find
    // atStop no longer negative.
    QObject::connect(&engine, &FileTransfer::progress, &engine, [&](qint64 downloaded) {
        if (atStop < 0) {
            atStop = downloaded;
            engine.stop();
            // The gate opens only after stop, so the rest of the data arrives while the stop is
            // already pending.
            gate->open();
        }
    });
    const qint32 result = recorder.run(m_server.base() + "/a.rar", target());

    QVERIFY(atStop > 0);
    // Exactly one more block of BlockSize bytes is taken after the stop, and it is reported before
    // the Stopped state.
    QCOMPARE(recorder.progress.last().downloaded, atStop + FileTransfer::BlockSize);
    QCOMPARE(recorder.states, QList<State>({State::Started, State::Ready, State::ResponseStarted, State::Receiving,
                                            State::Stopped, State::Finished}));
    QCOMPARE(result, atStop + FileTransfer::BlockSize);
    QVERIFY(!recorder.result.complete);
    // A stopped transfer ends with WebFailure::Stopped and keeps no partial file.
    QCOMPARE(recorder.result.failure, WebFailure::Stopped);
    QCOMPARE(onDisk(), QByteArray());
}

void FileTransferRunTest::staleStopIsCleared()
{
    m_server.serve("/a.rar", TestResponse::page(TestResponse::generatedBytes(4096)));
    FileTransfer engine(m_web, quickLimits(5000));
    Recorder recorder(engine);
    // A stop with nothing running must not carry over into the next start.
    engine.stop(); // while nothing runs

    QCOMPARE(recorder.run(m_server.base() + "/a.rar", target()), 4096);
    QCOMPARE(recorder.states, QList<State>({State::Started, State::Ready, State::ResponseStarted, State::Receiving,
                                            State::DataEnded, State::Finished}));
    QCOMPARE(recorder.progress.last().downloaded, 4096);
    QVERIFY(recorder.result.complete);
    QCOMPARE(onDisk(), TestResponse::generatedBytes(4096));
}

void FileTransferRunTest::speed_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("later");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("speed");

    // The rows fit times rounded half to even before subtracting: 100.5 rounds to 100, so no
    // second has passed, while 100.6 rounds to 101, one second, and 1000 bytes read as 1000 per
    // second; 104.5 rounds to 104, so 409600 bytes over four seconds read as 102400.
    QTest::newRow("half a second still reads as the start") << 100.0 << 100.5 << 1000 << 1025;
    QTest::newRow("past half a second") << 100.0 << 100.6 << 1000 << 1000;
    QTest::newRow("start rounds half to even") << 99.5 << 100.4 << 1000 << 1025;
    QTest::newRow("four seconds") << 100.0 << 104.0 << 409600 << 102400;
    QTest::newRow("four and a half seconds round to four") << 100.0 << 104.5 << 409600 << 102400;
}

void FileTransferRunTest::speed()
{
    QFETCH(double, start);
    QFETCH(double, later);
    QFETCH(int, bytes);
    QFETCH(int, speed);

    m_server.serve("/a.rar", TestResponse::page(TestResponse::generatedBytes(bytes)));
    FileTransfer engine(m_web, quickLimits(5000));
    Recorder recorder(engine);
    // The start is read once; every report reads the clock again.
    bool started = false;
    engine.setClock([&] {
        // The first call returns start and every later call returns later.
        const double now = started ? later : start;
        started = true;
        return now;
    });

    QCOMPARE(recorder.run(m_server.base() + "/a.rar", target()), bytes);
    QCOMPARE(recorder.progress.last().downloaded, bytes);
    // The speed is taken from the last report, when the whole body is in.
    QCOMPARE(recorder.progress.last().speed, speed);
}

void FileTransferRunTest::sessionOfAnotherThread()
{
    QThread other;
    WebSession foreign;
    // The session is moved to a thread that is never started; the transfer must give up with
    // NoSession before any request.
    foreign.moveToThread(&other);
    FileTransfer engine(foreign, quickLimits());
    Recorder recorder(engine);
    // Cleared so that the empty request list below shows nothing was sent.
    m_server.clearRequests();

    QCOMPARE(recorder.run(m_server.base() + "/a.rar", target()), 0);
    QCOMPARE(recorder.states, QList<State>({State::Started, State::NoSession}));
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(onDisk(), QByteArray());
}

QTEST_GUILESS_MAIN(FileTransferRunTest)
#include "tst_transferreports.moc"
