// Throughput of a 256 MiB batch download in the window, with the progress bar
// and status panels following the transfer, beside curl fetching the same
// archive from the same server. Runs on the display in DISPLAY (for example
// Xvfb), or offscreen when there is none.
#include "app/resultlistview.h"
#include "benchsupport.h"
#include "model/resultmodel.h"
#include "sitepages.h"
#include "testserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr qint64 Size = 256LL * 1024 * 1024;

    TestServer server;
    server.serve("/sort/list_9_1.shtml",
                 TestResponse::page(gbk(codefansListPage(server.base(), sampleEntries("大文件", 1, 1, false), 0, 1))));
    TestResponse archive;
    archive.generatedSize = Size;
    server.serve("/download.php?softid=1&type=dx", archive);

    BenchWindow window(server.base());
    window.list();
    Form1 &form = window.form();
    RecordingShell &shell = window.shell;

    QList<double> rates;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir folder;
        shell.folderToPick = folder.path();
        form.ListView1->resultModel()->setChecked(0, true);
        QElapsedTimer clock;
        clock.start();
        QEventLoop batch;
        QObject::connect(&form, &Form1::batchFinished, &batch, &QEventLoop::quit);
        form.Command2_Click();
        batch.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        const QFileInfo file(folder.filePath("大文件1.rar"));
        if (file.size() != Size) {
            std::fprintf(stderr, "download incomplete: %lld bytes\n", static_cast<long long>(file.size()));
            return 1;
        }
        rates << Size / 1e6 / seconds;
    }
    std::sort(rates.begin(), rates.end());
    std::printf("window download of 256 MiB (%s, status display attached): %.0f MB/s (median of 3; min %.0f)\n",
                qPrintable(QGuiApplication::platformName()), rates[1], rates[0]);

    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        std::printf("curl not installed; no comparison\n");
        return 0;
    }
    QList<double> curlRates;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir folder;
        QElapsedTimer clock;
        clock.start();
        QProcess::execute(curl, {"-s", "-o", folder.filePath("a.rar"), server.base() + "/download.php?softid=1&type=dx"});
        curlRates << Size / 1e6 / (clock.nsecsElapsed() / 1e9);
    }
    std::sort(curlRates.begin(), curlRates.end());
    std::printf("curl -o, same archive and server: %.0f MB/s (median of 3); the window at %.0f%% of curl\n",
                curlRates[1], 100 * rates[1] / curlRates[1]);
    return 0;
}
