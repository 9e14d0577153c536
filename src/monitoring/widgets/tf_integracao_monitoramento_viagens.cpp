/*
 * Builds the trip monitoring window and connects its buttons to the operations in
 * monitoring::runOperation. The window owns the transport, the cancel gate, the progress pane and
 * the session, and the session writes its lines to the pane. The first show event starts the
 * session and, where it applies, fills the trip header. After that a button method passes the
 * session, an action word and the key held in the session to the operation. Callers driving the
 * window set that key before they call the method.
 */
#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring/core/trip_operations.h"
#include "monitoring/widgets/progress_text_pane.h"
#include "monitoring/widgets/tf_log_monitoramento.h"
#include "net/http_transport.h"
#include "shell/core/error.h"
#include "shell/core/ui.h"
#include "shell/widgets/input_hold.h"
#include "shell/widgets/service_cancel_gate.h"
#include "ui_tf_integracao_monitoramento_viagens.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace routing {

// Members are built in the order the class declares them: the transport before the gate and the
// session that take references to it, the pane before the session. The pane is a child widget,
// deleted by the QWidget base after the members, so it outlives the session that writes to it.
TF_IntegracaoMonitoramentoViagens::TF_IntegracaoMonitoramentoViagens(Database& db, Ui& ui, QWidget* parent)
    : QWidget(parent)
    , m_db(db)
    , m_dialogs(ui)
    , m_ui(std::make_unique<::Ui::TF_IntegracaoMonitoramentoViagens>())
    , m_transport(std::make_unique<HttpTransport>())
    , m_cancelGate(std::make_unique<ServiceCancelGate>(*m_transport, this))
    , m_progress(new ProgressTextPane(ui, this))
    , m_session(std::make_unique<monitoring::MonitoringSession>(db, *m_transport, *m_progress))
{
    setWindowFlag(Qt::Window);
    m_ui->setupUi(this);
    // The pane needs the dialogs seam, so Designer cannot create it: it goes above "Log de Integração...".
    m_progress->setObjectName(QStringLiteral("mmoProgresso"));
    m_ui->progressLayout->insertWidget(0, m_progress);
    connect(m_ui->btnLogIntegracao, &QPushButton::clicked, this, [this] {
        runOperation([this] { btnLogIntegracaoClick(); });
    });

    // The operations the routing screen presses by program.
    for (const auto& [button, word] : {std::pair{m_ui->btnEnvia, &monitoring::enviaAction},
                                       std::pair{m_ui->btnResolve, &monitoring::resolveAction},
                                       std::pair{m_ui->btnCancela, &monitoring::cancelaAction}}) {
        // The word is copied into the lambda, since the loop's binding is gone by the time the
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, word = *word] {
            runOperation([this, &word] { runTripButton(word); });
        });
    }
    using Handler = void (TF_IntegracaoMonitoramentoViagens::*)();
    // The pairs are spelled out with one Handler type because a braced list in a range-for needs
    // elements of a single type.
    for (const auto& [button, handler] :
         {std::pair<QPushButton*, Handler>{m_ui->btnEnviaCarga, &TF_IntegracaoMonitoramentoViagens::btnEnviaCargaClick},
          std::pair<QPushButton*, Handler>{m_ui->btnProcessaRetorno,
                                           &TF_IntegracaoMonitoramentoViagens::btnProcessaRetornoClick},
          std::pair<QPushButton*, Handler>{m_ui->btnCancelarRotas,
                                           &TF_IntegracaoMonitoramentoViagens::btnCancelarRotasClick},
          std::pair<QPushButton*, Handler>{m_ui->btnEnviaPedidos,
                                           &TF_IntegracaoMonitoramentoViagens::btnEnviaPedidosClick}}) {
        connect(button, &QPushButton::clicked, this, [this, handler = handler] {
            runOperation([this, handler] { (this->*handler)(); });
        });
    }
}

// Defaulted here, where the types behind the unique_ptr members are complete; in the header they
// are just declared.
TF_IntegracaoMonitoramentoViagens::~TF_IntegracaoMonitoramentoViagens() = default;

QFrame* TF_IntegracaoMonitoramentoViagens::pnlRomaneio() const
{
    return m_ui->pnlRomaneio;
}

QFrame* TF_IntegracaoMonitoramentoViagens::pnlOperacoes() const
{
    return m_ui->pnlOperacoes;
}

QString TF_IntegracaoMonitoramentoViagens::progressText() const
{
    return m_progress->toPlainText();
}

void TF_IntegracaoMonitoramentoViagens::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The driven mode shows the window, hides it and shows it again modally, so start-up must run
    // just the first time. The flag is set before FormShow, so a failed start is not repeated
    // either.
    if (!m_shown) {
        m_shown = true;
        // Qt does not support exceptions leaving an event handler, so a failed start ends in a
        // dialog here.
        try {
            FormShow();
        } catch (const std::exception& e) {
            m_dialogs.error(errorText(e));
        }
    }
}

void TF_IntegracaoMonitoramentoViagens::FormShow()
{
    // Comes first because the integration code tested next belongs to the session being started.
    m_session->FormShow();
    const bool ravex = m_session->integracao() == QLatin1String("X");
    if (!ravex || m_session->vForm == QLatin1String("Faturamento"))
        openTripHeader();
}

// Q_Romaneio's first row in the header.
void TF_IntegracaoMonitoramentoViagens::openTripHeader()
{
    const QList<QVariantMap> rows =
        monitoring::Q_Romaneio(m_db, m_session->vCodigoEmpresa, qint64(m_session->vSequencialRomaneio));
    // value(0) gives an empty map when the trip has no rows, which blanks the labels instead of
    // leaving those of an earlier trip. The driver label joins code and name, as in "12 NOME", and
    // trimmed() removes the space left when one is missing.
    const QVariantMap first = rows.value(0);
    m_ui->lblRomaneio->setText(first.value(QStringLiteral("SEQUENCIAL_ROMANEIO")).toString());
    m_ui->lblTransportador->setText(QStringList{first.value(QStringLiteral("CODIGO_MOTORISTA")).toString(),
                                                first.value(QStringLiteral("NOME")).toString()}
                                        .join(QLatin1Char(' '))
                                        .trimmed());
    m_ui->lblPlaca->setText(first.value(QStringLiteral("PLACA_VEICULO")).toString());
}

void TF_IntegracaoMonitoramentoViagens::runTripButton(const QString& actionWord)
{
    try {
        monitoring::runOperation(*m_session, actionWord, qint64(m_session->vSequencialRomaneio));
        // Read again because the operation may have changed the trip; when it throws, this is
        // skipped and the header stays as it was.
        openTripHeader();
    } catch (const std::exception& e) {
        m_dialogs.error(errorText(e));
    }
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaPedidosClick()
{
    // Does not catch, unlike runTripButton: an exception passes to the caller, be it the click
    // handler or code driving the window.
    monitoring::runOperation(*m_session, monitoring::enviaPedidoAction, qint64(m_session->vSequencialPedido));
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaCargaClick()
{
    monitoring::runOperation(*m_session, monitoring::enviaCargaAction, qint64(m_session->vCodigoEquipamento));
}

void TF_IntegracaoMonitoramentoViagens::btnProcessaRetornoClick()
{
    // Passes 0 because this operation is not tied to one order, vehicle or trip.
    monitoring::runOperation(*m_session, monitoring::processaRetornoAction, 0);
}

void TF_IntegracaoMonitoramentoViagens::btnCancelarRotasClick()
{
    monitoring::runOperation(*m_session, monitoring::cancelaRotaAction, qint64(m_session->vidRetornoRoteirizador));
}

void TF_IntegracaoMonitoramentoViagens::btnLogIntegracaoClick()
{
    // A local object, so execModal must not return until the log window is closed.
    TF_LogMonitoramento window(m_db, m_dialogs, m_session->vCodigoEmpresa, this);
    m_dialogs.execModal(&window);
}

} // namespace routing
