/*
 * Gathers one planner file in memory and writes it in bulk. begin draws the keys, inserts the
 * return row and loads the orders and vehicles; after that, openRoute starts a manifest, and a
 * line goes through checkOrder and then to accept or rejectLine. These calls only fill the lists
 * of manifests, accepted rows, inconsistencies and analysis lines. finish must come last: it
 * writes the manifests first, because the orders and the waiting steps refer to their keys.
 */
#include "route_return/core/return_run.h"

#include "route_return/core/return_checks.h"
#include "route_return/core/return_file.h"
#include "shell/core/database.h"
#include "shell/core/error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace routing::route_return {

namespace {

// Shown only in the analysis list; the import's inconsistency for the missing vehicle comes from
// lookUpVehicle.
const QString noVehicle = QStringLiteral("A rota não tem veículo cadastrado.");

// Falls back to the value as read when it is no whole number, so the user still sees what the file
// held.
QVariant orderValue(const FileNumber& order)
{
    if (const auto whole = order.wholeNumber())
        return *whole;
    return order.value;
}

} // namespace

// Only stores its arguments. The settings are copied but the database is held by reference and the
// progress display by pointer, so both must outlive the run.
ReturnRun::ReturnRun(Database& db, const ImportSettings& settings, PlateRule plates, OrderFields fields)
    : m_db(db)
    , m_settings(settings)
    , m_plates(plates)
    , m_fields(fields)
{}

// Each key this class draws gets its sequence name from here; a draw by the bare name would ignore
// the mode and let an analysis use up real numbers.
QString ReturnRun::sequence(const QString& name) const
{
    return runSequence(m_db, m_settings.mode, name);
}

// Must run before any route or line, since the later calls depend on the keys, orders and vehicles
// loaded here.
void ReturnRun::begin(const QString& fileName, const QList<FileNumber>& orders, const QStringList& plates, int routes)
{
    // Drawn first because the row below needs it, and writeAcceptedOrders ties its rows to the
    // same key.
    m_returnKey = m_db.ProximosSequenciais(sequence(QStringLiteral("VALTO_VEN.SQ_RETORNO_ROTEIRIZADOR")), 1).first();
    m_db.run(QStringLiteral("INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR\n"
                            "  (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO)\n"
                            "VALUES (:ID_RETORNO_ROTEIRIZADOR, :CODIGO_EMPRESA, valto.sysdate(), :NOME_ARQUIVO, 'F')"),
             {{QStringLiteral("ID_RETORNO_ROTEIRIZADOR"), m_returnKey},
              {QStringLiteral("CODIGO_EMPRESA"), m_settings.company},
              {QStringLiteral("NOME_ARQUIVO"), fileName}});
    // One block for the expected routes. openRoute hands the keys out by position and draws more
    // when the file opens more routes than announced.
    m_manifestKeys = m_db.ProximosSequenciais(sequence(QStringLiteral("VALTO_VEN.SQ_ROMANEIO")), routes);
    m_orders.read(m_db, m_settings.company, orders);
    m_vehicles.read(m_db, m_plates, plates);
    if (ProgressDisplay* display = m_settings.progress) {
        display->start();
        display->setLabel(QStringLiteral("Importando o arquivo ") + fileName + QStringLiteral("..."));
        // checkOrder advances the bar one step per line, so the maximum is the number of orders
        // passed in.
        display->setMaximum(int(orders.size()));
        display->repaint();
        m_progress.emplace(*display);
    }
}

// The inconsistency goes to the manifest open at the time of the call, or to 0 when there is none.
// It does not raise the counter.
qint64 ReturnRun::lookUpVehicle(const QString& plate)
{
    const qint64 vehicle = m_vehicles.vehicle(plate);
    if (vehicle == 0)
        record(0, plate, vehicleMissing);
    return vehicle;
}

void ReturnRun::openRoute(const QString& label, const QString& plate, const FileNumber& km, const FileNumber& toll)
{
    // Keys and manifests match by index: with three keys drawn and two manifests open, the next
    // route takes key index 2; with three open, one more key is drawn first.
    if (m_manifests.size() >= m_manifestKeys.size())
        m_manifestKeys << m_db.ProximosSequenciais(sequence(QStringLiteral("VALTO_VEN.SQ_ROMANEIO")), 1);
    Manifest manifest;
    manifest.key = m_manifestKeys.at(m_manifests.size());
    manifest.label = label;
    m_manifests << manifest; // the vehicle's inconsistency names the new manifest
    m_manifests.last().vehicle = lookUpVehicle(plate);
    // Distance and toll stay text until the INSERT casts them to numeric, so they never pass
    // through a double here.
    m_manifests.last().km = km.text;
    m_manifests.last().toll = toll.text;
}

// 0 stands for no manifest, and record stores it that way for problems found before the first
// route.
qint64 ReturnRun::currentManifest() const
{
    return hasRoute() ? m_manifests.last().key : 0;
}

// 0 means either no route or a route without a vehicle; a caller that must tell them apart asks
// hasRoute first.
qint64 ReturnRun::currentVehicle() const
{
    return hasRoute() ? m_manifests.last().vehicle : 0;
}

// The flag keeps an empty polyline apart from one never given, which is written as NULL. A second
// call for the same route replaces the first text.
void ReturnRun::setPolyline(const QString& text)
{
    if (!hasRoute())
        throw Error(QStringLiteral("O arquivo traz um polyline antes da primeira rota."));
    m_manifests.last().polyline = text;
    m_manifests.last().hasPolyline = true;
}

bool ReturnRun::checkOrder(const OrderLine& line)
{
    // Counted before the checks, so rejected lines move the progress bar too.
    ++m_linesChecked;
    if (m_progress)
        m_progress->step(m_linesChecked);
    const std::optional<qint64> order = line.order.wholeNumber();
    const QString reason = m_orders.rejection(order);
    if (!reason.isEmpty()) {
        // Only a whole number can be matched with a stored order, so other values are left out of
        // the list writeScratchKeys deletes by.
        if (order)
            m_clearedOrders << *order;
        record(orderValue(line.order), line.checkPlate, reason);
        ++m_counter;
        analyse(line, reason);
        return false;
    }
    // Tested before the vehicle because currentVehicle is also 0 without a route; in the other
    // order this line would be an ordinary rejection instead of ending the run.
    if (!hasRoute()) {
        throw Error(QStringLiteral("Linha %1: o pedido %2 não pertence a nenhuma rota (número de rota 0).")
                        .arg(line.number)
                        .arg(line.order.text));
    }
    // No inconsistency per line, as openRoute recorded the plate once. An unknown plate with five
    // otherwise good orders gives one inconsistency but adds five to the counter.
    if (currentVehicle() <= 0) {
        rejectLine(line, noVehicle, false);
        return false;
    }
    return true;
}

// Unlike a rejection in checkOrder, this does not add the order to m_clearedOrders, so its stored
// inconsistencies are not deleted.
void ReturnRun::rejectLine(const OrderLine& line, const QString& reason, bool withRow)
{
    if (withRow)
        record(orderValue(line.order), line.checkPlate, reason);
    ++m_counter;
    analyse(line, reason);
}

// Call only after checkOrder returned true for the same line: the order is dereferenced and the
// last manifest used without another test.
void ReturnRun::accept(const OrderLine& line, const FileNumber& loadingOrder)
{
    const qint64 order = *line.order.wholeNumber();
    m_orders.routed(order, currentManifest());
    m_manifests.last().orders << order;
    // Keys travel as JSON strings and are cast to bigint in the SQL, so a 64-bit key does not
    // depend on how JSON numbers are held. The names must match the column list in
    // writeAcceptedOrders.
    m_acceptedRows << QJsonObject{{QStringLiteral("pedido"), QString::number(order)},
                                  {QStringLiteral("romaneio"), QString::number(currentManifest())},
                                  {QStringLiteral("placa"), line.rowPlate},
                                  {QStringLiteral("ordem"), loadingOrder.text},
                                  {QStringLiteral("codigo"), line.monitoringCode},
                                  {QStringLiteral("poi"), line.pointOfInterest}};
    analyse(line, acceptedText);
}

// Takes the manifest as an argument because the steps that finish runs come after all routes are
// open, when currentManifest would name the last one.
void ReturnRun::recordRouteFailure(qint64 manifest, const QString& plate, const QString& reason)
{
    record(0, plate, reason, manifest);
    ++m_counter;
}

// Raises the counter but not m_linesChecked, which counts only lines that reached checkOrder.
void ReturnRun::recordUnreadableLine(int lineNumber)
{
    record(0, QString(), unreadableLineMessage(lineNumber));
    ++m_counter;
    // The analysis lists every line of the file, this one with the reason it cannot go.
    if (m_settings.mode == ImportMode::Analysis)
        m_analysis << AnalysedLine{hasRoute() ? m_manifests.last().label : QString(),
                                   QString(),
                                   QVariant(),
                                   QString(),
                                   unreadableLineMessage(lineNumber)};
}

void ReturnRun::record(const QVariant& order, const QString& plate, const QString& reason)
{
    record(order, plate, reason, currentManifest());
}

// Leaves the counter alone; callers raise it themselves, because one problem may cover several
// lines or none.
void ReturnRun::record(const QVariant& order, const QString& plate, const QString& reason, qint64 manifest)
{
    m_inconsistencies << Inconsistency{order, plate, reason, manifest};
}

// Does nothing in a real import. It lists the line's own plate, while inconsistencies carry the
// route's plate.
void ReturnRun::analyse(const OrderLine& line, const QString& result)
{
    if (m_settings.mode == ImportMode::Analysis) {
        m_analysis << AnalysedLine{hasRoute() ? m_manifests.last().label : QString(),
                                   line.rowPlate,
                                   orderValue(line.order),
                                   line.loadingOrder,
                                   result};
    }
}

// The scratch keys come last so that inconsistencies added by the waiting steps are numbered as
// well.
void ReturnRun::finish()
{
    if (ProgressDisplay* display = m_settings.progress) {
        display->setPosition(m_linesChecked);
        display->setLabel(QStringLiteral("Gravando os romaneios..."));
        display->repaint();
    }
    writeManifests();
    for (const std::function<void()>& step : std::as_const(m_afterManifests))
        step();
    writeAcceptedOrders();
    writeScratchKeys();
}

void ReturnRun::writeManifests()
{
    if (m_manifests.isEmpty())
        return;
    QJsonArray rows;
    for (const Manifest& manifest : std::as_const(m_manifests)) {
        rows << QJsonObject{{QStringLiteral("romaneio"), QString::number(manifest.key)},
                            {QStringLiteral("veiculo"), QString::number(manifest.vehicle)},
                            {QStringLiteral("km"), manifest.km},
                            {QStringLiteral("pedagio"), manifest.toll},
                            {QStringLiteral("polyline"),
                             manifest.hasPolyline ? QJsonValue(manifest.polyline) : QJsonValue(QJsonValue::Null)}};
    }
    // An empty text cannot be cast to numeric, so a missing or blank parameter becomes 0.
    QString frete = m_settings.parameters.value(QStringLiteral("FRETE_PADRAO")).toString().trimmed();
    if (frete.isEmpty())
        frete = QStringLiteral("0");
    // One statement inserts all manifests from the JSON array. The recordset's column names must
    // equal the JSON keys, since an unmatched column yields NULL rather than an error. Vehicle 0
    // is turned into NULL, so a route without a vehicle still gets its manifest.
    m_db.run(
        QStringLiteral(
            "INSERT INTO VALTO_VEN.ROMANEIO\n"
            "  (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, EXPORTACAO, TIPO_TRANSPORTE, EXPEDIDO, LIBERADO, VALOR_FRETE,\n"
            "   LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO, CODIGO_MODALIDADE_FRETE, FRETE, DATA, DATA_SAIDA,\n"
            "   KM_FINAL, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO, IMPRESSO_FATURAMENTO, IMPRESSO_ESTOQUE,\n"
            "   NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE,\n"
            "   EXPEDICAO_PALM, USUARIO_VISTO, CODIGO_VEICULO, VALOR_PEDAGIO, POLYLINE_ROTEIRIZADOR)\n"
            "SELECT CAST(R.ROMANEIO AS bigint), :CODIGO_EMPRESA, 0, 'PR', 0, 1, 0,\n"
            "       'L', 0, CAST(:FRETE_PADRAO AS numeric), 'E', (SELECT valto.sysdate()), (SELECT valto.sysdate()),\n"
            "       CAST(R.KM AS numeric), 0, 0, 0, 0, 0, 0,\n"
            "       0, 0, 0, 0, 0,\n"
            "       0, :USUARIO, NULLIF(CAST(R.VEICULO AS bigint), 0), CAST(R.PEDAGIO AS numeric), R.POLYLINE\n"
            "  FROM JSON_TO_RECORDSET(CAST(:ROMANEIOS AS json))\n"
            "       AS R(romaneio text, veiculo text, km text, pedagio text, polyline text)"),
        {{QStringLiteral("CODIGO_EMPRESA"), m_settings.company},
         {QStringLiteral("FRETE_PADRAO"), frete},
         {QStringLiteral("USUARIO"), m_db.UsuarioBanco()},
         {QStringLiteral("ROMANEIOS"), jsonText(rows)}});
}

void ReturnRun::writeAcceptedOrders()
{
    if (m_acceptedRows.isEmpty())
        return;
    // One key per accepted row, drawn together and paired by position.
    const QList<qint64> keys = m_db.ProximosSequenciais(
        sequence(QStringLiteral("VALTO_VEN.SQ_RETORNO_ROTEIRIZADOR_PEDIDO")), int(m_acceptedRows.size()));
    for (int i = 0; i < keys.size(); ++i) {
        // toObject returns a copy, so the row has to be stored back once the key is added.
        QJsonObject row = m_acceptedRows[i].toObject();
        row.insert(QStringLiteral("id"), QString::number(keys[i]));
        m_acceptedRows[i] = row;
    }
    // Shared by the INSERT and the UPDATE; ID_ROTA appears in the SQL only for MonitoringRoute.
    const QVariantMap params{{QStringLiteral("ID_RETORNO_ROTEIRIZADOR"), m_returnKey},
                             {QStringLiteral("CODIGO_EMPRESA"), m_settings.company},
                             {QStringLiteral("USUARIO"), m_db.UsuarioBanco()},
                             {QStringLiteral("ID_ROTA"), m_routeId},
                             {QStringLiteral("PEDIDOS"), jsonText(m_acceptedRows)}};
    const QString rows = QStringLiteral("JSON_TO_RECORDSET(CAST(:PEDIDOS AS json))\n"
                                        "       AS R(id text, pedido text, romaneio text, placa text, ordem text, "
                                        "codigo text, poi text)");
    m_db.run(QStringLiteral("INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR_PEDIDO\n"
                            "  (ID_RETORNO_ROTEIRIZADOR_PEDIDO, ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA,\n"
                            "   ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO)\n"
                            "SELECT CAST(R.ID AS bigint), :ID_RETORNO_ROTEIRIZADOR, :CODIGO_EMPRESA, R.PLACA,\n"
                            "       CAST(R.ORDEM AS numeric), CAST(R.PEDIDO AS bigint)\n"
                            "  FROM ") +
                 rows,
             params);
    // Stays empty for OrderFields::Manifest. Each fragment starts with a comma because it follows
    // the last assignment of the SET list.
    QString fields;
    if (m_fields == OrderFields::LoadingOrder)
        fields = QStringLiteral(",\n       ORDEM_CARREGAMENTO = CAST(R.ORDEM AS numeric)");
    if (m_fields == OrderFields::MonitoringRoute)
        fields = QStringLiteral(",\n       ROTA_MONITORAMENTO_ID = :ID_ROTA, ROTA_MONITORAMENTO_CODIGO = R.CODIGO,\n"
                                "       ROTA_MONITORAMENTO_POI = R.POI");
    // Only an order still without a manifest is routed: never one order in two manifests. The host's
    // clock is read once for the statement, as its SYSDATE is, not once per row.
    Rows update = m_db.run(QStringLiteral("UPDATE VALTO_VEN.PEDIDO P\n"
                                          "   SET SEQUENCIAL_ROMANEIO = CAST(R.ROMANEIO AS bigint),\n"
                                          "       USUARIO_INCLUSAO_ROMANEIO = :USUARIO,\n"
                                          "       DATA_INCLUSAO_ROMANEIO = (SELECT valto.sysdate())") +
                               fields + QStringLiteral("\n  FROM ") + rows +
                               QStringLiteral("\n WHERE P.SEQUENCIAL_PEDIDO = CAST(R.PEDIDO AS bigint)\n"
                                              "   AND NOT EXISTS (SELECT 1 FROM VALTO_VEN.ROMANEIO X\n"
                                              "                    WHERE X.SEQUENCIAL_ROMANEIO = "
                                              "P.SEQUENCIAL_ROMANEIO)"),
                           params);
    // With 40 rows accepted and 39 updated, one order already had an existing manifest, so the
    // import must not go on. An order pointing to a manifest that no longer exists still counts as
    // free.
    if (update.affectedRows() != m_acceptedRows.size())
        throw Error(QStringLiteral("Outra sessão vinculou pedidos deste arquivo a um romaneio durante a importação."));
}

void ReturnRun::writeScratchKeys()
{
    if (!m_clearedOrders.isEmpty()) {
        QJsonArray orders;
        for (qint64 order : std::as_const(m_clearedOrders))
            orders << QString::number(order);
        m_db.run(QStringLiteral("DELETE FROM VALTO_VEN.RETORNO_ROTEIRIZADOR_INCONSIS\n"
                                " WHERE SEQUENCIAL_PEDIDO IN (SELECT CAST(JSON_ARRAY_ELEMENTS_TEXT(CAST(:PEDIDOS AS "
                                "json)) AS bigint))"),
                 {{QStringLiteral("PEDIDOS"), jsonText(orders)}});
    }
    // One number per inconsistency, listed under key 1.
    const QList<qint64> keys = m_db.ProximosSequenciais(
        sequence(QStringLiteral("VALTO_VEN.SQ_RETORNO_ROTEIRIZADOR_INCON")), int(m_inconsistencies.size()));
    // The list takes doubles, which hold whole numbers exactly up to 2^53.
    m_db.InsereClausulaInNumeros(1, QList<double>(keys.begin(), keys.end()));
    if (m_listManifests) {
        QList<double> manifests;
        for (const Manifest& manifest : std::as_const(m_manifests))
            manifests << double(manifest.key);
        m_db.InsereClausulaInNumeros(2, manifests);
    }
    // Key 3 holds the orders accepted into the manifest opened last.
    if (hasRoute()) {
        // Without a route this block is skipped and key 3 is not touched.
        m_db.LimpaClausulaIn(3);
        const QList<qint64>& last = m_manifests.last().orders;
        m_db.InsereClausulaInNumeros(3, QList<double>(last.begin(), last.end()));
    }
}

} // namespace routing::route_return
