// CPU time that one page fetch uses while it waits 5 s for a slow local server.
#include "testserver.h"
#include "web/pagetext.h"
#include "web/websession.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

static double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestServer server;
    TestResponse slow = TestResponse::page("<html>slow page</html>");
    slow.headerDelayMs = 5000;
    server.serve("/slow", slow);

    WebSession web;
    // Warm up the network stack so its one-time set-up is not counted.
    server.serve("/warm", TestResponse::page("warm"));
    fetchPage(web, server.base() + "/warm", WebLimits());

    QElapsedTimer wall;
    const double cpuBefore = cpuSeconds();
    wall.start();
    const QString text = SitePageText(fetchPage(web, server.base() + "/slow", WebLimits()).body);
    const double wallSeconds = wall.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("fetch waited %.2f s wall, used %.4f s CPU (%.3f%% of one core) [server thread included]; got %lld chars\n",
                wallSeconds, cpu, 100.0 * cpu / wallSeconds, static_cast<long long>(text.size()));
    return 0;
}
