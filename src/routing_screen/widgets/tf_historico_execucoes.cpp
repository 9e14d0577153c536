#include "routing_screen/widgets/tf_historico_execucoes.h"

#include "routing_screen/core/run_history.h"
#include "routing_screen/widgets/date_edit.h"
#include "routing_screen/widgets/list_grid.h"
#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "shell/widgets/input_hold.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace routing {

TF_HistoricoExecucoes::TF_HistoricoExecucoes(Database& db, int company, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_company(company)
    , m_runs(new RecordListModel(this))
{
    setObjectName(QStringLiteral("TF_HistoricoExecucoes"));
    setWindowTitle(QStringLiteral("Histórico de Execuções"));
    resize(1100, 520);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Operação"), this));
    m_operacao = new QComboBox(this);
    m_operacao->setObjectName(QStringLiteral("cmbOperacao"));
    m_operacao->addItem(QStringLiteral("Todas"), QString());
    for (const QString& operation : run_history::operations())
        m_operacao->addItem(operation, operation);
    filter->addWidget(m_operacao);
    filter->addSpacing(16);
    filter->addWidget(new QLabel(QStringLiteral("Período"), this));
    const QDate today = db.DataHoraServidor().date();
    m_dataInicial = dateEdit(QStringLiteral("edtDataInicial"), this);
    m_dataInicial->setDate(today.addDays(-7));
    m_dataFinal = dateEdit(QStringLiteral("edtDataFinal"), this);
    m_dataFinal->setDate(today);
    filter->addWidget(m_dataInicial);
    filter->addWidget(m_dataFinal);
    auto* find = new QPushButton(QStringLiteral("&Localizar"), this);
    find->setObjectName(QStringLiteral("B_Localizar"));
    filter->addWidget(find);
    filter->addStretch();

    m_grid = new ListGrid(QStringLiteral("cxGridHistorico"), m_runs, run_history::definition(), this);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buttons);
    connect(find, &QPushButton::clicked, this, [this] {
        runOperation([this] {
            m_db.resetCancel(); // a new search: a cancel ended the one before
            localizar();
        });
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TF_HistoricoExecucoes::localizar()
{
    run_history::load(
        m_db, m_company, m_dataInicial->date(), m_dataFinal->date(), m_operacao->currentData().toString(), *m_runs);
}

} // namespace routing
