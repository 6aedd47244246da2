#pragma once

#include "cli/terminaltext.h"
#include "model/statuspanels.h"

// The status panels on the command line: each text a line on standard
// error, "panelN: TEXT".
class StderrPanels : public StatusPanels
{
public:
    void setPanelText(int panel, const QString &text) override
    {
        PrintError(QStringLiteral("panel%1: ").arg(panel) + text);
    }
};

// Status panels whose texts go nowhere, for jobs whose command shows its
// own progress.
class NoPanels : public StatusPanels
{
public:
    void setPanelText(int, const QString &) override {}
};
