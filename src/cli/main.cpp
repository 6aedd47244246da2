#include "catalog/config.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        Config::fromEnvironment();
    } catch (const ConfigError &e) {
        std::fprintf(stderr, "tarnwick-cli: %s\n", e.what());
        return 2;
    }
    std::fprintf(stderr, "usage: tarnwick-cli COMMAND ...\n");
    return 2;
}
