#include "catalog/config.h"
#include "cli/archivecommands.h"
#include "cli/categoriescommand.h"
#include "cli/commands.h"
#include "cli/crawlcommand.h"
#include "cli/downloadcommand.h"
#include "cli/getcommand.h"
#include "cli/historycommand.h"
#include "cli/indexcommand.h"
#include "cli/listcommand.h"
#include "cli/searchcommand.h"
#include "session/session.h"
#include "store/downloadhistory.h"
#include "store/entryindex.h"
#include "store/indexwriter.h"
#include "util/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

struct CommandEntry
{
    QString name;
    // Its arguments in order; a name in brackets may be left out, and only
    // the last ones may be; a last name ending in "..." may be repeated.
    QStringList arguments;
    QString description;
    CliCommand run;
    // More for the command's own --help; none when empty.
    QString details = QString();
};

const QString ExtractRules = QStringLiteral(
    "The folder is NAME, or NAME(2)... when that is taken; nothing is written over.\n"
    "The archive is read in a child process of its own, under limits. It is\n"
    "refused whole, and nothing is left, for an entry with an absolute path or\n"
    "\"..\", a link that points out of the folder, a device or other special file,\n"
    "or past the limits: 4 GiB in all, 100 times the archive's size past its\n"
    "first 10 MiB, 100000 entries, 512 MiB of memory, 120 s of processor time,\n"
    "300 s in all. Set-user-ID and set-group-ID bits are dropped.");

// Every command, in the order --help lists them. A command's options are
// the entries of the option table that name it.
const std::vector<CommandEntry> &commands()
{
    static const std::vector<CommandEntry> table = {
        {"categories", {}, "every category of both sites, in tree order", runCategoriesCommand},
        {"list", {"KEY"}, "the rows of the category KEY", runListCommand},
        {"get", {"URL", "FILE"}, "download URL into FILE, a new file", runGetCommand},
        {"download", {"KEY", "DIR"}, "download the rows of KEY (or --from) into the folder DIR", runDownloadCommand},
        {"history", {}, "the download history, newest first", runHistoryCommand},
        {"crawl", {"[KEY...]"}, "list every category (or the KEYs) into the index", runCrawlCommand},
        {"search", {"WORDS..."}, "the indexed entries holding every word, of both sites", runSearchCommand},
        {"index", {}, "the index's entries per category and its last crawl", runIndexCommand},
        {"contents", {"FILE"}, "the entries of the archive FILE", runContentsCommand},
        {"extract", {"FILE", "[DIR]"}, "the archive FILE into a new folder, in DIR or beside FILE",
         runExtractCommand, ExtractRules},
    };
    return table;
}

struct OptionEntry
{
    QString name;
    QString valueName; // empty for a switch
    QString description;
    QStringList commands; // the commands that take it
    // Why a value cannot be used; empty when it can. None: any value goes.
    QString (*check)(const QString &value) = nullptr;
    // The argument it stands in for, which is then left out; none when empty.
    QString replaces = QString();
};

QString checkJobs(const QString &value)
{
    bool isNumber = false;
    const int jobs = value.toInt(&isNumber);
    return isNumber && jobs >= 1 && jobs <= 16 ? QString() : QStringLiteral("--jobs takes a number from 1 to 16");
}

QString checkLimit(const QString &value)
{
    bool isNumber = false;
    const int limit = value.toInt(&isNumber);
    return isNumber && limit >= 1 ? QString() : QStringLiteral("--limit takes a number from 1 up");
}

QString checkTimeout(const QString &value)
{
    bool isNumber = false;
    const int seconds = value.toInt(&isNumber);
    return isNumber && seconds >= 1 && seconds <= 3600 ? QString()
                                                       : QStringLiteral("--timeout takes seconds from 1 to 3600");
}

QString checkTries(const QString &value)
{
    bool isNumber = false;
    const int tries = value.toInt(&isNumber);
    return isNumber && tries >= 1 && tries <= 10 ? QString() : QStringLiteral("--tries takes a number from 1 to 10");
}

// Bytes a second from "500", "200K", "2M" (1024s); none for anything else.
std::optional<qint64> parseRate(const QString &text)
{
    QString digits = text.trimmed();
    qint64 unit = 1;
    if (digits.endsWith(QLatin1Char('K'), Qt::CaseInsensitive))
        unit = 1024;
    else if (digits.endsWith(QLatin1Char('M'), Qt::CaseInsensitive))
        unit = 1024 * 1024;
    if (unit > 1)
        digits.chop(1);
    bool isNumber = false;
    const qint64 value = digits.toLongLong(&isNumber);
    // Digits only: no sign, no space, no second suffix.
    if (!isNumber || digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })
        || value < 1 || value > std::numeric_limits<qint64>::max() / unit)
        return std::nullopt;
    return value * unit;
}

QString checkRate(const QString &value)
{
    return parseRate(value) ? QString()
                            : QStringLiteral("--limit-rate takes bytes a second, with K or M for 1024 or 1048576 "
                                             "(for example 200K)");
}

// The commands that make requests, and so take the network's options.
const QStringList NetworkCommands{"list", "get", "download", "crawl"};

QStringList AllCommands()
{
    QStringList names;
    for (const CommandEntry &command : commands())
        names << command.name;
    return names;
}

const std::vector<OptionEntry> &commandOptions()
{
    static const std::vector<OptionEntry> table = {
        {"match", "WORD", "the rows whose name contains WORD, in any case", {"download"}},
        {"jobs", "N", "list pages, and rows to download, in flight at once, 1 to 16 (default 4)",
         {"list", "download", "crawl"}, checkJobs},
        {"no-index", "", "keep the listing, and what the downloaded archives hold, out of the local index", {"list", "download"}},
        {"site", "SITE", "only the entries of SITE, Codefans or Newxing", {"search"}},
        {"category", "KEY", "only the entries last listed in the category KEY", {"search"}},
        {"limit", "N", "at most N entries (default 2000)", {"search"}, checkLimit},
        {"from",
         "FILE",
         "the rows to download, in place of KEY: JSON lines as list, search and history write them, - for standard "
         "input",
         {"download"},
         nullptr,
         "KEY"},
        {"dry-run", "", "print each row's file and what would be done with it; download nothing", {"download"}},
        {"extract", "", "extract each downloaded archive into a new folder beside it, as the extract command does",
         {"download"}},
        {"no-check", "", "do not read each downloaded archive through to check it", {"download"}},
        {"timeout", "SECONDS",
         "give up on a connection, an answer's head or a transfer that stalls after SECONDS (default 30)",
         NetworkCommands, checkTimeout},
        {"tries", "N", "make each request that fails for a passing reason up to N times, 1 to 10 (default 3)",
         NetworkCommands, checkTries},
        {"limit-rate", "RATE", "receive at most RATE bytes a second per transfer, K and M for 1024 and 1048576",
         {"get", "download"}, checkRate},
        {"quiet", "", "write only errors on standard error", AllCommands()},
        {"verbose", "", "write status lines on standard error even when it is no terminal", AllCommands()},
    };
    return table;
}

const CommandEntry *findCommand(const QString &name)
{
    const auto &table = commands();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const CommandEntry &command) { return command.name == name; });
    return it == table.end() ? nullptr : &*it;
}

// "download KEY DIR"
QString commandLine(const CommandEntry &command)
{
    return (QStringList{command.name} + command.arguments).join(QLatin1Char(' '));
}

// "download KEY DIR [--match WORD] ...": the command line and its options.
// The bash completion reads it from the first line of the command's --help.
QString synopsis(const CommandEntry &command)
{
    QStringList words{commandLine(command)};
    for (const OptionEntry &option : commandOptions()) {
        if (option.commands.contains(command.name)) {
            const QString value = option.valueName.isEmpty() ? QString() : ' ' + option.valueName;
            words << QStringLiteral("[--%1%2]").arg(option.name, value);
        }
    }
    return words.join(' ');
}

const QString ExitCodes =
    QStringLiteral("Exit codes: 0 done; 1 failures (a row not downloaded, an archive damaged or no\n"
                   "archive at all, one not extracted, a listing that could not be read or\n"
                   "stopped at a limit); 2 usage; 3 listing incomplete (a list page could not be\n"
                   "read; what was listed is listed and downloaded); 128 and the signal's number\n"
                   "when a signal stopped it: 130 Ctrl-C, 143 SIGTERM.");

// What --help says before the options: the commands, one line each. The
// bash completion takes the command names from it.
QString description()
{
    int width = 0;
    for (const CommandEntry &command : commands())
        width = std::max(width, int(commandLine(command).size()));
    QString text = QStringLiteral("Lists the categories of Codefans and Newxing and downloads their archives.\n"
                                  "Standard output is JSON, one object a line; errors, and on a terminal the\n"
                                  "progress, go to standard error.\n"
                                  "\n"
                                  "Commands:\n");
    QStringList lines;
    for (const CommandEntry &command : commands())
        lines << QStringLiteral("  %1  %2").arg(commandLine(command), -width).arg(command.description);
    return text + lines.join('\n')
        + QStringLiteral("\n\n`tarnwick-cli COMMAND --help` shows a command's options; every command takes\n"
                         "--quiet and --verbose.\n\n")
        + ExitCodes;
}

// `tarnwick-cli COMMAND --help`: its synopsis, what it does, its options.
QString commandHelp(const CommandEntry &command)
{
    QStringList options;
    int width = 0;
    for (const OptionEntry &option : commandOptions()) {
        if (option.commands.contains(command.name))
            width = std::max(width, int(option.name.size() + option.valueName.size()) + 3);
    }
    for (const OptionEntry &option : commandOptions()) {
        if (!option.commands.contains(command.name))
            continue;
        const QString name = QStringLiteral("--") + option.name
            + (option.valueName.isEmpty() ? QString() : QLatin1Char(' ') + option.valueName);
        options << QStringLiteral("  %1  %2").arg(name, -width).arg(option.description);
    }
    const QString details = command.details.isEmpty() ? QString() : QStringLiteral("\n\n") + command.details;
    return QStringLiteral("usage: tarnwick-cli %1\n%2%3\n\nOptions:\n%4\n\n%5\n")
        .arg(synopsis(command), command.description, details, options.join('\n'), ExitCodes);
}

int usageError(const QString &message)
{
    QString text = QStringLiteral("tarnwick-cli: %1\nusage:\n").arg(message);
    for (const CommandEntry &command : commands())
        text += QStringLiteral("  tarnwick-cli %1 [OPTIONS]\n").arg(commandLine(command));
    text += QStringLiteral("  tarnwick-cli [COMMAND] --help | --version\n");
    std::fputs(text.toUtf8().constData(), stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that goes makes writes fail rather than end the process at
    // once: each command stops writing and ends, and what it handed to the
    // stores is written before the process ends as the closed pipe would.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    parser.addHelpOption();
    parser.addVersionOption();
    for (const OptionEntry &option : commandOptions()) {
        const QString which =
            option.commands == AllCommands() ? QStringLiteral("every command") : option.commands.join(QStringLiteral(", "));
        parser.addOption(QCommandLineOption(option.name, which + ": " + option.description, option.valueName));
    }
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("one of the commands above"),
                                 QStringLiteral("COMMAND [ARGUMENTS]"));
    // A name whose bytes are no text would come back as another name (with
    // U+FFFD in their place), and a file would go there: such an argument is
    // refused.
    for (int i = 1; i < argc; ++i) {
        const QByteArray given(argv[i]);
        if (QFile::encodeName(QFile::decodeName(given)) != given) {
            QByteArray shown;
            for (const char c : given)
                shown += (c & 0x80) ? "\\x" + QByteArray::number(uchar(c), 16) : QByteArray(1, c);
            return usageError(QStringLiteral("the argument \"%1\" is not valid UTF-8; a file or folder name must be")
                                  .arg(QString::fromUtf8(shown)));
        }
    }
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    // "COMMAND --help" tells that command's usage.
    if (parser.isSet(QStringLiteral("help")) && !parser.positionalArguments().isEmpty()) {
        if (const CommandEntry *command = findCommand(parser.positionalArguments().first())) {
            std::fputs(commandHelp(*command).toUtf8().constData(), stdout);
            return 0;
        }
    }
    // Prints and ends the process with exit code 0 for --help, --help-all
    // and --version; the mistakes that process() would end with exit code 1
    // were caught above.
    parser.process(app);

    CommandArgs args;
    args.positional = parser.positionalArguments();
    if (args.positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString name = args.positional.takeFirst();
    const CommandEntry *command = findCommand(name);
    if (!command)
        return usageError(QStringLiteral("\"%1\" is not a command").arg(name));
    QStringList arguments = command->arguments;
    for (const OptionEntry &option : commandOptions()) {
        if (!parser.isSet(option.name))
            continue;
        const QStringList values = parser.values(option.name);
        if (!option.commands.contains(name))
            return usageError(QStringLiteral("%1 takes no --%2").arg(name, option.name));
        if (values.size() > 1)
            return usageError(QStringLiteral("--%1 is given more than once").arg(option.name));
        if (option.check) {
            const QString why = option.check(values.value(0));
            if (!why.isEmpty())
                return usageError(why);
        }
        args.options.insert(option.name, values.value(0));
        if (!option.replaces.isEmpty())
            arguments.removeOne(option.replaces);
    }
    const auto required = std::count_if(arguments.begin(), arguments.end(),
                                        [](const QString &argument) { return !argument.startsWith('['); });
    const bool repeated = !arguments.isEmpty() && arguments.last().contains(QLatin1String("..."));
    if (args.positional.size() < required || (!repeated && args.positional.size() > arguments.size()))
        return usageError(QStringLiteral("wrong number of arguments for %1").arg(name));
    if (args.options.contains(QStringLiteral("quiet")) && args.options.contains(QStringLiteral("verbose")))
        return usageError(QStringLiteral("--quiet and --verbose cannot go together"));

    // Standard error: status lines on a terminal or when asked for, progress
    // drawn in place only where the terminal takes cursor moves.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const QByteArray term = qgetenv("TERM");
    const bool quiet = args.options.contains(QStringLiteral("quiet"));
    args.stderrUse.lines = !quiet && (terminal || args.options.contains(QStringLiteral("verbose")));
    args.stderrUse.redraw = !quiet && terminal && !term.isEmpty() && term != "dumb";
    args.stderrUse.summary = !quiet;

    WebLimits limits;
    if (args.options.contains(QStringLiteral("timeout")))
        limits.setTimeoutMs(args.options.value(QStringLiteral("timeout")).toInt() * 1000);
    if (args.options.contains(QStringLiteral("tries")))
        limits.tries = args.options.value(QStringLiteral("tries")).toInt();
    if (args.options.contains(QStringLiteral("limit-rate")))
        limits.maxBytesPerSecond = *parseRate(args.options.value(QStringLiteral("limit-rate")));

    Config config;
    try {
        config = Config::fromEnvironment();
    } catch (const ConfigError &e) {
        std::fprintf(stderr, "tarnwick-cli: %s\n", e.what());
        return 2;
    }
    // Built once, for the one command: the history and the index open when
    // a command asks for them.
    Session session(config, limits, DownloadHistory::standardPath(), EntryIndex::standardPath());
    const int code = command->run(args, session);
    // What the command handed to the stores' threads after its output (a
    // listing's pages, the records of downloads) is written before the
    // program ends: the main loop runs until both are idle.
    IndexWriter *writer = session.runningIndexWriter();
    DownloadHistory *history = session.openedHistory();
    const auto written = [writer, history] { return (!writer || writer->isIdle()) && (!history || history->isIdle()); };
    if (!written()) {
        const auto quitWhenWritten = [written] {
            if (written())
                QCoreApplication::exit(0);
        };
        if (writer)
            QObject::connect(writer, &IndexWriter::allDone, &app, quitWhenWritten);
        if (history)
            QObject::connect(history, &DownloadHistory::allDone, &app, quitWhenWritten);
        QCoreApplication::exec();
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    return code;
}
