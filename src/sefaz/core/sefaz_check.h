#pragma once

#include "sefaz/core/sefaz_consult.h"
#include "shell/core/clock.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace routing {

class Database;
class ProgressDisplay;
class SelectableListModel;

// One verified order in the check's result list.
struct SefazResultRow {
    double PEDIDO = 0;
    QString CLIENTE;
    QString SITUACAO;
    QString BLOQUEADO;
    QString COR; // "Green", "Red" or "clBlack"
};

// Checks, before a dispatch, the state registration of the clients of the marked pending orders whose
// category asks for it; blocks the orders of inactive clients and unmarks them. Each client and state
// is consulted once per run; the rows of a few hundred orders are written together.
class SefazCheck {
public:
    SefazCheck(Database& db, TF_SEFAZ& consult, WorkstationClock clock = systemClock());

    // Whether any marked order's category asks for the check.
    static bool needsCheck(const SelectableListModel& pending);
    // The check loop over the pending list; the progress shows the order being consulted, and each result
    // row is handed over as soon as its order is done.
    QList<SefazResultRow> consultarDadosSefaz(SelectableListModel& pending,
                                              ProgressDisplay& progress,
                                              const std::function<void(const SefazResultRow&)>& onRow = {});

private:
    struct Decision;
    // The (CNPJ, state) of the legal persons of these rows not consulted yet, each once, in the rows'
    // order; firstRow takes the first row of each.
    static QList<std::pair<QString, QString>> documentsOf(const SelectableListModel& pending,
                                                          const QList<int>& rows,
                                                          const QHash<QString, TF_SEFAZ::Consulta>& consults,
                                                          QHash<QString, int>& firstRow);
    // Consults the clients of these rows that the run has not consulted yet.
    void consultClients(const SelectableListModel& pending,
                        const QList<int>& rows,
                        QHash<QString, TF_SEFAZ::Consulta>& consults,
                        ProgressDisplay& progress);
    QList<SefazResultRow> checkChunk(SelectableListModel& pending,
                                     const QList<int>& rows,
                                     const QHash<QString, TF_SEFAZ::Consulta>& consults);
    // Nothing when the order's client could not be consulted.
    std::optional<Decision>
    decide(const SelectableListModel& pending, int row, const QHash<QString, TF_SEFAZ::Consulta>& consults);
    static QString clientText(const SelectableListModel& pending, int row);
    void writeAll(const QList<Decision>& decisions);
    // The order's rows one statement at a time; false after an error (what was written stays).
    bool writeOne(const Decision& decision);
    void recordOccurrence(double client, const QString& history, const QString& cnpj, const QString& answer);
    void block(double client);
    void setOrderStatus(double order, const QString& status);

    Database& m_db;
    TF_SEFAZ& m_consult;
    WorkstationClock m_clock;
};

} // namespace routing
