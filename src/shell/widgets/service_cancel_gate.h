#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QPushButton;
class QWidget;

namespace routing {

class CancellableWait;

// While a service's call or a long statement waits longer than a moment, a small window offers
// "Cancelar", which cancels it (and the rest of the operation); Esc there or in the window it floats
// over does the same. The rest of the user's input is held meanwhile (InputHold): the screens wait for
// the answer, as they do without it.
class ServiceCancelGate : public QObject {
    Q_OBJECT
public:
    enum class Waiting { Service, Database };
    // The window floats over windowParent. The gate must go before what it waits on does; a gate made
    // while another one is attached to the same source puts that one back when it goes.
    ServiceCancelGate(CancellableWait& source, QWidget* windowParent, Waiting waiting = Waiting::Service);
    ~ServiceCancelGate() override;
    ServiceCancelGate(const ServiceCancelGate&) = delete;
    ServiceCancelGate& operator=(const ServiceCancelGate&) = delete;

    // The window and its button (shown only while a call waits).
    QWidget* window() const { return m_window; }
    QPushButton* cancelButton() const { return m_button; }

private:
    void show();
    void waiting(bool on);

    CancellableWait& m_source;
    std::function<void(bool)> m_previousHook;
    QPointer<QWidget> m_covered;
    QPointer<QWidget> m_window;
    QPushButton* m_button;
    QTimer m_delay;
    int m_depth = 0;
};

} // namespace routing
