/*
 * Appends coloured lines to a read-only text pane and lets the screen repaint after each one.
 */
#include "monitoring/widgets/progress_text_pane.h"

#include "shell/core/ui.h"

namespace routing {

using monitoring::LineColour;

ProgressTextPane::ProgressTextPane(Ui& ui, QWidget* parent)
    : QTextEdit(parent)
    , m_ui(ui)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void ProgressTextPane::exibirLog(const QString& texto, LineColour cor)
{
    QTextCharFormat format;
    switch (cor) {
    case LineColour::Green:
        format.setForeground(Qt::darkGreen);
        break;
    case LineColour::Red:
        format.setForeground(Qt::red);
        break;
    case LineColour::Highlight:
        format.setForeground(palette().color(QPalette::Highlight));
        break;
    case LineColour::Black:
        format.setForeground(Qt::black);
        break;
    }
    format.setFontWeight(cor == LineColour::Black ? QFont::Normal : QFont::Bold);
    QTextCursor cursor = textCursor();
    // Moving without keeping the anchor drops a selection the user made, which insertText would
    // otherwise replace.
    cursor.movePosition(QTextCursor::End);
    // The break goes before the text, so neither the first nor the last line leaves a blank one.
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(texto, format);
    setTextCursor(cursor);
    // The running operation holds the event loop, so the new line would otherwise wait for its end
    // to be painted.
    m_ui.processEvents();
}

} // namespace routing
