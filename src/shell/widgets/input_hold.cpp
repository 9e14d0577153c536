#include "shell/widgets/input_hold.h"

#include "shell/core/unhandled.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace routing {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Esc reaches a window as a shortcut first where one is bound to it (the windows' "Sair").
bool isEscape(const QEvent* event)
{
    return (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
           static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

// The widget window an event is for. The window system hands input to the QWindow first, and only then
// does Qt pass it on to the widget under the pointer or with the focus.
QWidget* windowOf(QObject* target)
{
    if (target->isWidgetType())
        return static_cast<QWidget*>(target)->window();
    if (auto* window = qobject_cast<QWindow*>(target)) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto found = std::find_if(windows.cbegin(), windows.cend(), [window](const QWidget* widget) {
            return widget->windowHandle() == window;
        });
        return found == windows.cend() ? nullptr : *found;
    }
    return nullptr;
}

// A popup (a list dropped down, a menu, a calendar) is part of the window it opened from.
QWidget* ownerOf(QWidget* window)
{
    while (window && window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

} // namespace

InputHold& InputHold::instance()
{
    static InputHold hold;
    return hold;
}

void InputHold::begin(bool wait)
{
    if (m_holds.empty())
        qApp->installEventFilter(this);
    m_holds.emplace_back(QApplication::activeModalWidget());
    m_waits += wait ? 1 : 0;
}

void InputHold::end(bool wait)
{
    if (m_holds.size() == 1)
        dropQueuedInput();
    m_holds.pop_back();
    m_waits -= wait ? 1 : 0;
    if (m_holds.empty())
        qApp->removeEventFilter(this);
}

void InputHold::dropQueuedInput()
{
    ++m_waits; // nothing the messages would start may run now
    QCoreApplication::processEvents();
    --m_waits;
}

void InputHold::addCancel(QWidget* window, QWidget* covered, std::function<void()> cancel)
{
    m_cancels.push_back({window, covered ? covered->window() : nullptr, std::move(cancel)});
}

void InputHold::removeCancel(QWidget* window)
{
    std::erase_if(m_cancels, [window](const Cancel& entry) { return !entry.window || entry.window == window; });
}

bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    if (passes(ownerOf(windowOf(watched)), event))
        return false;
    if (event->type() == QEvent::Close)
        event->ignore(); // a close event comes accepted: swallowing it alone would not stop the close
    return true;
}

bool InputHold::passes(QWidget* window, QEvent* event)
{
    if (!window)
        return false;
    // The innermost wait's window is the one "Cancelar" and Esc speak to.
    for (auto entry = m_cancels.rbegin(); entry != m_cancels.rend(); ++entry) {
        if (!entry->window || (window != entry->window && window != entry->covered))
            continue;
        if (isEscape(event)) {
            const std::function<void()> cancel = entry->cancel; // it may end the wait, and the entry
            cancel();
            return false;
        }
        // The waiting window is not closed by hand: only "Cancelar" ends the wait early.
        return window == entry->window && event->type() != QEvent::Close;
    }
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && window == modal && !m_holds.empty() && m_holds.back() != modal;
}

void runOperation(const std::function<void()>& handler)
{
    if (InputHold::instance().waiting())
        return;
    const HeldInput held(false);
    guarded(handler);
}

} // namespace routing
