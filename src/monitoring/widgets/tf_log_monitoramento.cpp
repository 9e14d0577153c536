/*
 * Fills a dialog with the failed monitoring calls of one company and lets the user send one again.
 * The constructor connects the widgets and then runs carregar(), which reads the rows, selects the
 * first and refreshes the button. selectedLog() alone decides what may be resent, and both
 * updateButtons() and btnReenviarClick() go by its answer. After a resend the list is read again,
 * so the button follows the new rows.
 */
#include "monitoring/widgets/tf_log_monitoramento.h"

#include "monitoring/core/call_outbox.h"
#include "monitoring/core/monitoring_session.h"
#include "monitoring/widgets/progress_text_pane.h"
#include "net/http_transport.h"
#include "shell/core/record_list_model.h"
#include "shell/widgets/input_hold.h"
#include "shell/widgets/service_cancel_gate.h"
#include "ui_tf_log_monitoramento.h"

#include <QCheckBox>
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
    , m_dialogs(ui)
    , m_ui(std::make_unique<::Ui::TF_LogMonitoramento>())
    , m_transport(std::make_unique<HttpTransport>())
    , m_cancelGate(std::make_unique<ServiceCancelGate>(*m_transport, this))
    , m_list(new RecordListModel(this))
    , m_progress(new ProgressTextPane(ui, this))
    , m_session(std::make_unique<monitoring::MonitoringSession>(db, *m_transport, *m_progress))
{
    m_ui->setupUi(this);
    m_session->vCodigoEmpresa = company;

    // The pane needs the dialogs seam, so Designer cannot create it: it goes below the buttons, and
    // between "Reenviar" and "Fechar" in the tab order.
    m_progress->setObjectName(QStringLiteral("mmoProgresso"));
    m_ui->layout->addWidget(m_progress, 1);
    QWidget::setTabOrder(m_ui->btnReenviar, m_progress);

    connect(m_ui->chkPendentes, &QCheckBox::toggled, this, [this] { runOperation([this] { carregar(); }); });
    // The model goes in before the connection below: setModel() gives the view a new selection
    // model, and a connection made earlier would not be on that one.
    m_ui->grdLog->setModel(m_list);
    connect(m_ui->grdLog->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &TF_LogMonitoramento::updateButtons);
    connect(m_ui->btnReenviar, &QPushButton::clicked, this, [this] { runOperation([this] { btnReenviarClick(); }); });
    connect(m_ui->btnFechar, &QPushButton::clicked, this, &QDialog::accept);
    carregar();
}

TF_LogMonitoramento::~TF_LogMonitoramento() = default;

void TF_LogMonitoramento::carregar()
{
    monitoring::loadLoggedFailures(m_db, m_session->vCodigoEmpresa, m_ui->chkPendentes->isChecked(), *m_list);
    m_ui->grdLog->resizeColumnsToContents();
    // An answer can be a long JSON text; its column starts narrow and the user widens it.
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_ui->grdLog->setColumnWidth(column, std::min(m_ui->grdLog->columnWidth(column), maxColumnWidth));
    if (m_list->rowCount() > 0)
        m_ui->grdLog->selectRow(0);
    // An empty list selects no row, so currentRowChanged cannot be relied on to switch the button
    // off.
    updateButtons();
}

bool TF_LogMonitoramento::selectLog(qint64 idLog)
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->value(row, QStringLiteral("ID_INTEGRACAO_LOG")).toLongLong() == idLog) {
            m_ui->grdLog->selectRow(row);
            return true;
        }
    }
    return false;
}

qint64 TF_LogMonitoramento::selectedLog() const
{
    const QModelIndex current = m_ui->grdLog->currentIndex();
    // Zero stands for "nothing to resend", which covers a list without a current row as well as a
    // row no longer pending.
    if (!current.isValid() || m_list->value(current.row(), QStringLiteral("PENDENTE")) != QStringLiteral("Sim"))
        return 0;
    return m_list->value(current.row(), QStringLiteral("ID_INTEGRACAO_LOG")).toLongLong();
}

void TF_LogMonitoramento::updateButtons()
{
    m_ui->btnReenviar->setEnabled(selectedLog() != 0);
}

void TF_LogMonitoramento::btnReenviarClick()
{
    // Asked again here because the method is public and can be called while the button is
    // disabled.
    const qint64 idLog = selectedLog();
    if (idLog == 0)
        return;
    // Stays off during the resend; carregar() at the end sets it by the row then selected.
    m_ui->btnReenviar->setEnabled(false);
    m_session->FormShow();
    monitoring::resendLoggedFailure(*m_session, m_dialogs, idLog);
    carregar();
}

} // namespace routing
