#pragma once

#include "shell/core/ui.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace routing::test {

// Dialogs for tests: answers are queued beforehand, every message is recorded with its kind.
class ScriptedUi : public Ui {
public:
    struct Shown {
        MessageKind kind;
        QString text;
    };

    void message(MessageKind kind, const QString& text) override
    {
        shown << Shown{kind, text};
        if (onMessage)
            onMessage(kind, text);
    }
    bool confirm(const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString openFileName(const QString& title, const QString& filter) override;
    int execModal(QWidget* window) override;
    void processEvents() override;
    void copyToClipboard(const QString& text) override { clipboard = text; }
    void openDocument(const QString& path) override { openedDocuments << path; }

    // Texts shown with the given kind, in order.
    QStringList texts(MessageKind kind) const;

    QList<Shown> shown;
    QList<bool> confirmAnswers; // taken in order; No when none is left
    QStringList fileNames;      // answers to the file dialogs, in order; cancel when none is left
    QStringList fileDialogTitles;
    QStringList fileDialogFilters; // of the open-file dialogs
    // Called as each message is shown (what the program holds at that moment can be looked at).
    std::function<void(MessageKind, const QString&)> onMessage;
    // Called for each modal window instead of showing it; its result is the window's.
    std::function<int(QWidget*)> onModal;
    QStringList modalWindows; // object names of the windows shown modally
    QString clipboard;
    QStringList openedDocuments;
};

} // namespace routing::test
