#pragma once

#include "model/statuspanels.h"
#include "util/throttle.h"

#include <QFrame>

class QLabel;

// The window's status bar: three sunken text panels. Panels 1 and 3 are as
// wide as the widest texts they are known to carry, panel 2 takes the rest.
// A text wider than its panel is shortened at its end with "…" and shown
// whole in the panel's tool tip. Texts that come faster than a person can
// read (a listing writes two a page) are shown at most about ten times a
// second, the three panels together, so that texts written together are
// seen together; the last ones always show.
class StatusBar : public QFrame, public StatusPanels
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    // Sizes panels 1 and 3 to fit the widest of their texts.
    void fitPanels(const QStringList &panel1Texts, const QStringList &panel3Texts);

    void setPanelText(int panel, const QString &text) override;
    // A note on the panel's text, shown in its tool tip (after the whole
    // text when that is shortened) until the text changes; with the texts
    // written in the same pass.
    void setPanelNote(int panel, const QString &note);
    // The whole text last written, shortened or not.
    QString panelText(int panel) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPanels();
    void show(int panel);
    void showChanged();
    void changed(int panel);

    QLabel *m_panels[3];
    QString m_texts[3];
    QString m_notes[3];
    bool m_changed[3] = {false, false, false};
    Throttle m_throttle;
    bool m_passEnding = false;
    int m_firstWidth = 0;
    int m_thirdWidth = 0;
};
