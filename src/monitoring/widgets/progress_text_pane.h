#pragma once

#include "monitoring/core/integration_console.h"

#include <QTextEdit>

namespace routing {

class Ui;

// The monitoring progress pane (exibirLog): rich text without a border, a line per call in its colour,
// bold unless black, shown at once while the operation runs.
class ProgressTextPane : public QTextEdit, public monitoring::ProgressPane {
    Q_OBJECT
public:
    ProgressTextPane(Ui& ui, QWidget* parent);

    void exibirLog(const QString& texto, monitoring::LineColour cor) override;

private:
    Ui& m_ui;
};

} // namespace routing
