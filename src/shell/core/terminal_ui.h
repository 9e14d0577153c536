#pragma once

#include "shell/core/progress.h"
#include "shell/core/ui.h"

#include <QTextStream>
#include <cstdio>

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

// The command line's progress: one line on standard error, redrawn in place ("label 120/10000"), and
// only when standard error is a terminal, so that redirected output stays clean.
class TerminalProgress : public ProgressDisplay {
public:
    explicit TerminalProgress(std::FILE* stream = stderr);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void show() override { m_shown = true; }
    void hide() override;
    void setLabel(const QString& text) override { m_label = text; }
    void setMaximum(int maximum) override { m_maximum = maximum; }
    void setPosition(int position) override { m_position = position; }
    void repaint() override;

private:
    std::FILE* m_stream;
    bool m_terminal;
    bool m_shown = false;
    bool m_drawn = false;
    QString m_label;
    int m_maximum = 0;
    int m_position = 0;
};

} // namespace routing
