#pragma once

#include "model/statuspanels.h"

#include <QStringList>

// Status panels that keep every text written, as "panelN: TEXT".
class RecordingPanels : public StatusPanels
{
public:
    QStringList texts;
    void setPanelText(int panel, const QString &text) override
    {
        texts << QStringLiteral("panel%1: %2").arg(panel).arg(text);
    }
};
