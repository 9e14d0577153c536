#pragma once

#include "route_return/core/return_import.h"
#include "shell/widgets/tf_single_form5.h"

#include <QVariantMap>
#include <functional>
#include <memory>

namespace Ui {
class TF_ImportacaoRotas;
}

namespace routing {

class ProgressDisplay;

class Database;
class RecordListModel;
class RunJournal;
class Ui;

// What the file importers' windows share: the inconsistency list of the last run ("Pedido", "Placa",
// "Mensagem") with its "Exportar" button, the toll expense type, and "Analisar", which runs the same
// file again as an analysis that keeps nothing and lists what each order line would become.
class TF_ImportacaoRotas : public TF_Single_Form5 {
    Q_OBJECT
public:
    ~TF_ImportacaoRotas() override;

    // A null toll expense type is 0.
    void setIdTipoDespesaPedagio(const QVariant& value) { m_idTipoDespesaPedagio = value.toDouble(); }
    // Where an import shows how far it has got.
    void setProgress(ProgressDisplay* progress) { m_progress = progress; }
    // The journaled run an import is part of (Visilog's, which began by asking the service); none when null.
    void setJournal(RunJournal* journal) { m_journal = journal; }
    double idTipoDespesaPedagio() const { return m_idTipoDespesaPedagio; }
    RecordListModel& inconsistencias() const { return *m_inconsistencias; }
    RecordListModel& analise() const { return *m_analise; }

    // Exports the list shown (the inconsistencies, or the analysis once made) through the grid export.
    void btnExportarExcelClick();
    void btnAnalisarClick();

protected:
    using Importer =
        std::function<route_return::ImportOutcome(Database&, Ui&, const route_return::ImportSettings&, const QString&)>;
    TF_ImportacaoRotas(Database& db, Ui& ui, const QVariantMap& parameters, const QString& caption, QWidget* parent);
    // Imports the file for the company; returns the import result.
    double run(const Importer& importer, const QString& caminho, int codigo_empresa);

private:
    // The orders this window's last import linked are named so by an analysis, not as already linked.
    void markJustImported(QList<route_return::AnalysedLine>& lines) const;
    route_return::ImportSettings settings(int company, route_return::ImportMode mode) const;

    std::unique_ptr<::Ui::TF_ImportacaoRotas> m_ui;
    Database& m_db;
    Ui& m_dialogs;
    ProgressDisplay* m_progress = nullptr;
    RunJournal* m_journal = nullptr;
    QVariantMap m_parameters;
    double m_idTipoDespesaPedagio = 0;
    RecordListModel* m_inconsistencias;
    RecordListModel* m_analise;
    Importer m_lastImporter;
    QString m_lastFile;
    int m_lastCompany = 0;
    qint64 m_lastReturn = 0; // the route return the last import kept, 0 when none
};

// Roadnet's route file.
class TF_ImportacaoRoadnetRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    TF_ImportacaoRoadnetRotas(Database& db, Ui& ui, const QVariantMap& parameters, QWidget* parent = nullptr);
    double processaRetorno(const QString& caminho, int codigo_empresa);
};

// PathFind's route file, in its plain layout or in the layout of companies that monitor their trips
// through PathFind.
class TF_ImportacaoPathFindRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    TF_ImportacaoPathFindRotas(Database& db, Ui& ui, const QVariantMap& parameters, QWidget* parent = nullptr);
    double processaRetorno(const QString& caminho, int codigo_empresa);
    double processaRetorno14_6(const QString& caminho, int codigo_empresa);
};

// Visilog's routes, as its route service answered them: the list is read from the table.
class TF_ImportacaoVisilogRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    TF_ImportacaoVisilogRotas(
        Database& db, Ui& ui, const QVariantMap& parameters, int codigo_empresa, QWidget* parent = nullptr);
    double processaRetorno(const QString& arquivoJSon);

private:
    int m_company;
};

} // namespace routing
