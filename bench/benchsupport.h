#pragma once

#include "app/form1.h"
#include "recordingshell.h"
#include "session/session.h"

#include <QList>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Shared by the benchmarks: timing other programs, and the window set up
// against a loopback server.

// The wall time of one run of `program`, its output thrown away.
double processSeconds(const QString &program, const QStringList &args,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
// The peak resident memory, in KiB, of one run of `program`; -1 when it failed.
double peakKib(const QString &program, const QStringList &args, const QProcessEnvironment &env);
// `count` words of the kind the sites' names and introductions are made of,
// with now and then a comma or a full stop after one when `punctuated`.
QString madeUpText(QRandomGenerator &random, int count, bool punctuated);
// The median of `runs` such runs, to damp noise from other processes.
double medianProcessSeconds(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                            int runs);
// The middle value (the upper one of an even count); `values` not empty.
double median(QList<double> values);
// Processor seconds, user and system, that the finished child processes
// have used so far.
double childCpuSeconds();
// Processor seconds, user and system, that the calling thread has used.
double threadCpuSeconds();

// The window over both sites at `base`, shown, with no skin and a shell that
// only records, and the first category (Codefans VB) clicked; with a
// download history at `historyPath` and an index at `indexPath`, each
// unless it is empty.
class BenchWindow
{
public:
    explicit BenchWindow(const QString &base, const QString &historyPath = QString(),
                         const QString &indexPath = QString());

    // Lists the clicked category and returns when the listing has ended.
    void list();

    RecordingShell shell;
    Session &session() { return m_session; }
    Form1 &form() { return m_form; }

private:
    static Config configFor(const QString &base);
    // No skin, and no settings read or kept.
    static Form1Options optionsFor(const QString &skinFolder);

    QTemporaryDir m_skinless;
    Session m_session;
    Form1 m_form;
};
