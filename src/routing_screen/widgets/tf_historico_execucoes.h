#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;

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

    // Reads the runs the filter asks for.
    void localizar();
    QComboBox* operacao() const { return m_operacao; }
    QDateEdit* dataInicial() const { return m_dataInicial; }
    QDateEdit* dataFinal() const { return m_dataFinal; }
    ListGrid* grid() const { return m_grid; }

private:
    Database& m_db;
    int m_company;
    QComboBox* m_operacao;
    QDateEdit* m_dataInicial;
    QDateEdit* m_dataFinal;
    RecordListModel* m_runs;
    ListGrid* m_grid;
};

} // namespace routing
