#include "monitoring/widgets/tf_log_monitoramento.h"

#include "monitoring/core/call_outbox.h"
#include "monitoring/core/monitoring_session.h"
#include "monitoring/widgets/progress_text_pane.h"
#include "net/http_transport.h"
#include "shell/core/record_list_model.h"
#include "shell/widgets/input_hold.h"
#include "shell/widgets/service_cancel_gate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace routing {

namespace {
constexpr int maxColumnWidth = 320;
}

TF_LogMonitoramento::TF_LogMonitoramento(Database& db, Ui& ui, int company, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_ui(ui)
    , m_transport(std::make_unique<HttpTransport>())
    , m_cancelGate(std::make_unique<ServiceCancelGate>(*m_transport, this))
    , m_list(new RecordListModel(this))
    , m_pendingOnly(new QCheckBox(QStringLiteral("Somente pendentes"), this))
    , m_grid(new QTableView(this))
    , m_resend(new QPushButton(QStringLiteral("Reenviar"), this))
    , m_progress(new ProgressTextPane(ui, this))
    , m_session(std::make_unique<monitoring::MonitoringSession>(db, *m_transport, *m_progress))
{
    setObjectName(QStringLiteral("TF_LogMonitoramento"));
    setWindowTitle(QStringLiteral("Log de Integração do Monitoramento"));
    resize(900, 520);
    m_session->vCodigoEmpresa = company;

    m_pendingOnly->setObjectName(QStringLiteral("chkPendentes"));
    m_pendingOnly->setChecked(true);
    connect(m_pendingOnly, &QCheckBox::toggled, this, [this] { runOperation([this] { carregar(); }); });
    m_grid->setObjectName(QStringLiteral("grdLog"));
    m_grid->setModel(m_list);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    connect(
        m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TF_LogMonitoramento::updateButtons);
    m_resend->setObjectName(QStringLiteral("btnReenviar"));
    connect(m_resend, &QPushButton::clicked, this, [this] { runOperation([this] { btnReenviarClick(); }); });
    auto* close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("btnFechar"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    m_progress->setObjectName(QStringLiteral("mmoProgresso"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pendingOnly);
    buttons->addStretch();
    buttons->addWidget(m_resend);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 3);
    layout->addLayout(buttons);
    layout->addWidget(m_progress, 1);
    carregar();
}

TF_LogMonitoramento::~TF_LogMonitoramento() = default;

void TF_LogMonitoramento::carregar()
{
    monitoring::loadLoggedFailures(m_db, m_session->vCodigoEmpresa, m_pendingOnly->isChecked(), *m_list);
    m_grid->resizeColumnsToContents();
    // An answer can be a long JSON text; its column starts narrow and the user widens it.
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_grid->setColumnWidth(column, std::min(m_grid->columnWidth(column), maxColumnWidth));
    if (m_list->rowCount() > 0)
        m_grid->selectRow(0);
    updateButtons();
}

bool TF_LogMonitoramento::selectLog(qint64 idLog)
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->value(row, QStringLiteral("ID_INTEGRACAO_LOG")).toLongLong() == idLog) {
            m_grid->selectRow(row);
            return true;
        }
    }
    return false;
}

qint64 TF_LogMonitoramento::selectedLog() const
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid() || m_list->value(current.row(), QStringLiteral("PENDENTE")) != QStringLiteral("Sim"))
        return 0;
    return m_list->value(current.row(), QStringLiteral("ID_INTEGRACAO_LOG")).toLongLong();
}

void TF_LogMonitoramento::updateButtons()
{
    m_resend->setEnabled(selectedLog() != 0);
}

void TF_LogMonitoramento::btnReenviarClick()
{
    const qint64 idLog = selectedLog();
    if (idLog == 0)
        return;
    m_resend->setEnabled(false);
    m_session->FormShow();
    monitoring::resendLoggedFailure(*m_session, m_ui, idLog);
    carregar();
}

} // namespace routing
