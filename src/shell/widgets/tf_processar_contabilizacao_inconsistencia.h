#pragma once

#include "shell/widgets/tf_single_form5.h"

#include <memory>

class QPainter;
class QPrinter;

namespace Ui {
class TF_ProcessarContabilizacaoInconsistencia;
}

namespace routing {

class Database;
class RecordListModel;
class Ui;

// Lists the inconsistencies the online accounting recorded, with a printable report.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_ProcessarContabilizacaoInconsistencia(Database& db, Ui& ui, QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // (Re)opens the list.
    void Q_Inconsistencia();
    int rowCount() const;
    const QString& sEmpresaContabil() const { return m_empresa; }
    const QString& sPeriodoContabil() const { return m_periodo; }

    // Lays the report out on a printer (A4 portrait); the moment printed in the footer is given.
    void printReport(QPrinter& printer, const QDateTime& printedAt);

public Q_SLOTS:
    void B_ImprimeClick();

private:
    void updateFooter();

    Database& m_db;
    Ui& m_dialogs;
    std::unique_ptr<::Ui::TF_ProcessarContabilizacaoInconsistencia> m_ui;
    RecordListModel* m_list;
    QString m_empresa;
    QString m_periodo;
};

} // namespace routing
