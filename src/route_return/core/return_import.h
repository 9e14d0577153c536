#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace routing {

class ProgressDisplay;
class Database;
class RunJournal;
class Ui;
} // namespace routing

namespace routing::route_return {

// One problem an import reports, as the importer windows list it.
struct Inconsistency {
    QVariant pedido; // the order number as read; 0 for a problem of the route itself
    QString placa;
    QString mensagem;
    qint64 romaneio = 0; // the manifest the order was to join
};

// One order line as an analysis lists it.
struct AnalysedLine {
    QString rota;
    QString placa;
    QVariant pedido;
    QString ordem;     // the loading order as read
    QString resultado; // acceptedText, or why the line would be rejected
};

enum class ImportMode {
    Import,
    // Every check and write inside a transaction that is always rolled back; no number drawn is kept.
    Analysis
};

// What an import reads from the routing screen.
struct ImportSettings {
    int company = 0;
    QVariantMap parameters; // the company's parameter row
    // The toll expense type (0 when the company has none); only PathFind uses it.
    double idTipoDespesaPedagio = 0;
    ImportMode mode = ImportMode::Import;
    // Where the import shows how far it has got (the lines checked, then the writing); none when null.
    ProgressDisplay* progress = nullptr;
    // Where an import (not an analysis) counts what it read and kept; set by the importers themselves.
    RunJournal* journal = nullptr;
};

// The import result (the new return's key, 0 when orders were rejected, -1 on failure) and what the
// run found.
struct ImportOutcome {
    double result = 0;
    qint64 keptReturn = 0; // the route return the import kept (a partial Visilog import keeps one too)
    QList<Inconsistency> inconsistencies;
    QList<AnalysedLine> analysis;
};

extern const QString importedMessage;
extern const QString rejectedMessage;
extern const QString failedMessagePrefix;
extern const QString acceptedText;

// An import journaled as operation (a file's reading with it); an analysis is not journaled, and an
// import whose settings carry a journal already is part of that run. import gets the Ui and the settings
// to run with.
ImportOutcome journaledImport(Database& db,
                              Ui& ui,
                              const ImportSettings& settings,
                              const QString& operation,
                              const QString& path,
                              const std::function<ImportOutcome(Ui& ui, const ImportSettings& settings)>& import);

// Roadnet's route file. A file that cannot be read throws before the run begins.
ImportOutcome importRoadnet(Database& db, Ui& ui, const ImportSettings& settings, const QString& path);
// PathFind's route file; monitoringLayout reads the detail layout of companies that monitor their trips
// through PathFind.
ImportOutcome
importPathFind(Database& db, Ui& ui, const ImportSettings& settings, const QString& path, bool monitoringLayout);

// Whether the company reads PathFind's monitoring layout (it monitors its trips through PathFind).
bool usesPathFindMonitoringLayout(const QVariantMap& parameters);
// The parameters' toll expense type, 0 when there is none.
double tollExpenseType(const QVariantMap& parameters);

} // namespace routing::route_return
