#include "catalog/config.h"
#include "cli/commands.h"
#include "cli/downloadcommand.h"
#include "cli/getcommand.h"
#include "cli/historycommand.h"
#include "cli/listcommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>

namespace {

struct CommandEntry
{
    CliCommand run;
    const char *usage;
};

const std::map<QString, CommandEntry> &commands()
{
    static const std::map<QString, CommandEntry> table = {
        {QStringLiteral("list"), {runListCommand, "KEY"}},
        {QStringLiteral("get"), {runGetCommand, "URL FILE"}},
        {QStringLiteral("download"), {runDownloadCommand, "KEY DIR [--match WORD]"}},
        {QStringLiteral("history"), {runHistoryCommand, ""}},
    };
    return table;
}

int usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const auto &[name, entry] : commands())
        std::fprintf(stderr, "  tarnwick-cli %s %s\n", qPrintable(name), entry.usage);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Config config;
    try {
        config = Config::fromEnvironment();
    } catch (const ConfigError &e) {
        std::fprintf(stderr, "tarnwick-cli: %s\n", e.what());
        return 2;
    }
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const auto it = commands().find(args.takeFirst());
    if (it == commands().end())
        return usage();
    return it->second.run(args, config);
}
