#pragma once

#include <QString>

// The three text panels of the status bar. Panel 1 carries scrape progress or
// the download percentage, panel 2 the scrape count or the batch text,
// panel 3 the download engine's state.
class StatusPanels
{
public:
    virtual ~StatusPanels() = default;
    virtual void setPanelText(int panel, const QString &text) = 0;
};
