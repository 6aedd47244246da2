// The command lines of both programs: help, version and mistakes, and the
// category keys tarnwick-cli prints.
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "jsonlines.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Checks both built programs from outside, as child processes. It covers help, version and
// rejected command lines; the categories listing compared with the catalog; the window program
// without a display; and the window program's ending on signals.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void categoriesInTreeOrder();
    void windowWithoutDisplay();
    void windowClosesOnSignals_data();
    void windowClosesOnSignals();

private:
    // code is -1 when the process did not finish normally within the wait, and out is then empty.
    struct Result
    {
        int code;
        QByteArray out;
        QByteArray err;
    };
    static Result run(const QString &program, const QStringList &args);
};

// Runs with no display at all: help and version must not need one.
CommandLineTest::Result CommandLineTest::run(const QString &program, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt uses these three variables to find an X11 or Wayland display or to choose a platform
    // plugin; removing them leaves no display to reach.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    // A timeout or a crash (such as a Qt abort for lack of a display) gives -1, which no row
    // expects, so the test fails and shows stderr.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, {}, process.readAllStandardError()};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// For code 0, each string in out must occur in standard output, and a single string ending in a
// newline must equal it exactly. For code 2, out is empty; answers then checks that stdout is
// empty and that stderr mentions usage.
void CommandLineTest::answers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("out"); // what standard output holds; errors print nothing there

    const QString cli = TARNWICK_CLI;
    const QString window = TARNWICK_WINDOW;
    // A fragment that starts with a newline and two spaces ties the command name to the start of
    // an indented help line.
    const QStringList cliHelp{"\n  categories ", "\n  get URL FILE ", "\n  list KEY ", "\n  download KEY DIR ",
                              "\n  crawl [KEY...] ", "\n  search WORDS... ", "\n  index ", "\n  history ",
                              "--match <WORD>", "--jobs <N>", "--from <FILE>", "--limit <N>", "--dry-run",
                              "--timeout <SECONDS>", "--tries <N>", "--limit-rate <RATE>", "--quiet", "--verbose",
                              "130 Ctrl-C, 143 SIGTERM", "--version", "--help"};
    QTest::newRow("cli help") << cli << QStringList{"--help"} << 0 << cliHelp;
    // A command's own help: its usage line and only its options.
    QTest::newRow("cli help after a command")
        << cli << QStringList{"list", "-h"} << 0
        << QStringList{"usage: tarnwick-cli list KEY [--jobs N] [--no-index] [--timeout SECONDS] [--tries N]",
                       "\n  --no-index ", "Exit codes:"};
    QTest::newRow("cli download help")
        << cli << QStringList{"download", "--help"} << 0
        << QStringList{"usage: tarnwick-cli download KEY DIR", "\n  --from FILE ", "\n  --dry-run ",
                       "\n  --limit-rate RATE ", "\n  --match WORD "};
    // TARNWICK_VERSION is a string literal macro joined to the program name at compile time; the
    // version output must be exactly this one line.
    QTest::newRow("cli version") << cli << QStringList{"--version"} << 0
                                 << QStringList{"tarnwick-cli " TARNWICK_VERSION "\n"};
    // Each code-2 row breaks one rule of the parser: a missing or unknown command, an unknown
    // option, another command's option, a repeated option, or an option without its value.
    QTest::newRow("cli no command") << cli << QStringList{} << 2 << QStringList{};
    QTest::newRow("cli unknown command") << cli << QStringList{"lsit"} << 2 << QStringList{};
    QTest::newRow("cli unknown option") << cli << QStringList{"list", "Codefans%vbCode", "--bogus"} << 2
                                        << QStringList{};
    QTest::newRow("cli option of another command")
        << cli << QStringList{"list", "Codefans%vbCode", "--match", "VB"} << 2 << QStringList{};
    QTest::newRow("cli option twice")
        << cli << QStringList{"download", "Codefans%vbCode", "dir", "--match", "a", "--match", "b"} << 2
        << QStringList{};
    QTest::newRow("cli option without its value")
        << cli << QStringList{"download", "Codefans%vbCode", "dir", "--match"} << 2 << QStringList{};
    QTest::newRow("cli jobs not a number") << cli << QStringList{"list", "Codefans%vbCode", "--jobs", "many"} << 2
                                           << QStringList{};
    // Out-of-range numbers are rejected: jobs 0 and 17, timeout 0, tries 11.
    QTest::newRow("cli jobs zero") << cli << QStringList{"list", "Codefans%vbCode", "--jobs", "0"} << 2
                                   << QStringList{};
    QTest::newRow("cli jobs past 16") << cli << QStringList{"list", "Codefans%vbCode", "--jobs", "17"} << 2
                                      << QStringList{};
    QTest::newRow("cli timeout zero") << cli << QStringList{"list", "Codefans%vbCode", "--timeout", "0"} << 2
                                      << QStringList{};
    QTest::newRow("cli tries past 10") << cli << QStringList{"list", "Codefans%vbCode", "--tries", "11"} << 2
                                       << QStringList{};
    // These URLs point at port 1 on localhost; the rows expect a usage error, not a network one.
    QTest::newRow("cli rate of no unit") << cli << QStringList{"get", "http://127.0.0.1:1/a", "a", "--limit-rate", "5X"}
                                         << 2 << QStringList{};
    QTest::newRow("cli rate on a listing")
        << cli << QStringList{"list", "Codefans%vbCode", "--limit-rate", "5K"} << 2 << QStringList{};
    QTest::newRow("cli dry run of get") << cli << QStringList{"get", "http://127.0.0.1:1/a", "a", "--dry-run"} << 2
                                        << QStringList{};
    QTest::newRow("cli argument too many") << cli << QStringList{"categories", "Codefans"} << 2 << QStringList{};
    // --from takes the place of the KEY: giving both is rejected, and so is --from without the
    // DIR.
    QTest::newRow("cli key beside --from")
        << cli << QStringList{"download", "Codefans%vbCode", "dir", "--from", "-"} << 2 << QStringList{};
    QTest::newRow("cli no folder after --from") << cli << QStringList{"download", "--from", "-"} << 2
                                                << QStringList{};

    QTest::newRow("window help") << window << QStringList{"--help"} << 0 << QStringList{"--help", "--version"};
    QTest::newRow("window version") << window << QStringList{"-v"} << 0
                                    << QStringList{"tarnwick " TARNWICK_VERSION "\n"};
    // Qt's own options such as -platform come before --version here, and --version must still
    // answer.
    QTest::newRow("window version after a Qt option")
        << window << QStringList{"-platform", "offscreen", "--version"} << 0
        << QStringList{"tarnwick " TARNWICK_VERSION "\n"};
    // These window rows pass -platform offscreen so that the usage error, not the missing display,
    // decides the exit code.
    QTest::newRow("window unknown option") << window << QStringList{"-platform", "offscreen", "--bogus"} << 2
                                           << QStringList{};
    QTest::newRow("window argument") << window << QStringList{"-platform", "offscreen", "Codefans%vbCode"} << 2
                                     << QStringList{};
}

void CommandLineTest::answers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, out);

    const Result r = run(program, args);
    // Shows stderr when the exit code is wrong, and shows the missing fragment when one is absent.
    QVERIFY2(r.code == code, r.err.constData());
    if (code == 0) {
        const QString text = QString::fromUtf8(r.out);
        if (out.size() == 1 && out.first().endsWith('\n'))
            QCOMPARE(text, out.first());
        for (const QString &part : out)
            QVERIFY2(text.contains(part), qPrintable(part));
    } else {
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.toLower().contains("usage"), r.err.constData());
    }
}

// Compares each JSON line of categories with a catalog built from a default Config, site by site
// and category by category in the catalog's order. The final count check catches extra lines.
void CommandLineTest::categoriesInTreeOrder()
{
    const Result r = run(TARNWICK_CLI, {"categories"});
    QCOMPARE(r.code, 0);
    // The shell completion reads the key as the first member of each line.
    QVERIFY2(r.out.startsWith("{\"key\":\"Codefans%vbCode\","), r.out.left(80).constData());
    const QList<QVariantMap> lines = jsonLines(r.out);
    const SiteCatalog catalog{Config()};
    int i = 0;
    for (const CatalogSite &site : catalog.sites()) {
        for (const CatalogCategory &category : site.categories) {
            // The index is checked before lines[i] is read, so a short output fails instead of
            // reading past the end.
            QVERIFY(i < lines.size());
            // Each line must hold exactly these four keys; QVariantMap equality also rejects any
            // extra key.
            const QVariantMap expected{{"key", category.key},
                                       {"site", site.id},
                                       {"caption", category.caption},
                                       {"site_caption", site.caption}};
            QCOMPARE(lines[i++], expected);
        }
    }
    QCOMPARE(lines.size(), i);
}

void CommandLineTest::windowWithoutDisplay()
{
    // One line that says so, in Chinese and English, and exit code 1; not
    // Qt's abort and its advice to reinstall.
    const Result r = run(TARNWICK_WINDOW, {});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    // The whole of stderr must equal this single line, so any Qt warning printed besides it fails
    // the test.
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("tarnwick: 无法连接图形显示，窗口打不开 (cannot open a display for the window)\n"));
}

void CommandLineTest::windowClosesOnSignals_data()
{
    // Each of the three signals must end the window in the same orderly way.
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Reads /proc, so it needs Linux. It waits until the program has installed its handler for the
// signal, then sends the signal and checks the exit.
void CommandLineTest::windowClosesOnSignals()
{
    QFETCH(int, signal);
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TARNWICK_HOME_PAGE", "");
    // A fresh data home, so the window's stored data stay inside the test's folder.
    env.insert("XDG_DATA_HOME", data.path());
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(TARNWICK_WINDOW, QStringList());
    QVERIFY(window.waitForStarted());
    // The window has taken the signal once the kernel lists it as caught.
    const auto caught = [&] {
        QFile status(QString("/proc/%1/status").arg(window.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1) != 0;
        }
        return false;
    };
    // Sending before the handler is installed would let the default action kill the process,
    // giving a CrashExit instead of the exit checked below.
    QTRY_VERIFY_WITH_TIMEOUT(caught(), 10000);
    ::kill(pid_t(window.processId()), signal);
    QVERIFY(window.waitForFinished(10000));
    // Closed as by its close box: an orderly end, not the signal's.
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
