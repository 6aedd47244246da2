// `tarnwick-cli download` of a 2,000-row category (100 list pages) whose
// archives answer with empty bodies, all but every twentieth: the 100 sound
// archives must all arrive, however many empty answers came before them.
// The program runs with at most 1,024 open files, as on a usual desktop.
#include "sitepages.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

// Returns 0 only when the run proves every sound row arrived; the table printed before that is for
// reading, and the result rests on the final check alone.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int Pages = 100;
    constexpr int PerPage = 20;
    constexpr int Sound = 20; // every Sound-th entry has an archive
    constexpr int ArchiveBytes = 64 * 1024;

    TestServer server;
    // One page beyond the last is served too, with no entries (decltype(entries)() is an empty
    // list), so a request one past page 100 still finds a list page.
    for (int page = 1; page <= Pages + 1; ++page) {
        // Ids start at (page - 1) * 20 + 1, so page 3 lists ids 41 to 60, matching the softid
        // paths served below.
        const auto entries = sampleEntries(QStringLiteral("第%1页条目").arg(page), PerPage, (page - 1) * PerPage + 1,
                                           false);
        server.serve(QStringLiteral("/sort/list_9_%1.shtml").arg(page),
                     TestResponse::page(
                         gbk(codefansListPage(server.base(), page <= Pages ? entries : decltype(entries)(), Pages,
                                              Pages * PerPage, page))));
    }
    for (int id = 1; id <= Pages * PerPage; ++id) {
        // Only ids 20, 40, …, 2000 get a 64 KiB body: 100 sound archives, and 1,900 answers with
        // an empty body.
        TestResponse archive = TestResponse::page(id % Sound == 0 ? TestResponse::generatedBytes(ArchiveBytes) : "");
        archive.contentType = "application/octet-stream";
        server.serve(QStringLiteral("/download.php?softid=%1&type=dx").arg(id), archive);
    }

    // Soft and hard limit are both 1,024; QProcess starts the child from this process, so
    // tarnwick-cli runs under the same limit.
    const rlimit openFiles{1024, 1024};
    setrlimit(RLIMIT_NOFILE, &openFiles);
    QTemporaryDir folder;
    // A new XDG_DATA_HOME gives the program an empty history, so nothing from an earlier run is
    // counted as already done.
    QTemporaryDir dataHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", server.base());
    env.insert("XDG_DATA_HOME", dataHome.path());
    QProcess cli;
    cli.setProcessEnvironment(env);
    // Only standard output is parsed below; the error stream is thrown away.
    cli.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    cli.start(QCoreApplication::applicationDirPath() + "/tarnwick-cli", {"download", "Codefans%vbCode", folder.path()});
    cli.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');

    int downloaded = 0;
    int failed = 0;
    for (const QByteArray &line : lines) {
        // Each status line adds at most one, since a bool converts to 0 or 1.
        downloaded += line.contains("\"status\":\"downloaded\"");
        failed += line.contains("\"status\":\"failed\"");
    }
    int whole = 0;
    const QFileInfoList files = QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden);
    // Only files of exactly 64 KiB count as whole; an empty or cut-off file does not.
    for (const QFileInfo &file : files)
        whole += file.size() == ArchiveBytes;
    // Empty answers: 2,000 − 2,000 / 20 = 1,900.
    std::printf("tarnwick-cli download, %d rows, %d of them empty answers: %d downloaded, %d failed, "
                "%d files in the folder (%d whole) in %.1f s, exit %d\n",
                Pages * PerPage, Pages * PerPage - Pages * PerPage / Sound, downloaded, failed, int(files.size()),
                whole, seconds, cli.exitCode());
    // Passes only with 100 downloaded, each with a whole file, and nothing else in the folder;
    // hidden files are listed too, so a leftover hidden partial file fails it.
    const bool allArrived = downloaded == Pages * PerPage / Sound && whole == downloaded && files.size() == whole;
    std::printf("the %d sound rows all arrived: %s\n", Pages * PerPage / Sound, allArrived ? "yes" : "NO");
    return allArrived ? 0 : 1;
}
