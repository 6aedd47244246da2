// What the slots of a page request's or a transfer's signals may do: delete
// it, stop it, start it anew, or open a modal box.
#include "rawserver.h"
#include "testserver.h"
#include "web/filetransfer.h"
#include "web/pagerequest.h"
#include "web/websession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

namespace {

using Answer = RawServer::Answer;
using State = FileTransfer::State;

// Each row does one of these from a slot of the transfer's or request's own signal; Restart reuses
// the same object, cancelling first for a transfer.
enum class Action { Delete, Stop, Restart };

// 300000 generated bytes served after the busy answer; any file left at the target must equal them
// byte for byte.
const QByteArray Body = TestResponse::generatedBytes(300000);

// A busy server first (the transfer tries again), then the archive.
Answer busyThenArchive(int index, const QByteArray &)
{
    // Index 0 is the first connection: a 503 with a closing connection makes the transfer retry,
    // so "retrying" comes before any state of the real answer.
    if (index == 0)
        return Answer{RawServer::head(503, {"Content-Length: 4", "Connection: close"}) + "busy"};
    return Answer{RawServer::head(200, {"Content-Length: " + QByteArray::number(Body.size())}) + Body};
}

QString stateName(State state)
{
    // The enum's key for a state, so one string column can name either a state or a plain signal
    // such as "progress".
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)));
}

// CPU time of the calling thread, in seconds: the test server's threads
// are not counted.
double threadCpuSeconds()
{
    // RUSAGE_THREAD counts only this thread, so the server's work stays out of the measurement.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // Microseconds become a fraction: 2 s and 500000 us give 2.5.
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(TransferResult)
Q_DECLARE_METATYPE(PageResult)

class JobSlotsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileTransfer_data();
    void fileTransfer();
    void pageRequest_data();
    void pageRequest();
    void modalBoxInAProgressSlot();

private:
    // Hidden files are listed too, so a partial or temporary file left behind makes the
    // comparisons fail.
    QStringList folder() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    WebSession m_web;
    // Replaced in each test, which removes the previous folder, so every row starts empty.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void JobSlotsTest::initTestCase()
{
    // QSignalSpy stores arguments in QVariant, which needs these types registered before
    // value<TransferResult>() can read them.
    qRegisterMetaType<TransferResult>();
    qRegisterMetaType<PageResult>();
}

void JobSlotsTest::fileTransfer_data()
{
    QTest::addColumn<QString>("signal"); // a state's name, "progress", "retrying" or "finished"
    QTest::addColumn<Action>("action");

    // Nine names times three actions make 27 rows.
    const QStringList signalNames{stateName(State::Started),         stateName(State::Ready),     "retrying",
                                  stateName(State::ResponseStarted), stateName(State::Receiving), "progress",
                                  stateName(State::DataEnded),       stateName(State::Finished),  "finished"};
    for (const QString &signal : signalNames) {
        QTest::addRow("delete in %s", qPrintable(signal)) << signal << Action::Delete;
        QTest::addRow("stop in %s", qPrintable(signal)) << signal << Action::Stop;
        QTest::addRow("restart in %s", qPrintable(signal)) << signal << Action::Restart;
    }
}

void JobSlotsTest::fileTransfer()
{
    QFETCH(QString, signal);
    QFETCH(Action, action);
    m_dir = std::make_unique<QTemporaryDir>();
    RawServer server(&busyThenArchive);
    const QString url = server.base() + "/a.rar";
    const QString target = m_dir->filePath("a.rar");

    // On the heap so Delete can delete it inside its own slot; alive turns null then, and the
    // final delete alive.data() frees it otherwise.
    auto *transfer = new FileTransfer(m_web, quickLimits());
    const QPointer<FileTransfer> alive(transfer);
    QList<TransferResult> ends;
    bool acted = false;
    bool endedBeforeAction = false;
    bool answerStarted = false;
    // The acted guard makes the action run only on the first matching signal; progress, for one,
    // comes many times.
    const auto act = [&] {
        if (acted)
            return;
        acted = true;
        switch (action) {
        case Action::Delete: delete transfer; break;
        case Action::Stop: transfer->stop(); break;
        case Action::Restart:
            transfer->cancel();
            transfer->start(url, target);
            break;
        }
    };
    connect(transfer, &FileTransfer::stateChanged, this, [&](State state) {
        // Set when all data had come before the action, so a stop then must still report a
        // complete file.
        if (state == State::DataEnded && !acted)
            endedBeforeAction = true;
        if (state == State::ResponseStarted)
            answerStarted = true;
        if (signal == stateName(state))
            act();
    });
    connect(transfer, &FileTransfer::progress, this, [&] {
        if (signal == "progress")
            act();
    });
    connect(transfer, &FileTransfer::retrying, this, [&] {
        if (signal == "retrying")
            act();
    });
    connect(transfer, &FileTransfer::finished, this, [&](const TransferResult &result) {
        ends << result;
        if (signal == "finished")
            act();
    });

    transfer->start(url, target);
    // Only a restart from the finished slot gives two ends; a restart earlier cancels the run
    // under way, and the test counts one end for it.
    const int endsExpected = action == Action::Restart && signal == "finished" ? 2 : 1;
    // After a delete no further end is awaited, since the object is gone.
    QTRY_VERIFY_WITH_TIMEOUT(acted && (action == Action::Delete || ends.size() == endsExpected), 20000);

    switch (action) {
    case Action::Delete: {
        QVERIFY(!alive);
        // Nothing is left unless its end was told.
        QCOMPARE(folder(), ends.isEmpty() ? QStringList() : QStringList{"a.rar"});
        QFile::remove(target);
        // The session goes on serving others.
        FileTransfer next(m_web, quickLimits());
        QSignalSpy done(&next, &FileTransfer::finished);
        next.start(url, target);
        QVERIFY(done.wait(20000));
        QVERIFY(done.first().first().value<TransferResult>().complete);
        break;
    }
    case Action::Stop:
        // Stopped, or whole when the data had all come before the stop.
        QVERIFY(ends.first().complete != ends.first().stopped);
        // Stopped before any answer began, no data can have come, so it must be stopped.
        if (!answerStarted)
            QVERIFY(ends.first().stopped);
        if (endedBeforeAction)
            QVERIFY(ends.first().complete);
        QCOMPARE(folder(), ends.first().complete ? QStringList{"a.rar"} : QStringList());
        break;
    case Action::Restart:
        // The first file stays when its end was told; the second takes the next name.
        QVERIFY(ends.last().complete);
        // After a restart from finished, a.rar already exists, so the second run takes a(2).rar;
        // the folder holds one file per end.
        QCOMPARE(ends.last().path, ends.size() == 1 ? target : m_dir->filePath("a(2).rar"));
        QCOMPARE(folder().size(), ends.size());
        break;
    }
    if (QFileInfo::exists(target)) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Body);
    }
    // A delete reports an end only when it happened in the finished slot: one then, none
    // otherwise.
    QCOMPARE(ends.size(), action == Action::Delete ? int(signal == "finished") : endsExpected);
    delete alive.data();
}

void JobSlotsTest::pageRequest_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<Action>("action");
    for (const bool served : {true, false}) {
        const char *page = served ? "page" : "failed page";
        QTest::addRow("delete after a %s", page) << served << Action::Delete;
        QTest::addRow("abort after a %s", page) << served << Action::Stop;
        QTest::addRow("restart after a %s", page) << served << Action::Restart;
    }
}

void JobSlotsTest::pageRequest()
{
    QFETCH(bool, served);
    QFETCH(Action, action);
    // An unserved page resets the connection with no bytes, which must come back as ConnectionLost
    // with an empty body.
    RawServer server([served](int, const QByteArray &) {
        if (!served)
            return Answer{QByteArray(), Answer::End::Reset};
        return Answer{RawServer::head(200, {"Content-Length: 4"}) + "page"};
    });

    auto *request = new PageRequest(m_web, server.base() + "/p", quickLimits());
    const QPointer<PageRequest> alive(request);
    QList<PageResult> ends;
    connect(request, &PageRequest::finished, this, [&](const PageResult &result) {
        ends << result;
        // Only the first end acts; the restart's second end is just recorded.
        if (ends.size() > 1)
            return;
        switch (action) {
        case Action::Delete: delete request; break;
        case Action::Stop: request->cancel(); break;
        case Action::Restart: request->start(); break;
        }
    });
    request->start();
    const int endsExpected = action == Action::Restart ? 2 : 1;
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), endsExpected, 20000);

    for (const PageResult &result : std::as_const(ends)) {
        QCOMPARE(result.ok, served);
        QCOMPARE(result.body, served ? QByteArray("page") : QByteArray());
        QCOMPARE(result.failure, served ? WebFailure::None : WebFailure::ConnectionLost);
    }
    // Whatever ran in the slot, a surviving request must be idle once its ends are in.
    QCOMPARE(bool(alive), action != Action::Delete);
    if (alive)
        QVERIFY(!alive->isRunning());
    delete alive.data();
}

void JobSlotsTest::modalBoxInAProgressSlot()
{
    // The archive is held after its first bytes; the rest comes while the
    // box is open, and the transfer ends meanwhile.
    TestServer server;
    // The server holds the archive after its first 4096 bytes until the gate opens; a zero-timer
    // inside the box opens it, so the rest arrives only while the box runs.
    const auto gate = std::make_shared<TestGate>();
    TestResponse held = TestResponse::page(TestResponse::generatedBytes(256 * 1024));
    held.gate = gate;
    held.gateAfter = 4096;
    server.serve("/a.rar", held);
    m_dir = std::make_unique<QTemporaryDir>();

    FileTransfer transfer(m_web, quickLimits());
    bool inSlot = false;
    bool nested = false;
    double cpu = -1;
    double boxSeconds = 0;
    bool endedInBox = false;
    // nested turns true if any signal comes while the progress slot's box is open; none may be
    // delivered re-entrantly.
    connect(&transfer, &FileTransfer::stateChanged, this, [&] { nested = nested || inSlot; });
    connect(&transfer, &FileTransfer::finished, this, [&] { nested = nested || inSlot; });
    connect(&transfer, &FileTransfer::progress, this, [&] {
        nested = nested || inSlot;
        // cpu is set after the first box, so only the first progress opens one.
        if (cpu >= 0)
            return;
        inSlot = true;
        const double before = threadCpuSeconds();
        QElapsedTimer open;
        open.start();
        // The box stays open at least half a second, and until the server
        // has sent the whole archive (10 s at most).
        QEventLoop box;
        QTimer::singleShot(0, &box, [&] { gate->open(); });
        QTimer poll;
        connect(&poll, &QTimer::timeout, &box, [&] {
            // With the archive sent at 300 ms, the box still stays until 500 ms; if it never is,
            // it quits at 10 s.
            if ((open.elapsed() >= 500 && server.answered().contains("/a.rar")) || open.elapsed() >= 10000)
                box.quit();
        });
        poll.start(10);
        box.exec();
        // CPU and wall time of the box alone, for the ratio checked below.
        cpu = threadCpuSeconds() - before;
        boxSeconds = open.nsecsElapsed() / 1e9;
        // The server must have sent the whole archive while the box was still open.
        endedInBox = server.answered().contains("/a.rar");
        inSlot = false;
    });
    QSignalSpy finished(&transfer, &FileTransfer::finished);
    transfer.start(server.base() + "/a.rar", m_dir->filePath("a.rar"));
    QVERIFY(finished.wait(20000));

    // An idle loop while the box is open: far from a core's worth (a busy
    // loop would take about all of it).
    QVERIFY2(cpu >= 0 && cpu < 0.5 * boxSeconds, qPrintable(QString("%1 s of %2 s").arg(cpu).arg(boxSeconds)));
    QVERIFY(endedInBox);
    QVERIFY(!nested);
    QVERIFY(finished.first().first().value<TransferResult>().complete);
}

// A test main with a QCoreApplication, as the test needs no widgets.
QTEST_GUILESS_MAIN(JobSlotsTest)
#include "tst_jobslots.moc"
