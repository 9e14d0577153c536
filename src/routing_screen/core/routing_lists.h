#pragma once

#include "routing_screen/core/order_queries.h"

#include <QDate>
#include <QList>
#include <QVariantMap>
#include <utility>

class QAbstractItemModel;

namespace routing {

class Database;
class RecordListModel;
class SelectableListModel;

// Loading the routing screen's lists and collecting their selections; shared by the screen and the CLI.
namespace routing_lists {

// The company's row of VALTO_VEN.PARAMETROS (all columns, upper-case keys); empty when it has none.
QVariantMap companyParameters(Database& db, int company);
// The layout code of a parameter row, 0 when there is none.
int layoutCode(const QVariantMap& parameters);

// Reopens an order list for a company (parameters: its row of VALTO_VEN.PARAMETROS, whose date kind picks
// the order column) and a period of whole days.
void loadOrders(Database& db,
                queries::OrderList list,
                int company,
                const QVariantMap& parameters,
                const QDate& from,
                const QDate& to,
                RecordListModel& model);
// The same, the company's parameters read first.
void loadOrders(
    Database& db, queries::OrderList list, int company, const QDate& from, const QDate& to, RecordListModel& model);
void loadRoutedLoads(Database& db, int company, const QDate& from, const QDate& to, RecordListModel& model);
void loadProducts(Database& db, RecordListModel& model);
void loadVehicles(Database& db, RecordListModel& model);
// The clients list's statement and values (CODIGO_EMPRESA and the client period).
std::pair<QString, QVariantMap> initialLoadClientsQuery(Database& db, int company, const QDate& from, const QDate& to);
void loadInitialLoadClients(Database& db, int company, const QDate& from, const QDate& to, RecordListModel& model);

// Fills key 1 with the marked orders of a list (in the list's order, rows hidden by a grid filter
// included); returns how many. A closed or empty list gives 0.
int ClausulaPedidosSelecionados(Database& db, const SelectableListModel& orders);
// Key 2 with the marked vehicles' CODIGO.
int ClausulaVeiculosSelecionados(Database& db, const SelectableListModel& vehicles);
// Keys 3 and 4 with the marked rows' CODIGO_FAMILIA and CODIGO_GRUPO.
int ClausulaProdutosSelecionados(Database& db, const SelectableListModel& products);

// Sets (value 0 or 1) or inverts (value -1) the marks of the rows a grid shows, given the grid's model
// (the list itself or a filter over it).
void markShownRows(SelectableListModel& list, const QAbstractItemModel& shown, int value);

} // namespace routing_lists
} // namespace routing
