#pragma once

#include "routing_screen/core/list_definitions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace routing {

class Database;
class RecordListModel;

// "Verificar Endereços": the delivery addresses of orders that a route planner cannot place. An order's
// delivery address is its delivery place's when it names one, else its delivery client's (the same
// choice the planners' files make).
namespace address_check {

// One thing wrong with an order's delivery address, in Portuguese for the user.
struct Problem {
    qint64 order = 0;
    qint64 client = 0; // the delivery client
    QString text;
};

// The problems of the given orders' addresses, in one statement: by order, and for each order in the
// order of the checks (CEP, city, state, coordinates, another client at the same point). The CEP must
// have 8 digits (hyphens and dots aside) within its state's ranges; the coordinates must read as numbers
// ("." or "," decimals), not zero, inside Brazil and inside the state's rectangle; and no other client's
// address (its own or an active delivery place's, anywhere in the database) may stand at the same point
// (to the fifth decimal, about a metre) with another CEP. An address abroad (UF "EX") is no planner's to
// place and is not checked.
QList<Problem> check(Database& db, const QList<qint64>& orders);

// The problems of each order, in the check's order.
QHash<qint64, QStringList> byOrder(const QList<Problem>& problems);

// The problems as a list (PEDIDO, CLIENTE, PROBLEMA), one row per problem, and its columns "Pedido",
// "Cliente", "Problema", as the command line prints them.
void fill(RecordListModel& list, const QList<Problem>& problems);
const ListDefinition& problemsDefinition();

} // namespace address_check
} // namespace routing
