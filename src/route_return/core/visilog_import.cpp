/*
 * Turns the route service's JSON answer into a return, its manifests and their routed orders.
 * importVisilogPeriod puts a fetch and the caller's import into one journal, while importVisilog
 * takes an answer already in hand. importVisilogAnswer drives a VisilogRun through it: begin once,
 * then importRoute for the routes in answer order, because manifest keys are drawn by position.
 * Rejections are both stored and kept in memory, since an analysis or a failed run does not commit
 * its rows. An analysis goes through the same writes as an import and differs in ending without a
 * commit.
 */
#include "route_return/core/visilog_import.h"

#include "net/json_answer.h"
#include "route_return/core/file_import.h"
#include "route_return/core/return_checks.h"
#include "route_return/core/visilog_routes.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/error_translation.h"
#include "shell/core/run_journal.h"
#include "shell/core/ui.h"

#include <QJsonObject>
#include <nlohmann/json.hpp>
#include <optional>

namespace routing::route_return {

const QString noActiveRoutesMessage = QStringLiteral("Não foi Encontrada rotas Ativas nesse Período!");

namespace {

const QString noPlate = QStringLiteral("Placa não Cadastrada para a Rota: ");

// One Visilog run: the return row, then each route with its manifest, checks and rows as it comes.
class VisilogRun {
public:
    VisilogRun(Database& db, const ImportSettings& settings)
        : m_db(db)
        , m_settings(settings)
    {}

    // Has to run before importRoute, which relies on the keys, orders and vehicles obtained here.
    // They are read for all routes together rather than route by route.
    void begin(const QList<VisilogRoute>& routes)
    {
        m_returnKey =
            m_db.ProximosSequenciais(sequence(QStringLiteral("VALTO_VEN.SQ_RETORNO_ROTEIRIZADOR")), 1).first();
        m_db.run(QStringLiteral("INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR\n"
                                "  (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO)\n"
                                "VALUES (:ID, :CODIGO_EMPRESA, valto.sysdate(), 'WSVisilog.txt', 'F')"),
                 {{QStringLiteral("ID"), m_returnKey}, {QStringLiteral("CODIGO_EMPRESA"), m_settings.company}});
        QList<FileNumber> orders;
        QStringList plates;
        for (const VisilogRoute& route : routes) {
            plates << route.plate;
            // A route without a plate is rejected whole before its stops are looked at, so its
            // orders need no reading.
            if (!route.plate.isEmpty())
                orders << readableOrders(route);
        }
        m_orders.read(m_db, m_settings.company, orders);
        m_vehicles.read(m_db, PlateRule::Visilog, plates);
        // One key per route, rejected ones included, keeps m_manifestKeys in step with the route
        // index. Of three routes with the second lacking a plate, the second key appears in an
        // inconsistency but in no manifest row.
        m_manifestKeys =
            m_db.ProximosSequenciais(sequence(QStringLiteral("VALTO_VEN.SQ_ROMANEIO")), int(routes.size()));
    }

    void importRoute(const VisilogRoute& route, int index)
    {
        const qint64 manifest = m_manifestKeys.at(index);
        // The analysis names a route by its position from 1; without a plate it shows the
        // service's route code instead.
        const QString label = route.plate.isEmpty() ? route.code : QString::number(index + 1);
        if (route.plate.isEmpty()) {
            record(manifest, 0, QString(), noPlate + route.code);
            // The whole route counts as one rejection, however many stops it has.
            ++m_counter;
            analyse(label, route.plate, {}, noPlate + route.code);
            return;
        }
        const qint64 vehicle = m_vehicles.vehicle(route.plate);
        // An unknown vehicle is recorded but neither counted nor a reason to stop: the orders are
        // still checked, and the manifest is written with vehicle 0 and no carrier.
        if (vehicle == 0)
            record(manifest, 0, route.plate, vehicleMissing);
        const int stops = int(visilogStops(route).size());
        QJsonArray accepted;
        for (int i = 0; i < stops; ++i) {
            const FileNumber order = visilogStopNumber(route, i, "PED_DOC");
            const FileNumber sequence = visilogStopNumber(route, i, "PED_ROTA_SEQ");
            // The loading order is the stop sequence reversed: of 5 stops, sequence 1 is loaded as
            // 5 and sequence 5 as 1. Rejected stops still count in the total, so the accepted ones
            // may leave gaps. The 'g' format writes a whole value without decimals.
            const QString loading = QString::number(double(stops) - sequence.value + 1, 'g', 15);
            const std::optional<qint64> key = order.wholeNumber();
            // An empty reason means accepted. The uses of *key after the rejection branch depend
            // on rejection giving a reason whenever the key is absent.
            const QString reason = m_orders.rejection(key);
            if (!reason.isEmpty()) {
                // The clearing has to come before record, or it would delete the row just written.
                // An order rejected twice in one run therefore keeps one stored row, while the
                // list in memory holds both rejections.
                if (key)
                    limpaInconsistenciaPedido(*key);
                record(manifest, key ? QVariant(*key) : QVariant(), route.plate, reason);
                ++m_counter;
                analyse(label, route.plate, order.text, reason, loading);
                continue;
            }
            // The checks are told at once because the order's own row is updated only after the
            // loop, so the database does not yet show the order as taken.
            m_orders.routed(*key, manifest);
            // The numbers travel as text and are cast in the SQL, so a large order key does not
            // pass through a JSON double.
            accepted << QJsonObject{{QStringLiteral("pedido"), QString::number(*key)},
                                    {QStringLiteral("ordem"), loading},
                                    {QStringLiteral("rota"), visilogStopNumber(route, i, "PED_ROTA").text}};
            analyse(label, route.plate, order.text, acceptedText, loading);
        }
        // A route none of whose orders was accepted leaves no manifest.
        if (accepted.isEmpty())
            return;
        writeManifest(manifest, route.plate, vehicle);
        writeOrders(manifest, route.plate, accepted);
        // Counted after both writes, so a route whose writing throws is not included.
        ++m_routesKept;
        m_ordersKept += int(accepted.size());
    }

    int counter() const { return m_counter; }
    int routesKept() const { return m_routesKept; }
    int ordersKept() const { return m_ordersKept; }
    qint64 returnKey() const { return m_returnKey; }
    const QList<Inconsistency>& inconsistencies() const { return m_inconsistencies; }
    const QList<AnalysedLine>& analysis() const { return m_analysis; }

private:
    QString sequence(const QString& name) const { return runSequence(m_db, m_settings.mode, name); }

    void limpaInconsistenciaPedido(qint64 order)
    {
        // Matches on the order alone, so what earlier runs recorded about it goes too.
        m_db.run(QStringLiteral("DELETE FROM VALTO_VEN.RETORNO_ROTEIRIZADOR_INCONSIS\n"
                                " WHERE SEQUENCIAL_PEDIDO = :SEQUENCIAL_PEDIDO"),
                 {{QStringLiteral("SEQUENCIAL_PEDIDO"), order}});
    }

    // Stored as it occurs, under key 1.
    // An order number that is no key of the host is stored as none.
    void record(qint64 manifest, const QVariant& order, const QString& plate, const QString& reason)
    {
        const qint64 key =
            m_db.ProximosSequenciais(sequence(QStringLiteral("VALTO_VEN.SQ_RETORNO_ROTEIRIZADOR_INCON")), 1).first();
        m_db.run(
            QStringLiteral("INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR_INCONSIS\n"
                           "  (ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO, SEQUENCIAL_PEDIDO, DESCRICAO_INCONSISTENCIA,\n"
                           "   CODIGO_EMPRESA, DATA_IMPORTACAO, PLACA)\n"
                           "VALUES (:ID, :ROMANEIO, :PEDIDO, :DESCRICAO, :EMPRESA, "
                           "CAST(valto.sysdate() AS date), :PLACA)"),
            {{QStringLiteral("ID"), key},
             {QStringLiteral("ROMANEIO"), manifest},
             {QStringLiteral("PEDIDO"), order},
             {QStringLiteral("DESCRICAO"), reason},
             {QStringLiteral("EMPRESA"), m_settings.company},
             {QStringLiteral("PLACA"), plate}});
        // The key joins the list under 1 from which storedInconsistencies later picks this run's
        // rows; a row left out of it would be stored but not shown.
        m_db.InsereClausulaInNumeros(1, {double(key)});
        // This copy serves an analysis, and also a failed run, whose stored rows are not
        // committed.
        m_inconsistencies << Inconsistency{order.isNull() ? QVariant() : order, plate, reason, manifest};
    }

    void analyse(const QString& route,
                 const QString& plate,
                 const QString& order,
                 const QString& result,
                 const QString& loading = {})
    {
        // An import collects no lines, so callers need not test the mode themselves.
        if (m_settings.mode == ImportMode::Analysis)
            m_analysis << AnalysedLine{route, plate, order, loading, result};
    }

    // The orders of a route that read as numbers, to be locked before the run reaches them.
    static QList<FileNumber> readableOrders(const VisilogRoute& route)
    {
        // Filled outside the try so that what was read before a failure is kept: with the third of
        // four stops unreadable, the first two orders are returned. importRoute meets the same
        // stop again and lets the error out there.
        QList<FileNumber> orders;
        try {
            for (int i = 0; i < int(visilogStops(route).size()); ++i)
                orders << visilogStopNumber(route, i, "PED_DOC");
        } catch (const Error&) {
            // The run stops at that stop with its own message.
        }
        return orders;
    }

    void writeManifest(qint64 manifest, const QString& plate, qint64 vehicle)
    {
        // Vehicle 0 stands for a plate that was not found; it has no owner to search by, so the
        // carrier stays null.
        const QVariant carrier = vehicle == 0 ? QVariant() : carrierOf(vehicle);
        // A blank parameter has to become null, because casting an empty text to numeric is an
        // error in PostgreSQL.
        const QString frete = m_settings.parameters.value(QStringLiteral("FRETE_PADRAO")).toString().trimmed();
        m_db.run(
            QStringLiteral(
                "INSERT INTO VALTO_VEN.ROMANEIO\n"
                "  (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, EXPORTACAO, TIPO_TRANSPORTE, EXPEDIDO, LIBERADO,\n"
                "   VALOR_FRETE, LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO, CODIGO_MODALIDADE_FRETE, DATA,\n"
                "   DATA_SAIDA, KM_FINAL, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO, IMPRESSO_FATURAMENTO,\n"
                "   IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, PAGAR_ENTREGA,\n"
                "   DESPESA_ADICIONAL_FRETE, EXPEDICAO_PALM, USUARIO_VISTO, CODIGO_VEICULO,\n"
                "   SEQUENCIAL_TRANSPORTADORA, PLACA_VEICULO)\n"
                "VALUES (:ROMANEIO, :EMPRESA, 0, 'TE', 0, 1, 0, 'L', 0, CAST(:FRETE AS numeric), valto.sysdate(),\n"
                "        valto.sysdate(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, :USUARIO, :VEICULO, :TRANSPORTADORA,\n"
                "        :PLACA)"),
            {{QStringLiteral("ROMANEIO"), manifest},
             {QStringLiteral("EMPRESA"), m_settings.company},
             {QStringLiteral("FRETE"), frete.isEmpty() ? QVariant() : QVariant(frete)},
             {QStringLiteral("USUARIO"), m_db.UsuarioBanco()},
             {QStringLiteral("VEICULO"), vehicle},
             {QStringLiteral("TRANSPORTADORA"), carrier},
             {QStringLiteral("PLACA"), plate}});
    }

    // qryBuscaProprietario: the carrier whose entity has the CNPJ of the vehicle's owner.
    QVariant carrierOf(qint64 vehicle)
    {
        // Several carriers may share the owner's entity; the ordering with LIMIT 1 settles on the
        // lowest key.
        return m_db.value(QStringLiteral("SELECT T.SEQUENCIAL_TRANSPORTADORA\n"
                                         "  FROM VALTO_FRO.EQUIPAMENTO EQ\n"
                                         "  JOIN VALTO_FRO.PROPRIETARIO P ON P.CODIGO_PROPRIETARIO = "
                                         "EQ.CODIGO_PROPRIETARIO\n"
                                         "  JOIN VALTO_VEN.ENTIDADE E ON E.CPF_CNPJ = P.CNPJ_CPF\n"
                                         "  JOIN VALTO_VEN.TRANSPORTADORA T ON T.ID_ENTIDADE = E.ID_ENTIDADE\n"
                                         " WHERE EQ.CODIGO_EQUIPAMENTO = :CODIGO_EQUIPAMENTO\n"
                                         " ORDER BY T.SEQUENCIAL_TRANSPORTADORA\n"
                                         " LIMIT 1"),
                          {{QStringLiteral("CODIGO_EQUIPAMENTO"), vehicle}});
    }

    void writeOrders(qint64 manifest, const QString& plate, QJsonArray rows)
    {
        const QList<qint64> keys = m_db.ProximosSequenciais(
            sequence(QStringLiteral("VALTO_VEN.SQ_RETORNO_ROTEIRIZADOR_PEDIDO")), int(rows.size()));
        for (int i = 0; i < keys.size(); ++i) {
            // toObject gives a copy, so the row has to be put back into the array after the id is
            // added. Keys and rows are paired by position.
            QJsonObject row = rows[i].toObject();
            row.insert(QStringLiteral("id"), QString::number(keys[i]));
            rows[i] = row;
        }
        // One map serves both statements below. The orders go as a single JSON text that the
        // server expands into rows, so the number of statements does not grow with the number of
        // orders.
        const QVariantMap params{{QStringLiteral("RETORNO"), m_returnKey},
                                 {QStringLiteral("EMPRESA"), m_settings.company},
                                 {QStringLiteral("ROMANEIO"), manifest},
                                 {QStringLiteral("PLACA"), plate},
                                 {QStringLiteral("USUARIO"), m_db.UsuarioBanco()},
                                 {QStringLiteral("PEDIDOS"), jsonText(rows)}};
        // The column names must match the JSON keys exactly, in lower case; R.ID and R.PEDIDO
        // still find them because PostgreSQL folds unquoted names to lower case.
        const QString recordset = QStringLiteral("JSON_TO_RECORDSET(CAST(:PEDIDOS AS json)) AS R(id text, pedido "
                                                 "text, ordem text, rota text)");
        m_db.run(QStringLiteral("INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR_PEDIDO\n"
                                "  (ID_RETORNO_ROTEIRIZADOR_PEDIDO, ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA,\n"
                                "   ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO, CODIGO_ROTA_VISILOG)\n"
                                "SELECT CAST(R.ID AS bigint), :RETORNO, :EMPRESA, :PLACA, CAST(R.ORDEM AS numeric),\n"
                                "       CAST(R.PEDIDO AS bigint), CAST(R.ROTA AS numeric)\n"
                                "  FROM ") +
                     recordset,
                 params);
        // Only an order still without a manifest is routed: never one order in two manifests.
        Rows update = m_db.run(QStringLiteral("UPDATE VALTO_VEN.PEDIDO P\n"
                                              "   SET SEQUENCIAL_ROMANEIO = :ROMANEIO,\n"
                                              "       USUARIO_INCLUSAO_ROMANEIO = :USUARIO,\n"
                                              "       DATA_INCLUSAO_ROMANEIO = (SELECT valto.sysdate()),\n"
                                              "       ORDEM_CARREGAMENTO = CAST(R.ORDEM AS numeric)\n"
                                              "  FROM ") +
                                   recordset +
                                   QStringLiteral("\n WHERE P.SEQUENCIAL_PEDIDO = CAST(R.PEDIDO AS bigint)\n"
                                                  "   AND P.SEQUENCIAL_ROMANEIO IS NULL"),
                               params);
        // With 4 accepted orders and 3 rows updated, one was given a manifest in the meantime. The
        // exception abandons the whole import, not just this route, since all routes share one
        // transaction.
        if (update.affectedRows() != rows.size())
            throw Error(
                QStringLiteral("Outra sessão vinculou pedidos destas rotas a um romaneio durante a importação."));
    }

    Database& m_db;
    ImportSettings m_settings;
    // Stays 0 until begin has drawn the key.
    qint64 m_returnKey = 0;
    QList<qint64> m_manifestKeys;
    OrderChecks m_orders;
    VehicleLookup m_vehicles;
    QList<Inconsistency> m_inconsistencies;
    QList<AnalysedLine> m_analysis;
    // Counts rejected orders and routes without a plate. Being 0 is what makes the result a return
    // key and the closing message a success.
    int m_counter = 0;
    int m_routesKept = 0;
    int m_ordersKept = 0;
};

// The answer's text as the message shows it: a long error page is cut.
QString answerExcerpt(const QString& answer)
{
    const QString text = answer.trimmed();
    // A text of 1200 characters is shown as its first 500 and the ellipsis; one of exactly 500 is
    // shown whole.
    return text.size() > 500 ? text.left(500) + QStringLiteral("…") : text;
}

} // namespace

QList<Inconsistency> storedInconsistencies(Database& db)
{
    // Reads through the key list that record fills, so it covers the run since that list was last
    // cleared. PostgreSQL sorts nulls last here, which puts rejections without an order number at
    // the end.
    Rows query = db.run(QStringLiteral("SELECT I.SEQUENCIAL_PEDIDO, I.PLACA, I.DESCRICAO_INCONSISTENCIA, "
                                       "I.SEQUENCIAL_ROMANEIO\n"
                                       "  FROM VALTO_VEN.RETORNO_ROTEIRIZADOR_INCONSIS I\n"
                                       " WHERE I.ID_INCONSISTENCIA IN (SELECT C.NUMERO FROM VALTO.CLAUSULA_IN C "
                                       "WHERE C.CHAVE = 1)\n"
                                       " ORDER BY I.SEQUENCIAL_PEDIDO, I.ID_INCONSISTENCIA"));
    QList<Inconsistency> rows;
    while (query.next()) {
        rows << Inconsistency{query.value(0).isNull() ? QVariant() : QVariant(query.value(0).toLongLong()),
                              query.value(1).toString(),
                              query.value(2).toString(),
                              query.value(3).toLongLong()};
    }
    return rows;
}

namespace {

ImportOutcome importVisilogAnswer(Database& db, Ui& ui, const ImportSettings& settings, const QString& arquivoJSon)
{
    const bool analysis = settings.mode == ImportMode::Analysis;
    ImportOutcome outcome;
    // Declared outside the try so that the handler can still read the rejections gathered before
    // the failure.
    VisilogRun run(db, settings);
    try {
        // In an analysis this outer transaction opens first and also covers the clearing of the
        // key list; nothing commits it.
        std::optional<Database::Transaction> analysisTransaction;
        if (analysis)
            analysisTransaction.emplace(db);
        // Without this, keys left from an earlier run would bring that run's inconsistencies into
        // the outcome.
        db.LimpaClausulaIn(1);
        bool tooDeep = false;
        const nlohmann::ordered_json answer = parseAnswer(arquivoJSon.toStdString(), &tooDeep);
        // Tested before is_discarded so that an answer nested too deeply is reported as such and
        // not as text that is not JSON.
        if (tooDeep)
            throw Error(QStringLiteral("a resposta do serviço de rotas não pôde ser lida: ") + tooDeepText());
        // An error text the service passed on: say it, rather than showing an empty list.
        if (answer.is_discarded())
            throw Error(QStringLiteral("a resposta do serviço de rotas não é JSON: ") + answerExcerpt(arquivoJSon));
        // Read before the import's transaction opens, so an answer of the wrong shape fails
        // without a return row having been inserted.
        const QList<VisilogRoute> routes = readVisilogRoutes(answer);
        Database::Transaction transaction(db);
        run.begin(routes);
        for (int i = 0; i < routes.size(); ++i)
            run.importRoute(routes[i], i);
        // The result has three forms: the return key when nothing was rejected, 0 when something
        // was, and -1 from the handler below. A run with key 812 and one rejected order gives 0,
        // yet an import still commits its accepted orders.
        outcome.result = run.counter() == 0 ? double(run.returnKey()) : 0;
        // An import reads its stored rows back inside the transaction, which already sees them
        // before the commit.
        outcome.inconsistencies = analysis ? run.inconsistencies() : storedInconsistencies(db);
        outcome.analysis = run.analysis();
        if (!analysis) {
            transaction.commit();
            // Set after the commit, so a commit that throws does not report a kept return.
            outcome.keptReturn = run.returnKey();
            if (RunJournal* journal = settings.journal) {
                journal->countRoutes(run.routesKept());
                journal->countOrders(run.ordersKept());
                // What was accepted stays imported though the rejected orders are told as an error.
                if (run.routesKept() > 0)
                    journal->partlyDone();
            }
        }
    } catch (const std::exception& e) {
        outcome.result = -1;
        // Leaving the try has already destroyed the transactions without a commit, so the list in
        // memory is used instead of the stored rows.
        outcome.inconsistencies = run.inconsistencies();
        ui.error(failedMessagePrefix + userMessage(db, e));
        return outcome;
    }
    if (analysis) {
        ui.information(analysisMessage(outcome));
        return outcome;
    }
    // The kind and text follow the rejections alone: one rejected order among many accepted ones
    // is enough for the error message.
    ui.message(run.counter() == 0 ? MessageKind::Information : MessageKind::Error,
               run.counter() == 0 ? importedMessage : rejectedMessage);
    return outcome;
}

} // namespace

bool importVisilogPeriod(Database& db,
                         Ui& ui,
                         int company,
                         ImportMode mode,
                         const std::function<QString()>& fetch,
                         const std::function<void(const QString& answer, RunJournal& journal)>& import)
{
    RunJournal journal(db, &ui);
    // An analysis begins no journal entry, though its fetch and import still run under the guard
    // below.
    if (mode == ImportMode::Import)
        journal.begin(company, run_operation::visilogImport);
    const bool answered = journal.guard([&] {
        const QString answer = fetch();
        // An empty list from the service ends in a warning and a false result, without import
        // being called. Any other text, readable or not, is handed on, and true means that it was.
        if (answer == QLatin1String("[]")) {
            journal.ui().warning(noActiveRoutesMessage);
            return false;
        }
        import(answer, journal);
        return true;
    });
    journal.end();
    return answered;
}

ImportOutcome importVisilog(Database& db, Ui& ui, const ImportSettings& settings, const QString& arquivoJSon)
{
    // The callback has to use the Ui and settings it is handed rather than the outer ones:
    // importVisilogAnswer finds the journal for its counts in those settings.
    return journaledImport(db,
                           ui,
                           settings,
                           run_operation::visilogImport,
                           {},
                           [&db, &arquivoJSon](Ui& watched, const ImportSettings& journaled) {
                               return importVisilogAnswer(db, watched, journaled, arquivoJSon);
                           });
}

} // namespace routing::route_return
