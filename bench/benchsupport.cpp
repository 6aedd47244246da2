#include "benchsupport.h"

#include "app/sitetree.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

double processSeconds(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s exited with %d\n", qPrintable(program), process.exitCode());
    return seconds;
}

double medianProcessSeconds(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                            int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times << processSeconds(program, args, env);
    return median(times);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

namespace {

double cpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

double childCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_CHILDREN);
}

double threadCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_THREAD);
}

Config BenchWindow::configFor(const QString &base)
{
    Config config;
    config.codefansBase = base;
    config.newxingBase = base;
    config.homePage.clear();
    return config;
}

Form1Options BenchWindow::optionsFor(const QString &skinFolder)
{
    Form1Options options;
    options.skinFolders = QStringList{skinFolder};
    return options;
}

BenchWindow::BenchWindow(const QString &base, const QString &historyPath, const QString &indexPath)
    : m_session(configFor(base), WebLimits(), historyPath, indexPath, BusyRule::WindowWaitMs)
    , m_form(m_session, shell, optionsFor(m_skinless.path()))
{
    m_form.show();
    m_form.TreeView1->setCurrentItem(m_form.TreeView1->topLevelItem(0)->child(0));
    m_form.TreeView1_Click();
}

void BenchWindow::list()
{
    QEventLoop listing;
    QObject::connect(&m_form, &Form1::listingFinished, &listing, &QEventLoop::quit);
    m_form.TreeView1_DblClick();
    listing.exec();
}
