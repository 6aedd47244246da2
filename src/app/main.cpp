#include "app/form1.h"
#include "app/shell.h"
#include "catalog/config.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Config config;
    try {
        config = Config::fromEnvironment();
    } catch (const ConfigError &e) {
        std::fprintf(stderr, "tarnwick: %s\n", e.what());
        return 2;
    }
    DesktopShell shell;
    Form1 window(config, shell);
    window.show();
    return app.exec();
}
