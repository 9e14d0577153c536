#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QPushButton;
class QWidget;

namespace routing {

class HttpTransport;

// While one of the transport's calls waits longer than a moment, a small window offers "Cancelar", which
// cancels it (and the rest of the operation's calls). Of the user's input only what goes to that window
// passes meanwhile: the screens wait for the answer, as they do without it.
class ServiceCancelGate : public QObject {
    Q_OBJECT
public:
    // The window floats over windowParent. The gate must go before the transport does.
    ServiceCancelGate(HttpTransport& transport, QWidget* windowParent);
    ~ServiceCancelGate() override;
    ServiceCancelGate(const ServiceCancelGate&) = delete;
    ServiceCancelGate& operator=(const ServiceCancelGate&) = delete;

    // The window and its button (shown only while a call waits).
    QWidget* window() const { return m_window; }
    QPushButton* cancelButton() const { return m_button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void waiting(bool on);
    bool insideWindow(QObject* object) const;

    HttpTransport& m_transport;
    QPointer<QWidget> m_window;
    QPushButton* m_button;
    QTimer m_delay;
    int m_depth = 0;
};

} // namespace routing
