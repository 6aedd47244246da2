#include "catalog/config.h"

#include <QApplication>
#include <QMainWindow>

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
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarnwick"));
    window.show();
    return app.exec();
}
