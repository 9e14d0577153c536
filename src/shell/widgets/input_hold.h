#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QWidget;

namespace routing {

// One operation at a time per session. While the module works (a window's operation, a wait for the
// database or a service, a repaint during long work) the user's input to the windows is dropped, so a
// click never starts a second operation inside the first one's transaction. What gets through: the
// waiting window's "Cancelar" (a click on it, Esc there or in the window it covers) and the dialogs
// the work itself opens (a question, an error, a modal window it shows).
class InputHold : public QObject {
    Q_OBJECT
public:
    static InputHold& instance();

    // Work that holds the input begins or ends (they nest). A wait is work that runs window messages
    // meanwhile: an operation asked to begin during one is refused.
    void begin(bool wait);
    void end(bool wait);
    bool holding() const { return !m_holds.empty(); }
    bool waiting() const { return m_waits > 0; }

    // The window of a wait the user may cancel, and the window it floats over.
    void addCancel(QWidget* window, QWidget* covered, std::function<void()> cancel);
    void removeCancel(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cancel {
        QPointer<QWidget> window;
        QPointer<QWidget> covered;
        std::function<void()> cancel;
    };
    bool passes(QWidget* window, QEvent* event);
    // Drops the input the window system queued while nothing ran the window messages.
    void dropQueuedInput();

    // The modal window of the moment each hold began: a window made modal after it is the work's own.
    std::vector<QPointer<QWidget>> m_holds;
    std::vector<Cancel> m_cancels;
    int m_waits = 0;
};

// The work of a window's handler as one operation: nothing happens when it is asked while other work
// waits (a click the window system delivered then, a timer); what escapes it goes to the unhandled-error
// handler.
void runOperation(const std::function<void()>& handler);

// Holds the input for as long as it lives (see InputHold::begin).
class HeldInput {
public:
    explicit HeldInput(bool wait)
        : m_wait(wait)
    {
        InputHold::instance().begin(wait);
    }
    ~HeldInput() { InputHold::instance().end(m_wait); }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

private:
    bool m_wait;
};

} // namespace routing
