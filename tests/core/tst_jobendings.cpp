// Every job of the jobs layer is ended, stopped, started again (a listing or
// a batch as a new job, as their owners do) or made to wait in a nested
// event loop (as a modal box does) from a slot of each of its own signals.
// None may crash, report after it was dropped, or end twice; the sanitizer
// build runs this test too.
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "jobs/batchdownload.h"
#include "jobs/listingjob.h"
#include "jobs/previewcontroller.h"
#include "model/resultmodel.h"
#include "recordingpanels.h"
#include "sitepages.h"
#include "sqlitelock.h"
#include "store/downloadhistory.h"
#include "testserver.h"
#include "util/laterptr.h"
#include "web/websession.h"

#include <QEventLoop>
#include <QMetaMethod>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

enum class Action { Drop, Stop, Restart, NestedLoop };

// The signals a job class declares itself.
QStringList ownSignals(const QMetaObject &meta)
{
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(method.methodSignature());
    }
    return names;
}

// Runs the action once, when the signal it is connected to comes.
class Trigger : public QObject
{
    Q_OBJECT

public:
    std::function<void()> action;
    bool fired = false;

public slots:
    void fire()
    {
        fired = true;
        action();
    }
};

// How many times a listing or a preview ends when the action runs in a slot
// of its signal: a drop or a stop before the end leaves none, a restart adds
// one.
int expectedEnds(Action action, bool onFinished)
{
    switch (action) {
    case Action::Drop:
    case Action::Stop: return onFinished ? 1 : 0;
    case Action::Restart: return onFinished ? 2 : 1;
    case Action::NestedLoop: return 1;
    }
    return -1;
}

// Waits until the trigger has fired and the job watched last has settled
// (idle, or gone when it was dropped), then checks that the jobs ended
// `expected` times in all and that nothing more comes.
template <typename Job>
void settle(const Trigger &trigger, const QPointer<Job> &watched, bool dropped, int expected,
            const std::function<int()> &ends)
{
    QTRY_VERIFY_WITH_TIMEOUT(trigger.fired, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!watched || (!watched->isRunning() && ends() >= expected), 10000);
    if (dropped)
        QTRY_VERIFY(!watched);
    QTest::qWait(100); // nothing more may come
    QCOMPARE(ends(), expected);
}

} // namespace

Q_DECLARE_METATYPE(Action)

class JobEndingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endings_data();
    void endings();

private:
    // Connects the trigger, once, to the job's signal of that signature.
    static void connectOnce(QObject *job, const QString &signal, Trigger *trigger);

    TestServer m_server;
    WebSession m_web;
    Config m_config;
    std::unique_ptr<SiteCatalog> m_catalog;
};

void JobEndingsTest::initTestCase()
{
    m_config.codefansBase = m_server.base();
    m_config.newxingBase = m_server.base();
    m_catalog = std::make_unique<SiteCatalog>(m_config);

    // A listing of three Codefans pages (the count says two, and the page
    // after it is read too).
    for (int n = 1; n <= 3; ++n) {
        const QString page = codefansListPage(m_server.base(), sampleEntries(QString("P%1-").arg(n), 5, n * 10, false),
                                              2, 15, n);
        m_server.serve(QString("/sort/list_9_%1.shtml").arg(n), TestResponse::page(gbk(page)));
    }
    // A detail page and its picture.
    m_server.serve("/soft/1.shtml",
                   TestResponse::page(
                       gbk("<h2>软件截图：</h2><div id=\"softcontent_main\"><img src=\"pic.png\" alt=\"x\">")));
    m_server.serve("/pic.png", TestResponse::page("picture bytes"));
    // A batch's rows: a Newxing archive of many blocks, a file already
    // present, a Codefans archive that is gone.
    m_server.serve("/Code/downaddress.asp?id=1",
                   TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/1.rar',0,8)"))));
    m_server.serve("/download.php?softid=3&type=dx", TestResponse::page("gone", 404));
}

void JobEndingsTest::endings_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<Action>("action");

    const struct
    {
        const char *job;
        const QMetaObject &meta;
    } jobs[] = {{"listing", ListingJob::staticMetaObject},
                {"preview", PreviewController::staticMetaObject},
                {"batch", BatchDownload::staticMetaObject},
                {"batch of rows in flight", BatchDownload::staticMetaObject}};
    const struct
    {
        const char *name;
        Action action;
    } actions[] = {{"drop", Action::Drop},
                   {"stop", Action::Stop},
                   {"restart", Action::Restart},
                   {"nested loop", Action::NestedLoop}};
    for (const auto &job : jobs) {
        for (const QString &signal : ownSignals(job.meta)) {
            for (const auto &action : actions)
                QTest::addRow("%s %s: %s", job.job, qPrintable(signal.section('(', 0, 0)), action.name)
                    << job.job << signal << action.action;
        }
    }
}

void JobEndingsTest::connectOnce(QObject *job, const QString &signal, Trigger *trigger)
{
    const QMetaObject *meta = job->metaObject();
    const QMetaMethod from = meta->method(meta->indexOfSignal(signal.toLatin1().constData()));
    const QMetaMethod to = trigger->metaObject()->method(trigger->metaObject()->indexOfSlot("fire()"));
    QVERIFY(from.isValid() && to.isValid());
    QVERIFY(
        QObject::connect(job, from, trigger, to, Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection)));
}

void JobEndingsTest::endings()
{
    QFETCH(QString, job);
    QFETCH(QString, signal);
    QFETCH(Action, action);
    const bool onFinished = signal.startsWith("finished(");

    ResultModel rows;
    RecordingPanels panels;
    QTemporaryDir folder;
    Trigger trigger;
    // A nested loop stands for a modal box: it runs the events of everything
    // else until the user closes it.
    const auto nestedLoop = [] {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    };

    if (job == "listing") {
        const Site &site = *m_catalog->site("Codefans");
        int ends = 0;
        const auto newListing = [&] {
            auto made = makeLater<ListingJob>(m_web, quickLimits(), site, m_server.base() + "/sort/list_9_", rows,
                                              panels);
            connect(made.get(), &ListingJob::finished, this, [&ends] { ++ends; });
            return made;
        };
        auto listing = newListing();
        QPointer<ListingJob> watched(listing.get());
        int rowsAtDrop = -1;
        trigger.action = [&] {
            switch (action) {
            case Action::Drop:
                rowsAtDrop = rows.rowCount();
                listing.reset();
                break;
            case Action::Stop: listing->cancel(); break;
            case Action::Restart:
                listing = newListing();
                watched = listing.get();
                rows.clear();
                listing->start();
                break;
            case Action::NestedLoop: nestedLoop(); break;
            }
        };
        connectOnce(listing.get(), signal, &trigger);
        listing->start();
        const int expected = expectedEnds(action, onFinished);
        settle(trigger, watched, action == Action::Drop, expected, [&ends] { return ends; });
        if (QTest::currentTestFailed())
            return;
        if (expected > 0 && action != Action::Drop)
            QCOMPARE(rows.rowCount(), 15);
        // A dropped listing adds no row, whatever pages were on their way.
        if (action == Action::Drop)
            QCOMPARE(rows.rowCount(), rowsAtDrop);
    } else if (job == "preview") {
        const Site &site = *m_catalog->site("Codefans");
        const QString page = m_server.base() + "/soft/1.shtml";
        auto preview = makeLater<PreviewController>(m_web, quickLimits());
        QSignalSpy finished(preview.get(), &PreviewController::finished);
        QPointer<PreviewController> watched(preview.get());
        trigger.action = [&] {
            switch (action) {
            case Action::Drop: preview.reset(); break;
            case Action::Stop: preview->cancel(); break;
            case Action::Restart: preview->pick(page, site); break;
            case Action::NestedLoop: nestedLoop(); break;
            }
        };
        connectOnce(preview.get(), signal, &trigger);
        preview->pick(page, site);
        settle(trigger, watched, action == Action::Drop, expectedEnds(action, onFinished),
               [&finished] { return int(finished.size()); });
        if (QTest::currentTestFailed())
            return;
        for (const QList<QVariant> &args : finished)
            QCOMPARE(args.at(0).toByteArray(), QByteArray("picture bytes"));
    } else {
        ResultItem archive;
        archive.name = "Archive";
        archive.fileId = "1";
        archive.site = "Newxing";
        archive.checked = true;
        ResultItem present = archive;
        present.name = "Present";
        present.fileId = "2";
        present.site = "Codefans";
        ResultItem gone = present;
        gone.name = "Gone";
        gone.fileId = "3";
        rows.appendRows({archive, present, gone});
        QFile presentFile(folder.filePath("Present.rar"));
        QVERIFY(presentFile.open(QIODevice::WriteOnly));
        presentFile.close();
        // The history is locked by another writer for as long as the batch
        // runs: the archive's record fails.
        auto history = std::make_unique<DownloadHistory>(folder.filePath("history.sqlite"), 20, 20);
        QVERIFY(history->isOpen());
        const SqliteLock lock(folder.filePath("history.sqlite"), "EXCLUSIVE");
        QVERIFY(lock.held());

        // The archive's first blocks come, then the rest waits until the
        // batch has told its progress: a box opened then has data arriving.
        TestResponse held = TestResponse::page(TestResponse::generatedBytes(256 * 1024));
        held.gate = std::make_shared<TestGate>();
        held.gateAfter = 4096;
        m_server.serve("/down/1.rar", held);

        int ends = 0;
        const auto newBatch = [&] {
            auto made = makeLater<BatchDownload>(rows, *m_catalog, m_web, quickLimits(), panels);
            made->setHistory(history.get());
            // All three rows at once: a slot's ending meets the others under way.
            if (job == "batch of rows in flight")
                made->setMaxInFlight(3);
            connect(made.get(), &BatchDownload::transferProgress, this, [&held] { held.gate->open(); });
            connect(made.get(), &BatchDownload::finished, this, [&ends] { ++ends; });
            return made;
        };
        auto batch = newBatch();
        QPointer<BatchDownload> watched(batch.get());
        bool restarted = false;
        trigger.action = [&] {
            switch (action) {
            case Action::Drop: batch.reset(); break;
            case Action::Stop: batch->stop(); break;
            case Action::Restart:
                // As the window's button: a running batch is stopped, and
                // the next one, a new job, starts once it has ended.
                batch->stop();
                if (!batch->isRunning()) {
                    batch = newBatch();
                    watched = batch.get();
                    restarted = batch->start(folder.path()) == BatchDownload::StartResult::Started;
                }
                break;
            case Action::NestedLoop: nestedLoop(); break;
            }
        };
        connectOnce(batch.get(), signal, &trigger);
        QCOMPARE(batch->start(folder.path()), BatchDownload::StartResult::Started);
        // A stop or restart while the batch runs ends it once, stopped; a
        // restart after its end runs a second batch.
        const bool restartsAfterEnd = action == Action::Restart && onFinished;
        const int expected = action == Action::Drop ? (onFinished ? 1 : 0) : restartsAfterEnd ? 2 : 1;
        settle(trigger, watched, action == Action::Drop, expected, [&ends] { return ends; });
        if (QTest::currentTestFailed())
            return;
        if (action == Action::Restart)
            QCOMPARE(restarted, onFinished);
        // Whatever ended the batch, no temporary file is left behind.
        QTRY_VERIFY(QDir(folder.path())
                        .entryList(QDir::Files | QDir::Hidden)
                        .filter(QRegularExpression("^(?!Archive\\.rar$|Present\\.rar$|history\\.sqlite)"))
                        .isEmpty());
        batch.reset();
    }
}

QTEST_GUILESS_MAIN(JobEndingsTest)
#include "tst_jobendings.moc"
