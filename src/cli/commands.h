#pragma once

#include <QStringList>

struct Config;

// Each command gets its arguments after the command word and returns the
// process exit code.
using CliCommand = int (*)(const QStringList &args, const Config &config);
