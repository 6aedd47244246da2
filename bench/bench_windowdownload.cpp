// Throughput of a batch download of one 256 MiB archive (a stored ZIP, so
// that the archive tool's check after the download is part of the figure)
// in the window, with the progress bar and status panels following the
// transfer and the download history on (as the window has it), timed from
// the server's first byte to the batch's end box; beside curl fetching the
// same archive from the same server, timed from the same first byte to its
// end. Then the window's CPU while a handler of its progress runs a 2 s
// event loop of its own (a modal box) in the middle of a transfer. Runs on
// the display in DISPLAY (for example Xvfb), or offscreen when there is none.
#include "app/resultlistview.h"
#include "benchsupport.h"
#include "model/resultmodel.h"
#include "samplearchives.h"
#include "sitepages.h"
#include "testserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The server holds the archive after its first byte; this opens the gate
// once a request waits there and returns the seconds from then until
// `ended` quits.
double fromFirstByte(TestGate &gate, QEventLoop &ended)
{
    while (gate.waiting() == 0) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    QElapsedTimer clock;
    clock.start();
    gate.open();
    ended.exec();
    return clock.nsecsElapsed() / 1e9;
}

// Runs a batch of the checked rows into `folder`: seconds from the first
// byte to the end box.
double runBatch(Form1 &form, RecordingShell &shell, const QString &folder, TestGate &gate)
{
    shell.folderToPick = folder;
    form.ListView1->resultModel()->setChecked(0, true);
    QEventLoop batch;
    QObject::connect(&form, &Form1::batchFinished, &batch, &QEventLoop::quit);
    form.Command2_Click();
    return fromFirstByte(gate, batch);
}

// Serves the archive behind a new gate after its first byte.
std::shared_ptr<TestGate> serveHeld(TestServer &server, const QString &path, TestResponse response)
{
    auto gate = std::make_shared<TestGate>();
    response.gate = gate;
    response.gateAfter = 1;
    server.serve(path, response);
    return gate;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr qint64 Size = 256LL * 1024 * 1024;
    const QString archivePath = "/download.php?softid=1&type=dx";

    TestServer server;
    server.serve("/sort/list_9_1.shtml",
                 TestResponse::page(gbk(codefansListPage(server.base(), sampleEntries("大文件", 1, 1, false), 0, 1))));
    TestResponse archive;
    archive.body = StoredZipArchive({{"large.bin", TestResponse::generatedBytes(Size)}}, false);
    archive.contentType = "application/zip";

    QTemporaryDir data;
    BenchWindow window(server.base(), data.filePath("history.sqlite"));
    window.list();
    Form1 &form = window.form();
    RecordingShell &shell = window.shell;

    QList<double> rates;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir folder;
        const auto gate = serveHeld(server, archivePath, archive);
        shell.calls.clear();
        const double seconds = runBatch(form, shell, folder.path(), *gate);
        const QFileInfo file(folder.filePath("大文件1.rar"));
        if (file.size() != archive.body.size()) {
            std::fprintf(stderr, "download incomplete: %lld bytes\n", static_cast<long long>(file.size()));
            return 1;
        }
        if (round == 0)
            std::printf("end box: %s\n", qPrintable(shell.calls.join(" / ")));
        rates << archive.body.size() / 1e6 / seconds;
    }
    std::sort(rates.begin(), rates.end());
    std::printf("window batch download of a 256 MiB stored ZIP, checked (%s, status display attached, history on), "
                "first byte to end box: %.0f MB/s (median of 3; min %.0f)\n",
                qPrintable(QGuiApplication::platformName()), rates[1], rates[0]);

    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        std::printf("curl not installed; no comparison\n");
    } else {
        QList<double> curlRates;
        for (int round = 0; round < 3; ++round) {
            QTemporaryDir folder;
            const auto gate = serveHeld(server, archivePath, archive);
            QProcess process;
            QEventLoop ended;
            QObject::connect(&process, &QProcess::finished, &ended, &QEventLoop::quit);
            process.start(curl, {"-s", "-o", folder.filePath("a.rar"), server.base() + archivePath});
            const double seconds = fromFirstByte(*gate, ended);
            curlRates << archive.body.size() / 1e6 / seconds;
        }
        std::sort(curlRates.begin(), curlRates.end());
        std::printf("curl -o, same archive and server, first byte to its end: %.0f MB/s (median of 3); the window at "
                    "%.2fx curl\n",
                    curlRates[1], rates[1] / curlRates[1]);
    }

    // A 16 MiB archive held after its first MiB; a handler of the progress
    // bar opens a 2 s event loop at the first figure, and the rest of the
    // archive is let through when the loop ends.
    const auto gate = std::make_shared<TestGate>();
    TestResponse held;
    held.generatedSize = 16 * 1024 * 1024;
    held.gate = gate;
    held.gateAfter = 1024 * 1024;
    server.serve(archivePath, held);
    double boxCpu = -1;
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (boxCpu >= 0 || value <= 0)
            return;
        const double before = threadCpuSeconds();
        QEventLoop box;
        QTimer::singleShot(2000, &box, &QEventLoop::quit);
        box.exec();
        boxCpu = threadCpuSeconds() - before;
        gate->open();
    });
    QTemporaryDir folder;
    shell.folderToPick = folder.path();
    form.ListView1->resultModel()->setChecked(0, true);
    QEventLoop batch;
    QObject::connect(&form, &Form1::batchFinished, &batch, &QEventLoop::quit);
    form.Command2_Click();
    batch.exec();
    if (QFileInfo(folder.filePath("大文件1.rar")).size() != held.generatedSize) {
        std::fprintf(stderr, "the held download did not complete\n");
        return 1;
    }
    std::printf("window thread CPU during a 2 s event loop in a progress handler, mid-transfer: %.3f s\n", boxCpu);
    return 0;
}
