/*
 * Declares the Qt-backed form of the dialog interface that the module uses by default.
 */
#pragma once

#include "shell/core/ui.h"

namespace routing {

// Real dialogs, parented to the active window.
class QtUi : public Ui {
public:
    void message(MessageKind kind, const QString& text) override;
    bool confirm(const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString openFileName(const QString& title, const QString& filter) override;
    // Blocks until the window closes; gives a dialog's result code, another window's
    // "modalResult", or 0.
    int execModal(QWidget* window) override;
    void processEvents() override;
    void copyToClipboard(const QString& text) override;
    void openDocument(const QString& path) override;
};

} // namespace routing
