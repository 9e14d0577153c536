#include "shell/widgets/service_cancel_gate.h"

#include "shell/core/cancellable_wait.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace routing {

namespace {

constexpr int showAfterMs = 400;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

ServiceCancelGate::ServiceCancelGate(CancellableWait& source, QWidget* windowParent, Waiting waiting)
    : m_source(source)
    , m_previousHook(source.waitHook())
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
    connect(&m_delay, &QTimer::timeout, m_window.data(), &QWidget::show);
    connect(m_button, &QPushButton::clicked, this, [this] { m_source.cancel(); });
    // The hook may outlive the gate inside a wait that began before the gate went.
    m_source.setWaitHook([gate = QPointer<ServiceCancelGate>(this)](bool on) {
        if (gate)
            gate->waiting(on);
    });
}

ServiceCancelGate::~ServiceCancelGate()
{
    m_source.setWaitHook(m_previousHook);
    if (m_depth > 0)
        qApp->removeEventFilter(this);
    delete m_window;
}

void ServiceCancelGate::waiting(bool on)
{
    // Waits can nest (a redirect followed inside a batch): the outermost one decides.
    m_depth += on ? 1 : -1;
    if (on && m_depth == 1) {
        qApp->installEventFilter(this);
        m_delay.start();
    } else if (!on && m_depth == 0) {
        qApp->removeEventFilter(this);
        m_delay.stop();
        if (m_window)
            m_window->hide();
    }
}

bool ServiceCancelGate::insideWindow(QObject* object) const
{
    for (; object; object = object->parent()) {
        if (object == m_window)
            return true;
    }
    return false;
}

bool ServiceCancelGate::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    // The waiting window is not closed by hand: only "Cancelar" ends the wait early.
    if (event->type() == QEvent::Close) {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        event->ignore(); // a close event comes accepted: swallowing it alone would not stop the close
        return true;
    }
    return !insideWindow(watched);
}

} // namespace routing
