#pragma once

#include <QMap>
#include <QStringList>

class Session;

// What a command gets from the command line, already checked against its
// entry in the command table: the arguments after the command word, and the
// values of those of its options that were given (a switch maps to "").
struct CommandArgs
{
    QStringList positional;
    QMap<QString, QString> options;
};

// Each command returns the process exit code.
using CliCommand = int (*)(const CommandArgs &args, Session &session);
