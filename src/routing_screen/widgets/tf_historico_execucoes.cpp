/*
 * Lets the user search the journal of runs of one company by operation and period. The constructor
 * fills the filter with its defaults but reads no runs; localizar() takes the filter's current
 * values and reloads the one model that the grid shows. The search button calls it, and a caller
 * that wants rows on opening must call it too.
 */
#include "routing_screen/widgets/tf_historico_execucoes.h"

#include "routing_screen/core/run_history.h"
#include "routing_screen/widgets/date_edit.h"
#include "routing_screen/widgets/list_grid.h"
#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "shell/widgets/input_hold.h"
#include "ui_tf_historico_execucoes.h"

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>

namespace routing {

TF_HistoricoExecucoes::TF_HistoricoExecucoes(Database& db, int company, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<::Ui::TF_HistoricoExecucoes>())
    , m_db(db)
    , m_company(company)
    , m_runs(new RecordListModel(this))
{
    m_ui->setupUi(this);
    // "Todas" (no data: every operation) comes from the form; the operations are the journal's own.
    for (const QString& operation : run_history::operations())
        m_ui->cmbOperacao->addItem(operation, operation);
    const QDate today = db.DataHoraServidor().date();
    // With the server's date on the 15th, the period runs from the 8th to the 15th, both days
    // included, whatever the workstation's clock says.
    m_ui->edtDataInicial->setDate(today.addDays(-7));
    m_ui->edtDataFinal->setDate(today);
    m_ui->cxGridHistorico->setList(m_runs, run_history::definition());
    m_ui->cxGridHistorico->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    connect(m_ui->B_Localizar, &QPushButton::clicked, this, [this] {
        runOperation([this] {
            m_db.resetCancel(); // a new search: a cancel ended the one before
            localizar();
        });
    });
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here because the unique_ptr must see the complete Ui class to delete it, and the header
// just declares that class.
TF_HistoricoExecucoes::~TF_HistoricoExecucoes() = default;

QComboBox* TF_HistoricoExecucoes::operacao() const
{
    return m_ui->cmbOperacao;
}

QDateEdit* TF_HistoricoExecucoes::dataInicial() const
{
    return m_ui->edtDataInicial;
}

QDateEdit* TF_HistoricoExecucoes::dataFinal() const
{
    return m_ui->edtDataFinal;
}

ListGrid* TF_HistoricoExecucoes::grid() const
{
    return m_ui->cxGridHistorico;
}

void TF_HistoricoExecucoes::localizar()
{
    // "Todas" carries no data, so its currentData() becomes an empty text, which load() takes as
    // every operation.
    run_history::load(m_db,
                      m_company,
                      m_ui->edtDataInicial->date(),
                      m_ui->edtDataFinal->date(),
                      m_ui->cmbOperacao->currentData().toString(),
                      *m_runs);
}

} // namespace routing
