#include "app/statusbar.h"

#include <QLabel>

StatusBar::StatusBar(int panel1Width, int panel2Width, QWidget *parent)
    : QFrame(parent)
    , m_widths{panel1Width, panel2Width}
{
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setTextFormat(Qt::PlainText);
    }
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Long texts are clipped by their panel rather than widening it.
    const int h = height();
    m_panels[0]->setGeometry(0, 0, m_widths[0], h);
    m_panels[1]->setGeometry(m_widths[0], 0, m_widths[1], h);
    m_panels[2]->setGeometry(m_widths[0] + m_widths[1], 0, qMax(0, width() - m_widths[0] - m_widths[1]), h);
}

void StatusBar::setPanelText(int panel, const QString &text)
{
    if (panel >= 1 && panel <= 3)
        m_panels[panel - 1]->setText(text);
}

QString StatusBar::panelText(int panel) const
{
    return panel >= 1 && panel <= 3 ? m_panels[panel - 1]->text() : QString();
}
