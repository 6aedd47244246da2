/*
 * Draws three sunken text panels side by side. The first and third take fixed widths measured by
 * fitPanels, and the middle one takes what is left. Texts and notes are stored first and marked
 * changed; changes made during one event-loop pass go to m_throttle together, and showChanged then
 * shows only the marked panels. A text too wide for its panel is cut with an ellipsis, and the
 * full text goes into the tool tip along with the note.
 */
#include "app/statusbar.h"

#include <QLabel>
#include <QTimer>

namespace {

// Texts shown in a row are at least this far apart.
constexpr qint64 ShowIntervalMs = 100;

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QFrame(parent)
    , m_throttle(ShowIntervalMs, [this] { showChanged(); })
{
    // The names Panel1 to Panel3 let a style sheet address each panel; plain text keeps markup in
    // texts from being rendered.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setTextFormat(Qt::PlainText);
    }
}

void StatusBar::fitPanels(const QStringList &panel1Texts, const QStringList &panel3Texts)
{
    // Each label measures the texts itself, frame and indent included.
    const auto widest = [](QLabel *label, const QStringList &texts) {
        int width = 0;
        for (const QString &text : texts) {
            label->setText(text);
            width = qMax(width, label->sizeHint().width());
        }
        return width;
    };
    // Measuring leaves the last measured text in each label; layoutPanels shows the stored texts
    // again.
    m_firstWidth = widest(m_panels[0], panel1Texts);
    m_thirdWidth = widest(m_panels[2], panel3Texts);
    layoutPanels();
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutPanels();
}

void StatusBar::layoutPanels()
{
    const int h = height();
    // For a width of 600 with panels of 150 and 100, the middle gets 350; too narrow a bar gives
    // it 0, never less.
    const int second = qMax(0, width() - m_firstWidth - m_thirdWidth);
    m_panels[0]->setGeometry(0, 0, m_firstWidth, h);
    m_panels[1]->setGeometry(m_firstWidth, 0, second, h);
    m_panels[2]->setGeometry(m_firstWidth + second, 0, m_thirdWidth, h);
    // Every panel is shown again because its new width changes where a text must be cut.
    for (int panel = 1; panel <= 3; ++panel)
        show(panel);
}

void StatusBar::setPanelText(int panel, const QString &text)
{
    if (panel < 1 || panel > 3)
        return;
    m_texts[panel - 1] = text;
    // A new text drops the note of the one it replaces.
    m_notes[panel - 1].clear();
    changed(panel);
}

void StatusBar::setPanelNote(int panel, const QString &note)
{
    // An unchanged note causes no repaint.
    if (panel < 1 || panel > 3 || m_notes[panel - 1] == note)
        return;
    m_notes[panel - 1] = note;
    changed(panel);
}

void StatusBar::changed(int panel)
{
    m_changed[panel - 1] = true;
    // Shown once the event loop is back, with every text written in the
    // same pass: what is written together shows together.
    if (!m_passEnding) {
        m_passEnding = true;
        QTimer::singleShot(0, this, [this] {
            m_passEnding = false;
            m_throttle.changed();
        });
    }
}

void StatusBar::showChanged()
{
    for (int panel = 1; panel <= 3; ++panel) {
        if (m_changed[panel - 1])
            show(panel);
    }
}

void StatusBar::show(int panel)
{
    m_changed[panel - 1] = false;
    QLabel *label = m_panels[panel - 1];
    const QString &text = m_texts[panel - 1];
    const QString &note = m_notes[panel - 1];
    label->setText(text);
    // The hint includes frame and indent, so the overflow is exactly what the text must lose: a
    // hint of 230 in a 200-pixel label gives 30.
    const int overflow = label->sizeHint().width() - label->width();
    if (overflow <= 0) {
        label->setToolTip(note);
        return;
    }
    const QFontMetrics metrics(label->font());
    // The text is cut to its own advance minus the overflow, so the label's frame and indent still
    // fit.
    label->setText(metrics.elidedText(text, Qt::ElideRight, metrics.horizontalAdvance(text) - overflow));
    // A cut text puts the full text in the tool tip, with the note on the line below.
    label->setToolTip(note.isEmpty() ? text : text + QLatin1Char('\n') + note);
}

QString StatusBar::panelText(int panel) const
{
    // Panel numbers outside 1 to 3 give the empty text.
    return panel >= 1 && panel <= 3 ? m_texts[panel - 1] : QString();
}
