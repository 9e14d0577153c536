/*
 * Answers the questions an import asks about its orders and vehicles from data read in bulk
 * beforehand. The two read methods must run first: they send the file's values as one JSON array
 * and fill hashes that rejection() and vehicle() then consult without further queries. OrderChecks
 * also remembers the orders routed during the run, which the database read at the start cannot
 * show. Plates are normalised in C++ and in SQL by the same rule, so both sides meet on equal
 * keys. runSequence gives an analysis its own temporary sequence in place of the real one.
 */
#include "route_return/core/return_checks.h"

#include "shell/core/database.h"

#include <QJsonDocument>

namespace routing::route_return {

const QString vehicleMissing = QStringLiteral("Veículo não cadastrado.");

namespace {

const QString otherCompany = QStringLiteral("O pedido não é da empresa selecionada.");
const QString alreadyRouted = QStringLiteral("O pedido já está vinculado ao romaneio ");
const QString cancelled = QStringLiteral("O pedido está cancelado ou reprovado.");

// The SQL side of comparablePlate.
QString plateExpression(PlateRule rule)
{
    // Each case must give the same text as comparablePlate for the same rule: the result is both
    // the SQL filter and the key stored in the hash, so a difference would make vehicles go
    // unfound.
    switch (rule) {
    case PlateRule::Roadnet:
        return QStringLiteral("REPLACE(REPLACE(BTRIM(E.NUMERO_PLACA), '-', ''), ' ', '')");
    case PlateRule::PathFind:
        return QStringLiteral("REPLACE(BTRIM(E.NUMERO_PLACA), '-', ' ')");
    case PlateRule::Visilog:
        break;
    }
    return QStringLiteral("REPLACE(REPLACE(E.NUMERO_PLACA, '-', ''), ' ', '')");
}

} // namespace

QString comparablePlate(const QString& plate, PlateRule rule)
{
    QString text = rule == PlateRule::Visilog ? plate : plate.trimmed();
    // "ABC-1234" becomes "ABC 1234" here and "ABC1234" under the other two rules. So for PathFind
    // a plate written without any separator does not match one that has it.
    if (rule == PlateRule::PathFind)
        return text.replace(QLatin1Char('-'), QLatin1Char(' '));
    return text.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
}

QString jsonText(const QJsonArray& rows)
{
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

void OrderChecks::read(Database& db, int company, const QList<FileNumber>& orders)
{
    QJsonArray numbers;
    for (const FileNumber& order : orders) {
        // A number with a fraction names no order and is left out of the query; rejection() gets
        // no key for it and answers as for an unknown order. Keys travel as strings and are cast
        // to bigint on the server.
        if (const auto whole = order.wholeNumber())
            numbers << QString::number(*whole);
    }
    // Nothing to look up: no statement runs and m_orders stays as it was.
    if (numbers.isEmpty())
        return;
    const QVariantMap params{{QStringLiteral("CODIGO_EMPRESA"), company},
                             {QStringLiteral("PEDIDOS"), jsonText(numbers)}};
    // Shared by both statements, so the rows locked and the rows read are chosen by the same
    // condition.
    const QString fileOrders =
        QStringLiteral(" WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
                       "   AND P.SEQUENCIAL_PEDIDO IN (SELECT CAST(JSON_ARRAY_ELEMENTS_TEXT(CAST(:PEDIDOS AS json)) "
                       "AS bigint))\n");
    // Locked first, then read by a statement of its own: one that waited on another session's import then
    // sees that import's manifest, which a statement begun before it committed could not.
    db.run(QStringLiteral("SELECT 1 FROM VALTO_VEN.PEDIDO P\n") + fileOrders +
               QStringLiteral(" ORDER BY P.SEQUENCIAL_PEDIDO\n   FOR UPDATE"),
           params);
    // The order's manifest is one that exists: a number left in the order without its manifest is none.
    Rows query =
        db.run(QStringLiteral("SELECT P.SEQUENCIAL_PEDIDO, COALESCE(R.SEQUENCIAL_ROMANEIO, 0), P.SITUACAO\n"
                              "  FROM VALTO_VEN.PEDIDO P\n"
                              "  LEFT JOIN VALTO_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO\n") +
                   fileOrders,
               params);
    // Orders of another company or unknown ones return no row, and their absence from the hash is
    // what rejection() reports.
    while (query.next())
        m_orders.insert(query.value(0).toLongLong(), {query.value(1).toLongLong(), query.value(2).toString()});
}

QString OrderChecks::rejection(std::optional<qint64> order) const
{
    // An empty key takes the same path as a key that was not found, so *order is not read below
    // without a value.
    const auto found = order ? m_orders.constFind(*order) : m_orders.constEnd();
    if (found == m_orders.constEnd())
        return otherCompany;
    const qint64 routedHere = m_routedHere.value(*order);
    // A manifest given during this run wins over the stored one. With neither, both are 0 and the
    // order counts as free; a repeated order in the same file is thus rejected with the manifest
    // it has just received.
    const qint64 manifest = routedHere ? routedHere : found->manifest;
    // Tested before the status, so an order both routed and cancelled is reported as routed.
    if (manifest != 0)
        return alreadyRouted + QString::number(manifest) + QLatin1Char('.');
    if (found->situacao == QLatin1String("C") || found->situacao == QLatin1String("R"))
        return cancelled;
    return {};
}

void VehicleLookup::read(Database& db, PlateRule rule, const QStringList& plates)
{
    // Remembered so that vehicle() normalises its argument by the rule the hash was filled with;
    // set before the early return for the same reason.
    m_rule = rule;
    QJsonArray comparable;
    for (const QString& plate : plates)
        comparable << comparablePlate(plate, rule);
    if (comparable.isEmpty())
        return;
    const QString plate = plateExpression(rule);
    // arg() fills every %1 with the same expression, as DISTINCT ON needs it to lead the ORDER BY.
    // The vehicle code comes second, so of several active vehicles with one plate the lowest code
    // is taken.
    Rows query = db.run(QStringLiteral("SELECT DISTINCT ON (%1) %1, E.CODIGO_EQUIPAMENTO\n"
                                       "  FROM VALTO_FRO.EQUIPAMENTO E\n"
                                       "  LEFT JOIN VALTO_FIS.BEM B ON B.ID_BEM = E.ID_BEM\n"
                                       "  LEFT JOIN VALTO_FRO.MODELO M ON M.CODIGO_MODELO = E.CODIGO_MODELO\n"
                                       " WHERE %1 IN (SELECT JSON_ARRAY_ELEMENTS_TEXT(CAST(:PLACAS AS json)))\n"
                                       "   AND E.ATIVO_INATIVO = 'A'\n"
                                       " ORDER BY %1, E.CODIGO_EQUIPAMENTO")
                            .arg(plate),
                        {{QStringLiteral("PLACAS"), jsonText(comparable)}});
    while (query.next())
        m_vehicles.insert(query.value(0).toString(), query.value(1).toLongLong());
}

qint64 VehicleLookup::vehicle(const QString& plate) const
{
    // value() gives 0 for a missing key, which is the "no vehicle" answer.
    return m_vehicles.value(comparablePlate(plate, m_rule));
}

QString runSequence(Database& db, ImportMode mode, const QString& name)
{
    if (mode == ImportMode::Import)
        return name;
    // A name such as "schema.seq" gives the table name "seq_analise" and the copy
    // "pg_temp.seq_analise".
    const QString table = name.section(QLatin1Char('.'), -1) + QStringLiteral("_analise");
    const QString copy = QStringLiteral("pg_temp.") + table;
    // to_regclass yields null instead of an error for an unknown name. A copy made earlier is
    // reused, so its numbering goes on and is not restarted at each call.
    if (db.value(QStringLiteral("SELECT to_regclass(:name) IS NOT NULL"), {{QStringLiteral("name"), copy}}).toBool())
        return copy;
    db.run(QStringLiteral("CREATE TEMP SEQUENCE ") + Database::checkedIdentifier(table));
    // With false as last argument the next nextval returns exactly this value: a sequence at 41
    // already called starts the copy at 42, one at 1 not yet called starts it at 1.
    db.run(QStringLiteral("SELECT setval(CAST(:copy AS regclass), "
                          "(SELECT last_value + CASE WHEN is_called THEN 1 ELSE 0 END FROM ") +
               Database::checkedIdentifier(name) + QStringLiteral("), false)"),
           {{QStringLiteral("copy"), copy}});
    return copy;
}

} // namespace routing::route_return
