#include "app/displayguard.h"
#include "app/form1.h"
#include "app/qttranslations.h"
#include "app/shell.h"
#include "app/windowsettings.h"
#include "catalog/config.h"
#include "session/session.h"
#include "store/downloadhistory.h"
#include "store/entryindex.h"
#include "util/stopsignals.h"
#include "util/version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTranslator>

#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    // The settings file goes to tarnwick/tarnwick.ini in the user's config folder.
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Browses the categories of Codefans and Newxing and downloads their archives.\n"
                       "Settings come from the environment: TARNWICK_CODEFANS_BASE, TARNWICK_NEWXING_BASE\n"
                       "and TARNWICK_HOME_PAGE."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    // --help, --version and a bad setting are answered before the window
    // system is touched, so they work where no display can be opened. A
    // plain QCoreApplication is enough to print help and version.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (parser.parse(arguments) && (parser.isSet(help) || parser.isSet(version))) {
        const QCoreApplication core(argc, argv);
        parser.process(core);
    }
    Config config;
    try {
        config = Config::fromEnvironment();
    } catch (const ConfigError &e) {
        std::fprintf(stderr, "tarnwick: %s\n", e.what());
        return 2;
    }
    std::optional<DisplayGuard> displayGuard(std::in_place);
    QApplication app(argc, argv);
    displayGuard.reset();
    // Qt's own options (-platform, -style and the like) are known once
    // QApplication has taken them out, so mistakes are judged on what is
    // left. --help-all lists those options and so is answered only here.
    const bool parsed = parser.parse(app.arguments());
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString error = parsed ? QStringLiteral("takes no arguments") : parser.errorText();
        std::fprintf(stderr, "tarnwick: %s\n%s", error.toUtf8().constData(), parser.helpText().toUtf8().constData());
        return 2;
    }
    parser.process(app);

    // Lets the desktop match the window to tarnwick.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));

    QTranslator qtTexts;
    if (LoadQtTranslations(qtTexts))
        app.installTranslator(&qtTexts);
    DesktopShell shell;
    // The window's thread waits for another program's lock no longer than a frame or two.
    Session session(config, WebLimits(), DownloadHistory::standardPath(), EntryIndex::standardPath(),
                    BusyRule::WindowWaitMs);
    int code = 0;
    {
        Form1Options options;
        options.settingsPath = WindowSettings::standardPath();
        Form1 window(session, shell, options);
        window.show();
        // SIGTERM, SIGINT and SIGHUP close the window without a question: a
        // running download ends and leaves no file behind.
        const StopSignals closeSignals([&window] { window.endOnStopSignal(); }, {SIGTERM, SIGINT, SIGHUP});
        code = app.exec();
    }
    // Jobs the window dropped as it closed go now: a transfer that was
    // running takes its temporary file with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
