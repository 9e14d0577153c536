#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring/core/ravex_vehicles.h"
#include "net/http_transport.h"
#include "shell/core/ui.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace routing {

using monitoring::LineColour;

TF_IntegracaoMonitoramentoViagens::TF_IntegracaoMonitoramentoViagens(Database& db, Ui& ui, QWidget* parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_transport(std::make_unique<HttpTransport>())
    , m_progress(new QTextEdit(this))
    , m_operations(new QFrame(this))
{
    m_session = std::make_unique<monitoring::MonitoringSession>(db, *m_transport, *this);
    setObjectName(QStringLiteral("TF_IntegracaoMonitoramentoViagens"));
    setWindowTitle(QStringLiteral("Integração Monitoramento de Viagens"));
    setWindowFlag(Qt::Window);
    resize(809, 468);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" Progresso "), this);
    group->setObjectName(QStringLiteral("pnlProgresso"));
    auto* groupLayout = new QVBoxLayout(group);
    m_progress->setObjectName(QStringLiteral("mmoProgresso"));
    m_progress->setReadOnly(true);
    m_progress->setFrameShape(QFrame::NoFrame);
    m_progress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    groupLayout->addWidget(m_progress);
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
    for (const auto& [name, text] :
         {std::pair{"btnEnviaPedidos", "Envia Pedidos"}, std::pair{"btnEnviaCarga", "Envia Carga"}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), m_operations);
        button->setObjectName(QLatin1String(name));
        button->hide();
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
        FormShow();
    }
}

void TF_IntegracaoMonitoramentoViagens::FormShow()
{
    m_session->FormShow();
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaPedidosClick()
{
    monitoring::RavexOrderSubmission submission(*m_session);
    m_session->runButton(QStringLiteral("Envia Pedido"), [&submission](int idApi, const QString& code) {
        submission.OperacaoEnviaPedido(idApi, code);
    });
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaCargaClick(qint64 vehicle)
{
    monitoring::RavexVehicleSubmission submission(*m_session);
    m_session->runButton(QStringLiteral("Envia Carga"), [&submission, vehicle](int idApi, const QString& code) {
        submission.OperacaoEnviaCarga(idApi, code, vehicle);
    });
}

void TF_IntegracaoMonitoramentoViagens::exibirLog(const QString& texto, LineColour cor)
{
    QTextCharFormat format;
    switch (cor) {
    case LineColour::Green:
        format.setForeground(Qt::darkGreen);
        break;
    case LineColour::Red:
        format.setForeground(Qt::red);
        break;
    case LineColour::Highlight:
        format.setForeground(palette().color(QPalette::Highlight));
        break;
    case LineColour::Black:
        format.setForeground(Qt::black);
        break;
    }
    format.setFontWeight(cor == LineColour::Black ? QFont::Normal : QFont::Bold);
    QTextCursor cursor = m_progress->textCursor();
    cursor.movePosition(QTextCursor::End);
    if (!m_progress->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(texto, format);
    m_progress->setTextCursor(cursor);
    m_ui.processEvents();
}

} // namespace routing
