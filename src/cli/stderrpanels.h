#pragma once

#include "cli/terminaltext.h"
#include "model/statuspanels.h"

// The status panels on the command line: each text a line on standard
// error, "panelN: TEXT", where status lines are wanted (see StderrUse).
class StderrPanels : public StatusPanels
{
public:
    explicit StderrPanels(bool shown)
        : m_shown(shown)
    {
    }

    void setPanelText(int panel, const QString &text) override
    {
        if (m_shown)
            PrintError(QStringLiteral("panel%1: ").arg(panel) + text);
    }

private:
    bool m_shown;
};

// Status panels whose texts go nowhere, for jobs whose command shows its
// own progress.
class NoPanels : public StatusPanels
{
public:
    void setPanelText(int, const QString &) override {}
};
