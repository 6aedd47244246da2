#include "app/form1.h"
#include "app/qttranslations.h"
#include "app/shell.h"
#include "catalog/config.h"
#include "download/downloadhistory.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Checked before the window system is touched, so a bad setting is
    // reported even where no display can be opened.
    Config config;
    try {
        config = Config::fromEnvironment();
    } catch (const ConfigError &e) {
        std::fprintf(stderr, "tarnwick: %s\n", e.what());
        return 2;
    }
    QApplication app(argc, argv);
    QTranslator qtTexts;
    if (LoadQtTranslations(qtTexts, QLocale::system()))
        app.installTranslator(&qtTexts);
    DesktopShell shell;
    Form1Options options;
    options.historyPath = DownloadHistory::standardPath();
    Form1 window(config, shell, options);
    window.show();
    return app.exec();
}
