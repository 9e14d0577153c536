/*
 * Implements the dialog interface with Qt's message boxes, file dialogs, clipboard and desktop
 * services. Message boxes and file dialogs take the active window as parent. Modal windows that
 * are not dialogs get an event loop of their own, ended by the window's hiding or destruction.
 */
#include "shell/widgets/qt_ui.h"

#include "shell/core/error.h"
#include "shell/widgets/input_hold.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace routing {

namespace {

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString captionOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Atenção");
    case MessageKind::Error:
        return QStringLiteral("Erro");
    case MessageKind::Information:
        return QStringLiteral("Informação");
    case MessageKind::Confirmation:
        return QStringLiteral("Confirmação");
    }
    return {};
}

// A box offering Yes must offer No as well, since both buttons are looked up to be renamed.
int showBox(MessageKind kind, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(iconOf(kind), captionOf(kind), text, buttons, QApplication::activeWindow());
    if (buttons & QMessageBox::Yes) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    }
    return box.exec();
}

} // namespace

void QtUi::message(MessageKind kind, const QString& text)
{
    showBox(kind, text, QMessageBox::Ok);
}

bool QtUi::confirm(const QString& text)
{
    // Esc and the box's close button count as No, the one button with a rejecting role.
    return showBox(MessageKind::Confirmation, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtUi::saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(QApplication::activeWindow(), title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The overwrite question is the caller's, in its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Added when the typed name has no suffix: with "pdf", "lista" comes back as "lista.pdf".
    dialog.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog gives an empty name, which callers take as "do nothing".
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString QtUi::openFileName(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
}

int QtUi::execModal(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        return dialog->exec();
    // Plain windows: application-modal until hidden (closed), with their own event loop.
    QPointer<QWidget> guard(window);
    // Qt applies a change of modality when a window is shown, so it is set before show().
    window->setWindowModality(Qt::ApplicationModal);
    // The window must outlive its closing: its result is read below, and the caller may own it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QEventLoop loop;
    // Closing a window hides it, so the Hide event ends the loop; returning false lets the window
    // still receive the event.
    struct HideWatcher : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide)
                loop->quit();
            return false;
        }
    } watcher;
    watcher.loop = &loop;
    // A window destroyed while open might otherwise leave the loop running with nothing to end it.
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->installEventFilter(&watcher);
    loop.exec(QEventLoop::DialogExec);
    // The guard is null if the window was destroyed meanwhile, and then it must not be touched.
    if (guard) {
        window->removeEventFilter(&watcher);
        window->setWindowModality(Qt::NonModal);
        // A window that never set the property yields 0, the same as a destroyed one.
        return window->property("modalResult").toInt();
    }
    return 0;
}

void QtUi::processEvents()
{
    // A repaint during work: the windows are painted, the user's input is not taken.
    const HeldInput held(true);
    // The hold counts as a wait, so runOperation refuses work that a timer delivered here tries to
    // start.
    QApplication::processEvents();
}

void QtUi::copyToClipboard(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

void QtUi::openDocument(const QString& path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw Error(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace routing
