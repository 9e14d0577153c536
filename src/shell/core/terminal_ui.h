#pragma once

#include "shell/core/ui.h"

#include <QTextStream>

namespace routing {

// The command line's dialogs: messages are printed as "kind: text"; confirmations are answered by
// --yes, or asked on the terminal when there is one, or refused with an error that asks for --yes.
class TerminalUi : public Ui {
public:
    explicit TerminalUi(bool assumeYes);

    void message(MessageKind kind, const QString& text) override;
    bool confirm(const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString openFileName(const QString& title, const QString& filter) override;
    int execModal(QWidget* window) override;
    void processEvents() override {}
    void copyToClipboard(const QString& text) override;
    // Says where the file is: a terminal opens nothing.
    void openDocument(const QString& path) override;

    // Whether an error or a warning was shown, or a confirmation could not be asked.
    bool failureShown() const { return m_failureShown; }

private:
    void print(MessageKind kind, const QString& text);
    bool m_assumeYes;
    bool m_failureShown = false;
    QTextStream m_out;
};

} // namespace routing
