#pragma once

#include "scrape/statuspanels.h"

#include <QFrame>

class QLabel;

// The window's status bar: three sunken text panels, the first two of fixed
// width, the third taking the rest.
class StatusBar : public QFrame, public StatusPanels
{
    Q_OBJECT

public:
    StatusBar(int panel1Width, int panel2Width, QWidget *parent = nullptr);

    void setPanelText(int panel, const QString &text) override;
    QString panelText(int panel) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_panels[3];
    int m_widths[2];
};
