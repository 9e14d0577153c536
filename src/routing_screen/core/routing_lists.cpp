/*
 * Runs the statements from the query builders and fills the list models with their rows, then
 * turns the rows a user marked into numeric keys held by the Database. Order and client searches
 * depend on the company's parameter row, because its date kind decides which date column is
 * searched. Key 1 holds orders, 2 vehicles, 3 product families and 4 product groups.
 */
#include "routing_screen/core/routing_lists.h"

#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/database.h"

#include <QAbstractProxyModel>

namespace routing::routing_lists {

namespace {

QDateTime midnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

void load(Database& db, RecordListModel& model, const QString& sql, const QVariantMap& params = {})
{
    Rows query = db.run(sql, params);
    model.load(query);
}

// The marked rows' values of some fields, in the list's order.
QList<QList<double>> markedValues(const SelectableListModel& list, const QStringList& fields)
{
    // There is one inner list per field even when the model is closed, so callers may index the
    // result without a check. The lists stay parallel: position n in each belongs to the same
    // marked row, and an unknown field adds 0 instead of being skipped.
    QList<QList<double>> values(fields.size());
    if (!list.isOpen())
        return values;
    QList<int> columns;
    for (const QString& field : fields)
        columns << list.fieldIndex(field);
    for (int row : list.markedRows()) {
        for (int i = 0; i < fields.size(); ++i)
            values[i] << (columns[i] < 0 ? 0.0 : list.value(row, columns[i]).toDouble());
    }
    return values;
}

} // namespace

QVariantMap companyParameters(Database& db, int company)
{
    Rows query = db.run(queries::parameters(), {{QStringLiteral("CODIGO_EMPRESA"), company}});
    query.next();
    return query.row();
}

int layoutCode(const QVariantMap& parameters)
{
    return parameters.value(QStringLiteral("LAYOUT_EXPORTACAO_DADOS")).toInt();
}

void loadOrders(Database& db,
                queries::OrderList list,
                int company,
                const QVariantMap& parameters,
                const QDate& from,
                const QDate& to,
                RecordListModel& model)
{
    // The company's date kind picks the order column, so each search reads one date index.
    const QString kind = parameters.value(QStringLiteral("ROTEIRIZAR_PEDIDOS_FILTRO")).toString();
    // The kind is trimmed because the lookup compares exactly; a padded 'F ' would pick no column
    // and list nothing.
    load(db,
         model,
         queries::orderList(list, queries::dateColumnForKind(kind.trimmed())),
         {{QStringLiteral("CODIGO_EMPRESA"), company},
          {QStringLiteral("DATA_INICIAL"), midnight(from)},
          {QStringLiteral("DATA_FINAL"), midnight(to)}});
}

void loadOrders(
    Database& db, queries::OrderList list, int company, const QDate& from, const QDate& to, RecordListModel& model)
{
    loadOrders(db, list, company, companyParameters(db, company), from, to, model);
}

void loadRoutedLoads(Database& db, int company, const QDate& from, const QDate& to, RecordListModel& model)
{
    load(db,
         model,
         queries::routedLoads(),
         {{QStringLiteral("CODIGO_EMPRESA"), company},
          {QStringLiteral("DATA_INICIAL"), midnight(from)},
          {QStringLiteral("DATA_FINAL"), midnight(to)}});
}

void loadProducts(Database& db, RecordListModel& model)
{
    load(db, model, queries::products());
}

void loadVehicles(Database& db, RecordListModel& model)
{
    load(db, model, queries::vehicles());
}

std::pair<QString, QVariantMap> initialLoadClientsQuery(Database& db, int company, const QDate& from, const QDate& to)
{
    // The parameter row is read on each call, so a changed date kind takes effect with the next
    // search.
    const QString kind = companyParameters(db, company).value(QStringLiteral("ROTEIRIZAR_PEDIDOS_FILTRO")).toString();
    return {queries::initialLoadClients(kind.trimmed()),
            {{QStringLiteral("CODIGO_EMPRESA"), company},
             {QStringLiteral("DATA_FATURAMENTO_INICIAL"), midnight(from)},
             {QStringLiteral("DATA_FATURAMENTO_FINAL"), midnight(to)}}};
}

void loadInitialLoadClients(Database& db, int company, const QDate& from, const QDate& to, RecordListModel& model)
{
    const auto [sql, params] = initialLoadClientsQuery(db, company, from, to);
    load(db, model, sql, params);
}

int ClausulaPedidosSelecionados(Database& db, const SelectableListModel& orders)
{
    const QList<double> keys = markedValues(orders, {QStringLiteral("SEQUENCIAL_PEDIDO")}).first();
    db.SubstituiClausulaInNumeros(1, keys);
    return int(keys.size());
}

int ClausulaVeiculosSelecionados(Database& db, const SelectableListModel& vehicles)
{
    // Clearing comes first; after the insert it would remove the keys just written.
    db.LimpaClausulaIn(2);
    const QList<double> keys = markedValues(vehicles, {QStringLiteral("CODIGO")}).first();
    db.InsereClausulaInNumeros(2, keys);
    return int(keys.size());
}

int ClausulaProdutosSelecionados(Database& db, const SelectableListModel& products)
{
    db.LimpaClausulaIn(3);
    db.LimpaClausulaIn(4);
    // A family is repeated for each marked group: two groups of family 5 put 5 into key 3 twice.
    // The returned count is therefore the number of marked rows, not of distinct families.
    const QList<QList<double>> keys =
        markedValues(products, {QStringLiteral("CODIGO_FAMILIA"), QStringLiteral("CODIGO_GRUPO")});
    db.InsereClausulaInNumeros(3, keys[0]);
    db.InsereClausulaInNumeros(4, keys[1]);
    return int(keys[0].size());
}

void markShownRows(SelectableListModel& list, const QAbstractItemModel& shown, int value)
{
    // A filter's row numbers differ from the list's: if it shows list rows 2 and 5 as 0 and 1, {2,
    // 5} is collected. Only one proxy level is undone, so the filter must sit directly on the
    // list. All rows are gathered before any mark changes, so a filter that reacts to marks cannot
    // shift the numbers midway.
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(&shown);
    QList<int> rows;
    rows.reserve(shown.rowCount());
    for (int row = 0; row < shown.rowCount(); ++row)
        rows << (proxy ? proxy->mapToSource(proxy->index(row, 0)).row() : row);
    list.applyMarks(rows, value);
}

} // namespace routing::routing_lists
