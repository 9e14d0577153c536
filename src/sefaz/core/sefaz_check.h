#pragma once

#include "shell/core/clock.h"

#include <QList>
#include <QString>
#include <functional>

namespace routing {

class Database;
class ProgressDisplay;
class SelectableListModel;
class TF_SEFAZ;

// One verified order in the check's result list.
struct SefazResultRow {
    double PEDIDO = 0;
    QString CLIENTE;
    QString SITUACAO;
    QString BLOQUEADO;
    QString COR; // "Green", "Red" or "clBlack"
};

// Checks, before a dispatch, the state registration of the clients of the marked pending orders whose
// category asks for it; blocks the orders of inactive clients and unmarks them.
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
    SefazResultRow checkOrder(SelectableListModel& pending, int row);
    void recordOccurrence(double client, const QString& history, const QString& cnpj, const QString& answer);
    void block(double client);
    void setOrderStatus(double order, const QString& status);

    Database& m_db;
    TF_SEFAZ& m_consult;
    WorkstationClock m_clock;
};

} // namespace routing
