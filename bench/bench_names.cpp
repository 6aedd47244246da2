// The time a very long entry name takes to become a file name: the batch
// works out its name key and its target in the folder for every row, on the
// window's thread in the window.
#include "benchsupport.h"
#include "jobs/archivename.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    ArchiveTargets targets(folder.path());
    const struct
    {
        const char *what;
        QString piece;
    } kinds[] = {{"ascii", QStringLiteral("a")}, {"chinese", QStringLiteral("源")}, {"emoji", QStringLiteral("😀")}};
    std::printf("%-8s %10s %12s\n", "name", "characters", "median ms");
    for (const auto &kind : kinds) {
        for (const int length : {10000, 40000, 80000, 100000}) {
            const QString name = kind.piece.repeated(length);
            QList<double> times;
            for (int run = 0; run < 5; ++run) {
                QElapsedTimer timer;
                timer.start();
                const QString key = ArchiveTargets::nameKey(name);
                const QString path = targets.choose(name).path;
                times << timer.nsecsElapsed() / 1e6;
                if (key.isEmpty() || path.isEmpty())
                    return 1;
            }
            std::printf("%-8s %10d %12.2f\n", kind.what, length, median(times));
        }
    }
    return 0;
}
