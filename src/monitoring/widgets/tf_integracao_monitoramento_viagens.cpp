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

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

namespace routing {

TF_IntegracaoMonitoramentoViagens::TF_IntegracaoMonitoramentoViagens(Database& db, Ui& ui, QWidget* parent)
    : QWidget(parent)
    , m_db(db)
    , m_ui(ui)
    , m_transport(std::make_unique<HttpTransport>())
    , m_cancelGate(std::make_unique<ServiceCancelGate>(*m_transport, this))
    , m_progress(new ProgressTextPane(ui, this))
    , m_session(std::make_unique<monitoring::MonitoringSession>(db, *m_transport, *m_progress))
    , m_tripHeader(new QFrame(this))
    , m_operations(new QFrame(this))
{
    setObjectName(QStringLiteral("TF_IntegracaoMonitoramentoViagens"));
    setWindowTitle(QStringLiteral("Integração Monitoramento de Viagens"));
    setWindowFlag(Qt::Window);
    resize(809, 468);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    buildTripHeader();
    layout->addWidget(m_tripHeader);
    auto* group = new QGroupBox(QStringLiteral(" Progresso "), this);
    group->setObjectName(QStringLiteral("pnlProgresso"));
    auto* groupLayout = new QVBoxLayout(group);
    m_progress->setObjectName(QStringLiteral("mmoProgresso"));
    groupLayout->addWidget(m_progress);
    auto* log = new QPushButton(QStringLiteral("Log de Integração..."), group);
    log->setObjectName(QStringLiteral("btnLogIntegracao"));
    connect(log, &QPushButton::clicked, this, [this] { runOperation([this] { btnLogIntegracaoClick(); }); });
    groupLayout->addWidget(log, 0, Qt::AlignRight);
    layout->addWidget(group, 1);

    // The operations the routing screen presses by program.
    m_operations->setObjectName(QStringLiteral("pnlOperacoes"));
    m_operations->setFrameShape(QFrame::HLine);
    auto* operations = new QHBoxLayout(m_operations);
    auto* caption = new QLabel(QStringLiteral("Operações"), m_operations);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    operations->addWidget(caption);
    for (const auto& [name, word] : {std::pair{"btnEnvia", &monitoring::enviaAction},
                                     std::pair{"btnResolve", &monitoring::resolveAction},
                                     std::pair{"btnCancela", &monitoring::cancelaAction}}) {
        auto* button = new QPushButton(*word, m_operations);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, [this, word = *word] {
            runOperation([this, &word] { runTripButton(word); });
        });
        operations->addWidget(button);
    }
    using Handler = void (TF_IntegracaoMonitoramentoViagens::*)();
    for (const auto& [name, text, handler] :
         {std::tuple<const char*, const char*, Handler>{
              "btnEnviaCarga", "Envia Carga", &TF_IntegracaoMonitoramentoViagens::btnEnviaCargaClick},
          std::tuple<const char*, const char*, Handler>{
              "btnProcessaRetorno", "Processa Retorno", &TF_IntegracaoMonitoramentoViagens::btnProcessaRetornoClick},
          std::tuple<const char*, const char*, Handler>{
              "btnCancelarRotas", "Cancelar Rotas", &TF_IntegracaoMonitoramentoViagens::btnCancelarRotasClick},
          std::tuple<const char*, const char*, Handler>{
              "btnEnviaPedidos", "Envia Pedidos", &TF_IntegracaoMonitoramentoViagens::btnEnviaPedidosClick}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), m_operations);
        button->setObjectName(QLatin1String(name));
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, handler = handler] {
            runOperation([this, handler] { (this->*handler)(); });
        });
        operations->addWidget(button);
    }
    operations->addStretch();
    layout->addWidget(m_operations);
}

TF_IntegracaoMonitoramentoViagens::~TF_IntegracaoMonitoramentoViagens() = default;

QString TF_IntegracaoMonitoramentoViagens::progressText() const
{
    return m_progress->toPlainText();
}

void TF_IntegracaoMonitoramentoViagens::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        try {
            FormShow();
        } catch (const std::exception& e) {
            m_ui.error(errorText(e));
        }
    }
}

void TF_IntegracaoMonitoramentoViagens::buildTripHeader()
{
    m_tripHeader->setObjectName(QStringLiteral("pnlRomaneio"));
    m_tripHeader->setFixedHeight(87);
    auto* grid = new QGridLayout(m_tripHeader);
    const auto value = [this](const char* name) {
        auto* label = new QLabel(m_tripHeader);
        label->setObjectName(QLatin1String(name));
        QPalette navy = label->palette();
        navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
        label->setPalette(navy);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };
    m_romaneio = value("lblRomaneio");
    m_transportador = value("lblTransportador");
    m_placa = value("lblPlaca");
    const std::pair<const char*, QLabel*> rows[] = {
        {"Romaneio:", m_romaneio}, {"Transportador:", m_transportador}, {"Placa:", m_placa}};
    int row = 0;
    for (const auto& [caption, label] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), m_tripHeader), row, 0);
        grid->addWidget(label, row++, 1);
    }
    grid->setColumnStretch(1, 1);
}

void TF_IntegracaoMonitoramentoViagens::FormShow()
{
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
    const QVariantMap first = rows.value(0);
    m_romaneio->setText(first.value(QStringLiteral("SEQUENCIAL_ROMANEIO")).toString());
    m_transportador->setText(QStringList{first.value(QStringLiteral("CODIGO_MOTORISTA")).toString(),
                                         first.value(QStringLiteral("NOME")).toString()}
                                 .join(QLatin1Char(' '))
                                 .trimmed());
    m_placa->setText(first.value(QStringLiteral("PLACA_VEICULO")).toString());
}

void TF_IntegracaoMonitoramentoViagens::runTripButton(const QString& actionWord)
{
    try {
        monitoring::runOperation(*m_session, actionWord, qint64(m_session->vSequencialRomaneio));
        openTripHeader();
    } catch (const std::exception& e) {
        m_ui.error(errorText(e));
    }
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaPedidosClick()
{
    monitoring::runOperation(*m_session, monitoring::enviaPedidoAction, qint64(m_session->vSequencialPedido));
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaCargaClick()
{
    monitoring::runOperation(*m_session, monitoring::enviaCargaAction, qint64(m_session->vCodigoEquipamento));
}

void TF_IntegracaoMonitoramentoViagens::btnProcessaRetornoClick()
{
    monitoring::runOperation(*m_session, monitoring::processaRetornoAction, 0);
}

void TF_IntegracaoMonitoramentoViagens::btnCancelarRotasClick()
{
    monitoring::runOperation(*m_session, monitoring::cancelaRotaAction, qint64(m_session->vidRetornoRoteirizador));
}

void TF_IntegracaoMonitoramentoViagens::btnLogIntegracaoClick()
{
    TF_LogMonitoramento window(m_db, m_ui, m_session->vCodigoEmpresa, this);
    m_ui.execModal(&window);
}

} // namespace routing
