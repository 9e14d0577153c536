/*
 * Stands in for the user: each dialog call is recorded first and then answered from a queue or a
 * callback, so nothing waits for input.
 */
#include "support/scripted_ui.h"

#include <QCoreApplication>
#include <QWidget>

namespace routing::test {

bool ScriptedUi::confirm(const QString& text)
{
    shown << Shown{MessageKind::Confirmation, text};
    return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
}

QString ScriptedUi::saveFileName(const QString& title, const QString&, const QString&)
{
    fileDialogTitles << title;
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedUi::openFileName(const QString& title, const QString& filter)
{
    fileDialogTitles << title;
    fileDialogFilters << filter;
    // Both file dialogs draw on this one queue, so names must be queued in the order the dialogs
    // open, whichever kind comes first.
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

int ScriptedUi::execModal(QWidget* window)
{
    modalWindows << window->objectName();
    // Without a handler the result is 0, the value of QDialog::Rejected.
    return onModal ? onModal(window) : 0;
}

void ScriptedUi::processEvents()
{
    QCoreApplication::processEvents();
}

QStringList ScriptedUi::texts(MessageKind kind) const
{
    QStringList result;
    for (const Shown& entry : shown) {
        if (entry.kind == kind)
            result << entry.text;
    }
    return result;
}

} // namespace routing::test
