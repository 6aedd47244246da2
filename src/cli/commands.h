#pragma once

#include <QMap>
#include <QStringList>

class Session;

// What standard error gets, worked out once from --quiet, --verbose and
// where it goes. Errors, a failed row's reason among them, always go.
struct StderrUse
{
    // Status lines: the listing's panels, a transfer's states. On a
    // terminal, or with --verbose; never with --quiet.
    bool lines = false;
    // Progress drawn over itself in place: on a terminal that takes cursor
    // moves (TERM set, and not "dumb"), unless --quiet.
    bool redraw = false;
    // The closing counts and notes for people ("downloaded 3, ..."): unless
    // --quiet.
    bool summary = true;
};

// What a command gets from the command line, already checked against its
// entry in the command table: the arguments after the command word, the
// values of those of its options that were given (a switch maps to ""),
// and what standard error shows.
struct CommandArgs
{
    QStringList positional;
    QMap<QString, QString> options;
    StderrUse stderrUse;
};

// Each command returns the process exit code: 0 done, 1 failures, 2 usage,
// 3 an incomplete listing, and 128 and the signal's number for a command
// stopped by one (130 Ctrl-C, 143 SIGTERM).
using CliCommand = int (*)(const CommandArgs &args, Session &session);
