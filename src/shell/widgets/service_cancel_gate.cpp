/*
 * Listens to a source's wait hook and, while a wait lasts, holds the user's input and registers a
 * way to cancel. The small window appears when the delay timer fires, so the wait has to run the
 * event loop. Ending the outermost wait, or destroying the gate during one, undoes the hold.
 */
#include "shell/widgets/service_cancel_gate.h"

#include "shell/core/cancellable_wait.h"
#include "shell/widgets/input_hold.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace routing {

// Input is held from the start; just the window is delayed. A wait over after 250 ms stops the
// timer before anything is shown.
constexpr int showAfterMs = 400;

ServiceCancelGate::ServiceCancelGate(CancellableWait& source, QWidget* windowParent, Waiting waiting)
    : m_source(source)
    , m_previousHook(source.waitHook())
    , m_covered(windowParent)
    , m_window(new QWidget(windowParent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint))
    , m_button(new QPushButton(QStringLiteral("Cancelar"), m_window))
{
    m_window->setObjectName(QStringLiteral("pnlCancelarServico"));
    const bool database = waiting == Waiting::Database;
    m_window->setWindowTitle(database ? QStringLiteral("Aguardando o banco de dados")
                                      : QStringLiteral("Aguardando o serviço"));
    m_button->setObjectName(QStringLiteral("btnCancelar"));
    auto* layout = new QVBoxLayout(m_window);
    layout->addWidget(new QLabel(database ? QStringLiteral("Aguardando o banco de dados...")
                                          : QStringLiteral("Aguardando a resposta do serviço..."),
                                 m_window));
    layout->addWidget(m_button);
    m_delay.setSingleShot(true);
    m_delay.setInterval(showAfterMs);
    connect(&m_delay, &QTimer::timeout, this, &ServiceCancelGate::show);
    connect(m_button, &QPushButton::clicked, this, [this] { m_source.cancel(); });
    // The hook may outlive the gate inside a wait that began before the gate went.
    m_source.setWaitHook([gate = QPointer<ServiceCancelGate>(this)](bool on) {
        if (gate)
            gate->waiting(on);
    });
}

ServiceCancelGate::~ServiceCancelGate()
{
    // Gates on one source must go in the reverse order of their making, or an older hook replaces
    // a newer one.
    m_source.setWaitHook(m_previousHook);
    // The hook no longer reaches this gate, so the end of the running wait is accounted for here.
    if (m_depth > 0) {
        InputHold::instance().removeCancel(m_window);
        InputHold::instance().end(true);
    }
    // Null if the parent window has already destroyed it.
    delete m_window;
}

// Over the middle of the window it covers, where the eye is, and clear of its tool bar.
void ServiceCancelGate::show()
{
    if (!m_window)
        return;
    m_window->adjustSize();
    if (m_covered) {
        const QWidget* covered = m_covered->window();
        // With the covered window 800 by 600 at (100, 100), its centre is (499, 399); a 200 by 80
        // window has its own at (99, 39) and moves to (400, 360).
        m_window->move(covered->geometry().center() - m_window->rect().center());
    }
    m_window->show();
}

void ServiceCancelGate::waiting(bool on)
{
    // Waits can nest (a redirect followed inside a batch): the outermost one decides.
    m_depth += on ? 1 : -1;
    // One wait inside another takes the depth through 1, 2, 1, 0: the first 1 begins the hold and
    // the 0 ends it, while the steps between change nothing.
    if (on && m_depth == 1) {
        InputHold::instance().begin(true);
        InputHold::instance().addCancel(m_window, m_covered, [this] { m_source.cancel(); });
        m_delay.start();
    } else if (!on && m_depth == 0) {
        InputHold::instance().removeCancel(m_window);
        InputHold::instance().end(true);
        m_delay.stop();
        if (m_window)
            m_window->hide();
    }
}

} // namespace routing
