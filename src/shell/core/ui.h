#pragma once

#include <QString>

class QWidget;

namespace routing {

enum class MessageKind { Warning, Error, Information, Confirmation };

// Every message box, confirmation, file dialog and modal window goes through this seam, so each flow
// runs with real dialogs (QtUi), scripted answers (tests) or a terminal (the CLI).
class Ui {
public:
    virtual ~Ui() = default;

    // A message with an OK button.
    virtual void message(MessageKind kind, const QString& text) = 0;
    // A question with Yes and No; true on Yes.
    virtual bool confirm(const QString& text) = 0;
    // Empty when the user cancels.
    virtual QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) = 0;
    virtual QString openFileName(const QString& title, const QString& filter) = 0;
    // Shows a window and waits until it is hidden; returns its result code.
    virtual int execModal(QWidget* window) = 0;
    // Lets pending window messages run during long work.
    virtual void processEvents() = 0;
    virtual void copyToClipboard(const QString& text) = 0;
    // Opens a file with the program the desktop associates with its type; throws Error when it cannot.
    virtual void openDocument(const QString& path) = 0;

    void warning(const QString& text) { message(MessageKind::Warning, text); }
    void error(const QString& text) { message(MessageKind::Error, text); }
    void information(const QString& text) { message(MessageKind::Information, text); }
};

QString messageKindName(MessageKind kind);

} // namespace routing
