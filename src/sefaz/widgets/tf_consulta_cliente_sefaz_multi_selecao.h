#pragma once

#include "sefaz/core/sefaz_check.h"
#include "shell/widgets/tf_single_form5.h"

#include <memory>

class QLabel;
class QStandardItemModel;

namespace Ui {
class TF_ConsultaClienteSefazMultiSelecao;
}

namespace routing {

class Database;
class HttpTransport;
class ServiceCancelGate;
class ProgressDisplay;
class TF_SEFAZ;
class Ui;

// The SEFAZ check of the marked pending orders before a dispatch, with its result grid.
class TF_ConsultaClienteSefazMultiSelecao : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_ConsultaClienteSefazMultiSelecao(Database& db, Ui& ui, QWidget* parent = nullptr);
    ~TF_ConsultaClienteSefazMultiSelecao() override;

    // Shows the window (which runs the check) when a marked order's category asks for the check; false when
    // the user cancelled it.
    bool gerenciaConsultaClienteSefaz(SelectableListModel& pending);
    // Empties the results and runs the check over the pending list given to gerenciaConsultaClienteSefaz.
    void FormShow();

    QStandardItemModel* memPedidos() const { return m_results; }
    QLabel* label() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addRow(const SefazResultRow& row);

    Database& m_db;
    Ui& m_dialogs;
    std::unique_ptr<::Ui::TF_ConsultaClienteSefazMultiSelecao> m_ui;
    std::unique_ptr<HttpTransport> m_transport;
    std::unique_ptr<ServiceCancelGate> m_cancelGate;
    std::unique_ptr<TF_SEFAZ> m_consult;
    std::unique_ptr<ProgressDisplay> m_progress;
    SelectableListModel* m_pending = nullptr;
    bool m_cancelled = false;
    QStandardItemModel* m_results;
};

} // namespace routing
