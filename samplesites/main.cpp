// Serves made-up copies of both sites on 127.0.0.1, so that the program and
// tarnwick-cli can be tried with no network. Prints the two base addresses
// as environment settings, then serves until it is stopped (Ctrl-C or TERM).
#include "samplecontent.h"
#include "samplesites.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

int main(int argc, char *argv[])
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: tarnwick-sample-sites\n"
                    "Serves sample copies of both sites on 127.0.0.1 and prints\n"
                    "  TARNWICK_CODEFANS_BASE=http://127.0.0.1:PORT\n"
                    "  TARNWICK_NEWXING_BASE=http://127.0.0.1:PORT\n"
                    "then serves until it is stopped.\n");
        return 0;
    }
    // Blocked before the servers start their threads, so that every thread
    // leaves the stop signals to the wait at the end.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The screenshots are painted with text, which needs a GUI application,
    // but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const SampleContent content;
    const SampleSites sites(content);
    std::printf("TARNWICK_CODEFANS_BASE=%s\nTARNWICK_NEWXING_BASE=%s\n", qPrintable(sites.codefansBase()),
                qPrintable(sites.newxingBase()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
