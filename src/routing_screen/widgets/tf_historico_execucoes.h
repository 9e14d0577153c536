#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QDateEdit;

namespace Ui {
class TF_HistoricoExecucoes;
}

namespace routing {

class Database;
class ListGrid;
class RecordListModel;

// "Histórico": the company's journal of runs (dispatches, imports, initial loads, monitoring operations),
// filtered by operation and by the period in which they began.
class TF_HistoricoExecucoes : public QDialog {
    Q_OBJECT
public:
    TF_HistoricoExecucoes(Database& db, int company, QWidget* parent = nullptr);
    ~TF_HistoricoExecucoes() override;

    // Reads the runs the filter asks for.
    void localizar();
    QComboBox* operacao() const;
    QDateEdit* dataInicial() const;
    QDateEdit* dataFinal() const;
    ListGrid* grid() const;

private:
    std::unique_ptr<::Ui::TF_HistoricoExecucoes> m_ui;
    Database& m_db;
    int m_company;
    RecordListModel* m_runs;
};

} // namespace routing
