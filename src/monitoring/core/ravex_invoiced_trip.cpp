/*
 * Sends an invoiced trip to Ravex and cancels it there. A send works down four levels: trip,
 * deliveries (one per order), invoices, items. Each level below the trip needs the Ravex ids of
 * those above it in its address, so the order of the steps is fixed. A registration writes the id
 * it received to its own database row at once, and a later send skips rows that already hold one,
 * which lets an interrupted send be resumed. The queries feed the JSON bodies, the session's
 * callResource makes the calls, and its vErro flag carries refusals between the steps.
 */
#include "monitoring/core/ravex_invoiced_trip.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "shell/core/database.h"

#include <nlohmann/json.hpp>

namespace routing::monitoring {

namespace {

using Json = nlohmann::ordered_json;

const QString closingVerique = QStringLiteral(", verique no console de integração");
const QString alreadyIntegrated = QStringLiteral(" já está integrado com Ravex");

// Gives the value as a string, so the JSON holds it in quotes: a sequence of 1 goes out as "1".
// The same is true of number below. Literals such as false, 0 and nullptr in the bodies bypass
// both and stay real JSON values.
std::string text(const QVariantMap& row, const char* field)
{
    return fieldText(row, field).toStdString();
}

std::string number(const QVariantMap& row, const char* field)
{
    return ravexNumber(row.value(QString::fromLatin1(field))).toStdString();
}

// The Ravex parameters the trip and invoice queries carry.
QVariantMap withRavexParameters(QVariantMap key, const QVariantMap& parameters)
{
    // The values are bound as text whatever type the parameter row holds. A parameter missing from
    // that row gives an empty text here instead of leaving its placeholder unbound.
    for (const char* name : {"ID_EMBARCADOR_RAVEX", "ID_EMPRESA_RAVEX"})
        key.insert(QString::fromLatin1(name), parameters.value(QString::fromLatin1(name)).toString());
    return key;
}

// The id Ravex answered with goes to the row just registered; a row that is not there any more is a failed
// call, not a registration to forget.
void writeBack(Database& db, const QString& statement, const QString& id, const QVariant& key)
{
    // The check comes before the update so that an answer without a usable id cannot overwrite the
    // column. The calls that lead here set failsOnAnyError, so the exception becomes a failed
    // call.
    if (!isAnswerId(id))
        throw MalformedAnswer(QStringLiteral("A Ravex não informou o id do registro %1.").arg(key.toString()));
    const Rows query = db.run(statement, {{QStringLiteral("id"), id}, {QStringLiteral("chave"), key}});
    // Zero rows means the record is gone since it was read. Ravex then holds a registration this
    // database cannot point to, so the error text keeps its id.
    if (query.affectedRows() != 1)
        throw DatabaseError(
            QStringLiteral("O registro %1 não existe mais; o id %2 da Ravex não foi gravado.").arg(key.toString(), id));
}

// A found record's Ravex id: the answer's "data", or its "id" when "data" is the record.
QString foundId(const JsonAnswer& answer)
{
    // Two shapes are accepted: {"data": 815} and {"data": {"id": 815}} both hand 815 to answerId.
    // An answer that is no object or has no "data" gives an empty id, which the lookups treat as
    // nothing to recover.
    if (!answer.isObject() || !answer.json().contains("data"))
        return {};
    const Json& data = answer.json()["data"];
    return answerId(data.is_object() && data.contains("id") ? data["id"] : data);
}

// A field of the found record ("data"), as text.
QString foundField(const JsonAnswer& answer, const char* field)
{
    if (!answer.isObject() || !answer.json().contains("data") || !answer.json()["data"].is_object())
        return {};
    const Json& data = answer.json()["data"];
    const auto value = data.find(field);
    if (value == data.end() || value->is_null())
        return {};
    // dump() would keep the quotes around a string, and the state C would then fail the comparison
    // in isLiveTrip; so strings are taken as they are and only other types are dumped.
    return value->is_string() ? QString::fromStdString(value->get<std::string>())
                              : QString::fromStdString(value->dump());
}

// A trip Ravex found may be one it cancelled: that one is history, not this trip's registration. Its
// state comes as a word ("Cancelada", "CANCELADO", in any case) or as its code "C".
bool isLiveTrip(const JsonAnswer& answer)
{
    // The code must match whole, while the word matches by its beginning, which covers both
    // genders. So " CANCELADO " is trimmed and is not live, but "Concluída" is live because it
    // only starts with a C. A missing or null state gives an empty text and counts as live.
    const QString state = foundField(answer, "situacao").trimmed();
    return state.compare(QLatin1String("C"), Qt::CaseInsensitive) != 0 &&
           !state.startsWith(QLatin1String("cancelad"), Qt::CaseInsensitive);
}

// The lookup finds a delivery by the customer's reference point alone. A found delivery is this order's
// own only when it cannot be another's: the trip holds no other order at that point, Ravex answered one
// delivery (not a list) and no other order of this database holds its id.
bool isOwnDelivery(Database& db, const JsonAnswer& answer, const QVariantMap& delivery, int ordersAtThePoint)
{
    // The caller has already checked that the answer holds an id. The cheap tests come first, so
    // the database is asked only when one record was found and no second order of the trip shares
    // the point.
    const Json& found = answer.json();
    if (ordersAtThePoint != 1 || !found.contains("data") || !found.at("data").is_object())
        return false;
    // The select gives 1 when another order carries this id, so a null value means that none does.
    return db
        .value(QStringLiteral("SELECT 1 FROM VALTO_VEN.PEDIDO WHERE ID_ENTREGA_MONITORAMENTO = :id\n"
                              "   AND SEQUENCIAL_PEDIDO <> :pedido"),
               {{QStringLiteral("id"), foundId(answer)},
                {QStringLiteral("pedido"), delivery.value(QStringLiteral("SEQUENCIAL_PEDIDO"))}})
        .isNull();
}

} // namespace

// An empty row tells the callers that the trip does not qualify: cancelled, marked as transbordo,
// of another company, or with a return note against an invoice of one of its orders. Company 0
// switches the company filter off. The totals add up active invoices only and are null when the
// trip has none, as the invoices are left-joined.
QVariantMap Q_ViagemFaturada(Database& db, int company, qint64 trip, const QVariantMap& parameters)
{
    // ID_MONITORAMENTO comes out as '0' when the stored id is null or empty, and '0' is what the
    // send, the lookup and the cancellation test for a trip not yet registered. Grouping by the
    // trip's key lets the other ROMANEIO columns be selected without an aggregate.
    Rows query = db.run(
        QStringLiteral(
            "SELECT CAST(R.SEQUENCIAL_ROMANEIO AS text) AS IDENTIFICADOR, R.DATA_SAIDA AS ESTIMATIVAINICIO,\n"
            "       R.DATA_SAIDA + INTERVAL '1 day' AS ESTIMATIVAFIM, 0 AS TEMPERATURAMINIMA,\n"
            "       0 AS TEMPERATURAMAXIMA, 'DIS' AS TIPO, SUM(NS.PESO_BRUTO) AS PESOBRUTOTOTAL,\n"
            "       SUM(NS.PESO_LIQUIDO) AS PESOLIQUIDOTOTAL, SUM(NS.VALOR_TOTAL) AS VALOR,\n"
            "       SUM(NS.QUANTIDADE_VOLUMES) AS QUANTIDADECAIXAS, R.KM_FINAL AS KMESTIMADO,\n"
            "       0 AS POSSUEMORDEMESPECIAL, 0 AS DIVISAOEMPRESARIAL, 0 AS ORIGEMID, 0 AS DESTINOID,\n"
            "       0 AS TABELAFRETEID, 0 AS MOTORISTAID, CAST(:ID_EMBARCADOR_RAVEX AS text) AS ID_EMBARCADOR_RAVEX,\n"
            "       CAST(:ID_EMPRESA_RAVEX AS text) AS UNIDADEID, PR.ID_INTEGRACAO_RAVEX AS COOPERATIVAID,\n"
            "       PR.ID_INTEGRACAO_RAVEX AS TRANSPORTADORAID, E.ID_INTEGRACAO_RAVEX AS VEICULOID,\n"
            "       0 AS VIAGEMPLANEJADAID, 0 AS PROJETOID,\n"
            "       COALESCE(NULLIF(R.ID_VIAGEM_MONITORAMENTO, ''), '0') AS ID_MONITORAMENTO, VALTO.SYSDATE() AS "
            "AGORA\n"
            "  FROM VALTO_VEN.ROMANEIO R\n"
            "  LEFT JOIN VALTO_FRO.EQUIPAMENTO E ON E.CODIGO_EQUIPAMENTO = R.CODIGO_VEICULO\n"
            "  LEFT JOIN VALTO_FRO.PROPRIETARIO PR ON PR.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO\n"
            "  LEFT JOIN VALTO_MAT.NOTA_SAIDA NS ON NS.SEQUENCIAL_ROMANEIO = R.SEQUENCIAL_ROMANEIO AND NS.SITUACAO = "
            "'A'\n"
            " WHERE R.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
            "   AND (:CODIGO_EMPRESA = 0 OR R.CODIGO_EMPRESA = :CODIGO_EMPRESA)\n"
            "   AND UPPER(R.SITUACAO) <> 'C' AND COALESCE(R.POSSUI_ROMANEIO_TRANSBORDO, 0) = 0\n"
            "   AND NOT EXISTS (SELECT 1 FROM VALTO_VEN.PEDIDO P\n"
            "                     JOIN VALTO_MAT.NOTA_SAIDA N ON N.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO\n"
            "                     JOIN VALTO_MAT.NOTA_DEVOLUCAO D ON D.SEQUENCIAL_NOTA_SAIDA = "
            "N.SEQUENCIAL_NOTA_SAIDA\n"
            "                    WHERE P.SEQUENCIAL_ROMANEIO = R.SEQUENCIAL_ROMANEIO)\n"
            " GROUP BY R.SEQUENCIAL_ROMANEIO, PR.ID_INTEGRACAO_RAVEX, E.ID_INTEGRACAO_RAVEX"),
        withRavexParameters(tripKey(company, trip), parameters));
    query.next();
    return query.row();
}

// SEQUENCIA runs against the loading order: with ORDEM_CARREGAMENTO 1, 2 and 3, the order loaded
// last (3) gets sequence 1 and the first gets 3. Orders without a loading position come last, and
// SEQUENCIAL_PEDIDO breaks ties so that the numbering is repeatable.
QList<QVariantMap> Q_Entregas(Database& db, int company, qint64 trip)
{
    // The place is taken whole from the delivery location when the order has one, otherwise whole
    // from the customer; a COALESCE on each column would let a location without coordinates borrow
    // the customer's. PONTOREFERENCIAID is the customer's id in both cases, so two orders of one
    // customer share it even when their locations differ. The weights are summed in a lateral
    // subquery so that several invoices do not multiply the order's row.
    return allRows(db.run(
        QStringLiteral(
            "SELECT ROW_NUMBER() OVER (ORDER BY P.ORDEM_CARREGAMENTO DESC NULLS LAST, P.SEQUENCIAL_PEDIDO) AS "
            "SEQUENCIA,\n"
            "       1 AS QUANTIDADEESTIMADANOTASFISCAIS,\n"
            "       CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.LATITUDE ELSE L.LATITUDE END AS LATITUDE,\n"
            "       CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.LONGITUDE ELSE L.LONGITUDE END AS LONGITUDE,\n"
            "       W.PESO_BRUTO, W.PESO_LIQUIDO, 0 AS CUBAGEM, T.DESCRICAO_TIPO_CLIENTE AS TIPOCLIENTE,\n"
            "       CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.CIDADE || '/' || C.UF\n"
            "            ELSE L.CIDADE || '/' || L.UF END AS CIDADE,\n"
            "       CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.BAIRRO ELSE L.BAIRRO END AS BAIRRO,\n"
            "       C.ID_INTEGRACAO_RAVEX AS PONTOREFERENCIAID, P.SEQUENCIAL_PEDIDO, P.ID_ENTREGA_MONITORAMENTO\n"
            "  FROM VALTO_VEN.PEDIDO P\n"
            "  JOIN VALTO_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO\n"
            "  JOIN VALTO_FIN.CLIENTE C ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)\n"
            "  LEFT JOIN VALTO_FIN.TIPO_CLIENTE T ON T.SEQUENCIAL_TIPO_CLIENTE = C.SEQUENCIAL_TIPO_CLIENTE\n"
            "  LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L ON L.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA\n"
            "  LEFT JOIN LATERAL (SELECT SUM(N.PESO_BRUTO) AS PESO_BRUTO, SUM(N.PESO_LIQUIDO) AS PESO_LIQUIDO\n"
            "                       FROM VALTO_MAT.NOTA_SAIDA N\n"
            "                      WHERE N.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO AND N.SITUACAO = 'A') W ON true\n"
            " WHERE P.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
            "   AND (:CODIGO_EMPRESA = 0 OR R.CODIGO_EMPRESA = :CODIGO_EMPRESA) AND UPPER(R.SITUACAO) <> 'C'\n"
            " ORDER BY SEQUENCIA"),
        tripKey(company, trip)));
}

// Must run after the deliveries are registered: NUMEROPEDIDO is not an order number but the
// order's ID_ENTREGA_MONITORAMENTO, and it goes into the address of the invoice and item calls.
QList<QVariantMap> Q_NotasFiscais(Database& db, int company, qint64 trip, const QVariantMap& parameters)
{
    // The lateral subquery picks one active CT-e, the one with the lowest ID_CTE; a direct join
    // would return an invoice with two CT-es twice, and it would be sent twice. LEFT JOIN with ON
    // true keeps the invoices that have none: their NUMEROCTE is null, which enviarNotasFiscais
    // tests.
    return allRows(db.run(
        QStringLiteral(
            "SELECT 1 AS SEQUENCIA, 'E' AS TIPOOCORRENCIA, NF.NUMERO, NF.SERIE, NS.PESO_BRUTO AS PESOBRUTO,\n"
            "       NS.PESO_LIQUIDO AS PESOLIQUIDO, NS.VALOR_TOTAL AS VALOR, NS.QUANTIDADE_VOLUMES AS "
            "QUANTIDADECAIXAS,\n"
            "       CT.NUMERO_DOCUMENTO AS NUMEROCTE, CT.DATA_EMISSAO AS DATAEMISSAOCTE,\n"
            "       COALESCE(CT.VALOR_PRESTACAO_SERVICO_TOTAL, 0) AS VALORCTE,\n"
            "       CAST(:ID_EMBARCADOR_RAVEX AS text) AS REMETENDEID, NS.QUANTIDADE_VOLUMES AS "
            "QUANTIDADEESTIMADAITENS,\n"
            "       R.ID_VIAGEM_MONITORAMENTO, NS.SEQUENCIAL_NOTA_SAIDA, P.ID_ENTREGA_MONITORAMENTO AS NUMEROPEDIDO,\n"
            "       NF.ID_INTEGRACAO_MONITORAMENTO AS ID_MONITORAMENTO_NOTA, NF.ID_NOTA_FISCAL\n"
            "  FROM VALTO_MAT.NOTA_SAIDA NS\n"
            "  JOIN VALTO_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = NS.SEQUENCIAL_ROMANEIO\n"
            "  JOIN VALTO_NFE.NOTA_FISCAL NF ON NF.SEQUENCIAL_NOTA_SAIDA = NS.SEQUENCIAL_NOTA_SAIDA AND NF.SITUACAO = "
            "'A'\n"
            "  LEFT JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = NS.SEQUENCIAL_PEDIDO\n"
            "  LEFT JOIN LATERAL (SELECT C.NUMERO_DOCUMENTO, C.DATA_EMISSAO, C.VALOR_PRESTACAO_SERVICO_TOTAL\n"
            "                       FROM VALTO_NFE.CTE_NOTA_FISCAL CN\n"
            "                       JOIN VALTO_NFE.CTE C ON C.ID_CTE = CN.ID_CTE AND C.SITUACAO = 'A'\n"
            "                      WHERE CN.ID_NOTA_FISCAL = NF.ID_NOTA_FISCAL\n"
            "                      ORDER BY C.ID_CTE LIMIT 1) CT ON true\n"
            " WHERE NS.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO AND NS.SITUACAO = 'A'\n"
            "   AND (:CODIGO_EMPRESA = 0 OR R.CODIGO_EMPRESA = :CODIGO_EMPRESA)\n"
            " ORDER BY NF.NUMERO, NF.SERIE, NF.ID_NOTA_FISCAL"),
        withRavexParameters(tripKey(company, trip), parameters)));
}

QList<QVariantMap> Q_ItensNotasFiscais(Database& db, qint64 trip, qint64 invoice)
{
    // An item in KG already has its weight as QUANTIDADE; for another unit the quantity is
    // multiplied by the product's gross weight, so 10 units of 2.5 give 25. The QUANTIDADE
    // returned is I.VOLUMES, not I.QUANTIDADE. PRIORIDADE numbers the items from 1 in the order
    // they are sent, with ID_ITEM_NOTA settling equal SEQUENCIA values. Items already registered
    // are returned too, and sendPendingItems skips them.
    return allRows(
        db.run(QStringLiteral(
                   "SELECT I.SEQUENCIA, I.CODIGO_PRODUTO AS REFERENCIAITEM, I.DESCRICAO AS DESCRICAOITEM, I.UNIDADE,\n"
                   "       I.VALOR_UNITARIO AS VALORUNITARIO, I.VOLUMES AS QUANTIDADE,\n"
                   "       CASE WHEN UPPER(I.UNIDADE) = 'KG' THEN I.QUANTIDADE ELSE I.QUANTIDADE * PR.PESO_BRUTO END\n"
                   "         AS PESOBRUTO,\n"
                   "       CASE WHEN UPPER(I.UNIDADE) = 'KG' THEN I.QUANTIDADE ELSE I.QUANTIDADE * PR.PESO_BRUTO END\n"
                   "         AS PESOLIQUIDO,\n"
                   "       ROW_NUMBER() OVER (ORDER BY I.SEQUENCIA, I.ID_ITEM_NOTA) AS PRIORIDADE, I.ID_ITEM_NOTA,\n"
                   "       I.ID_INTEGRACAO_MONITORAMENTO, I.ID_NOTA_FISCAL, PR.ID_INTEGRACAO_RAVEX AS PRODUTOID\n"
                   "  FROM VALTO_NFE.ITEM_NOTA I\n"
                   "  JOIN VALTO_NFE.NOTA_FISCAL NF ON NF.ID_NOTA_FISCAL = I.ID_NOTA_FISCAL\n"
                   "  JOIN VALTO_MAT.NOTA_SAIDA NS ON NS.SEQUENCIAL_NOTA_SAIDA = NF.SEQUENCIAL_NOTA_SAIDA\n"
                   "  LEFT JOIN VALTO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO\n"
                   " WHERE I.ID_NOTA_FISCAL = :ID_NOTA_FISCAL AND NS.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
                   " ORDER BY I.SEQUENCIA, I.ID_ITEM_NOTA"),
               {{QStringLiteral("ID_NOTA_FISCAL"), invoice}, {QStringLiteral("SEQUENCIAL_ROMANEIO"), trip}}));
}

RavexInvoicedTrip::RavexInvoicedTrip(MonitoringSession& session)
    : m_session(session)
{}

// Queries again on every call instead of keeping the row, so that a caller sees an id written back
// a moment earlier.
QVariantMap RavexInvoicedTrip::invoicedTrip()
{
    return Q_ViagemFaturada(m_session.database(),
                            m_session.vCodigoEmpresa,
                            qint64(m_session.vSequencialRomaneio),
                            m_session.Q_Parametros());
}

// Builds the call shared by the four kinds of registration without making it, so the caller can
// still set its flags. The record is copied into the lambdas because callers pass a temporary, but
// registeredId is kept as a bare pointer and must stay valid until callResource returns.
ResourceCall RavexInvoicedTrip::registration(const Registration& record, QString* registeredId)
{
    ResourceCall call;
    call.recurso = record.recurso;
    call.address = record.address;
    call.body = record.body;
    // A MalformedAnswer from writeBack is not a database error; without this flag it would not be
    // turned into a failed call.
    call.failsOnAnyError = true;
    call.onSuccess = [this, record, registeredId](const JsonAnswer& answer) {
        const QString id = answer.field(QStringLiteral("data"));
        // Throws when the id is unusable or the row is gone, so the output id and the green line
        // below follow only a stored id.
        writeBack(m_session.database(), record.writeBack, id, record.key);
        if (registeredId)
            *registeredId = id;
        m_session.exibirLog(record.registeredLine, LineColour::Green);
    };
    // refusalResult has three cases. Empty: no handler, so a refusal is a failed call. True: the
    // refusal is recorded and vErro set, yet the call returns true, so callers must look at vErro
    // as well. False: recorded in the same way, and the caller stops on the result. Trip and
    // delivery pass true, items false, and invoices leave it empty.
    if (record.refusalResult) {
        call.onRefusal = [this, record](int status, const JsonAnswer& answer) {
            m_session.refuse(status, record.body, record.pending, answer.text());
            m_session.exibirLog(answer.text(), LineColour::Red);
            return *record.refusalResult;
        };
    }
    call.logText = [record](const JsonAnswer&) { return record.logText; };
    call.logKey = [record](const JsonAnswer&) { return record.logKey; };
    call.pendingIdentificador = record.pending;
    call.failureText = record.failureText;
    call.closingText = closingVerique;
    return call;
}

// The first members of a send end it with vErro when they fail, rather than aborting it.
bool RavexInvoicedTrip::callSettingError(int idApi, const ResourceCall& call)
{
    if (m_session.callResource(idApi, call))
        return true;
    m_session.vErro = true;
    return false;
}

bool RavexInvoicedTrip::send(int idApi)
{
    // The chain stops at the first failure. vErro is tested between the levels because a refused
    // trip registration returns true with the flag set; without the test, deliveries would be sent
    // under the trip id "0".
    return sendTrip(idApi) && !m_session.vErro && sendDeliveries(idApi) && !m_session.vErro && sendInvoices(idApi);
}

bool RavexInvoicedTrip::sendTrip(int idApi)
{
    const QVariantMap trip = invoicedTrip();
    if (trip.isEmpty()) {
        m_session.refuseRecord(m_session.tripNumber());
        m_session.exibirLog(QStringLiteral("Atenção, o romaneio %1 não é uma viagem faturada a enviar (cancelado, de "
                                           "transbordo ou com nota de devolução): nada foi enviado.")
                                .arg(m_session.tripNumber()),
                            LineColour::Red);
        return false;
    }
    // A trip Ravex does not know still gives true here. False means that the lookup itself failed,
    // and registering after that could create a second trip.
    if (!localizarViagemFaturadaIdentificador(idApi, trip))
        return false;
    // Read again because the lookup may just have stored an id. If the first read gave "0" and
    // Ravex found the trip as 815, this one gives 815 and the trip is not registered a second
    // time.
    const QVariantMap current = invoicedTrip();
    if (fieldText(current, "ID_MONITORAMENTO") == QLatin1String("0"))
        return enviarViagemFaturada(idApi, current);
    m_session.exibirLog(QStringLiteral("Viagem") + alreadyIntegrated, LineColour::Highlight);
    return true;
}

bool RavexInvoicedTrip::localizarViagemFaturadaIdentificador(int idApi, const QVariantMap& trip)
{
    ResourceCall call;
    call.recurso = QStringLiteral("localizarViagemFaturadaIdentificador");
    call.failsOnAnyError = true;
    call.progress = QStringLiteral("Localizando Viagem Faturada");
    call.method = "GET";
    // IDENTIFICADOR is the trip's number as text, the same value enviarViagemFaturada sends as
    // "identificador", so the lookup can find a trip registered by an earlier send.
    call.address = followedBy(fieldText(trip, "IDENTIFICADOR"));
    call.body.clear();
    // A trip Ravex already has but this database lost the id of (the answer came, the write-back did not)
    // gets its id back instead of being registered twice.
    const bool withoutId = fieldText(trip, "ID_MONITORAMENTO") == QLatin1String("0");
    call.onSuccess = [this, withoutId](const JsonAnswer& answer) {
        // An id already stored is left alone. A cancelled trip is not adopted either: its row
        // keeps "0" and sendTrip registers the trip anew, although the green line below is shown
        // all the same.
        if (withoutId && !foundId(answer).isEmpty() && isLiveTrip(answer)) {
            writeBack(m_session.database(),
                      QStringLiteral("UPDATE VALTO_VEN.ROMANEIO SET ID_VIAGEM_MONITORAMENTO = :id\n"
                                     " WHERE SEQUENCIAL_ROMANEIO = :chave"),
                      foundId(answer),
                      qint64(m_session.vSequencialRomaneio));
        }
        m_session.exibirLog(QStringLiteral("Viagem Faturada encontrada"), LineColour::Green);
    };
    // Not finding the trip is the normal case of a first send, so the handler returns true and
    // sendTrip goes on to register it.
    call.onRefusal = [this](int, const JsonAnswer&) {
        m_session.exibirLog(QStringLiteral("Viagem Faturada não encontrada"), LineColour::Highlight);
        return true;
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Localiza Viagem Faturada"); };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = QStringLiteral("Localiza Viagem Faturada Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Localiza Viagem Faturada - ");
    // A missing console row or login then comes back as false with vErro set, instead of a
    // DispatchAbort thrown through the whole send.
    call.abortOnConsoleFailure = false;
    return callSettingError(idApi, call);
}

bool RavexInvoicedTrip::enviarViagemFaturada(int idApi, const QVariantMap& trip)
{
    // The estimated start is the database's current time and the end is one day later, for example
    // 10 March 14:00 to 11 March 14:00. The departure date that the query also returns as
    // ESTIMATIVAINICIO is not used, so the estimate begins when the trip is sent.
    const QString now = ravexDate(trip.value(QStringLiteral("AGORA")));
    const QString dayAfter = ravexDate(trip.value(QStringLiteral("AGORA")).toDateTime().addDays(1));
    const Json body{{"identificador", text(trip, "IDENTIFICADOR")},
                    {"estimativaInicio", now.toStdString()},
                    {"estimativaFim", dayAfter.toStdString()},
                    {"temperaturaMinima", text(trip, "TEMPERATURAMINIMA")},
                    {"temperaturaMaxima", text(trip, "TEMPERATURAMAXIMA")},
                    {"produto", ""},
                    {"observacoes", ""},
                    {"tipo", text(trip, "TIPO")},
                    {"pesoBrutoTotal", number(trip, "PESOBRUTOTOTAL")},
                    {"pesoLiquidoTotal", number(trip, "PESOLIQUIDOTOTAL")},
                    {"valor", number(trip, "VALOR")},
                    {"numeroOrdemCarregamento", ""},
                    {"kmEstimado", number(trip, "KMESTIMADO")},
                    {"quantidadeCaixas", number(trip, "QUANTIDADECAIXAS")},
                    {"possuiOrdemEspecial", false},
                    {"divisaoEmpresarial", text(trip, "DIVISAOEMPRESARIAL")},
                    {"computarIndicador", true},
                    {"origemId", text(trip, "ORIGEMID")},
                    {"destinoId", text(trip, "DESTINOID")},
                    {"tabelaFreteId", text(trip, "TABELAFRETEID")},
                    {"motoristaId", text(trip, "MOTORISTAID")},
                    {"embarcadorId", text(trip, "ID_EMBARCADOR_RAVEX")},
                    {"unidadeId", text(trip, "UNIDADEID")},
                    {"cooperativaId", text(trip, "COOPERATIVAID")},
                    {"transportadoraId", text(trip, "TRANSPORTADORAID")},
                    {"veiculoId", text(trip, "VEICULOID")},
                    {"viagemPlanejadaId", text(trip, "VIAGEMPLANEJADAID")},
                    {"projetoId", text(trip, "PROJETOID")}};
    // The empty address leaves the console's own in use, as a trip has no parent whose id must go
    // into it. With true as the last value, a refusal comes back as success plus vErro, and send
    // stops on the flag.
    ResourceCall call = registration({QStringLiteral("enviarViagemFaturada"),
                                      {},
                                      QString::fromStdString(body.dump()),
                                      QStringLiteral("UPDATE VALTO_VEN.ROMANEIO SET ID_VIAGEM_MONITORAMENTO = :id\n"
                                                     " WHERE SEQUENCIAL_ROMANEIO = :chave"),
                                      qint64(m_session.vSequencialRomaneio),
                                      QStringLiteral("Viagem Faturada enviada com sucesso"),
                                      QStringLiteral("Confirmação de Envio de Viagem Faturada Concluído"),
                                      {},
                                      QStringLiteral("Envio de Viagem Faturada Pendente"),
                                      QStringLiteral("Atenção! Falha no Envio de Viagem Faturada - "),
                                      true});
    call.progress = QStringLiteral("Enviando Viagem Faturada");
    call.abortOnConsoleFailure = false;
    return callSettingError(idApi, call);
}

bool RavexInvoicedTrip::sendDeliveries(int idApi)
{
    // Read after sendTrip, so this is the id just registered or recovered; a row read earlier
    // could still say "0".
    const QString tripId = fieldText(invoicedTrip(), "ID_MONITORAMENTO");
    // The deliveries are read once: each registration changes its own row, not the walk.
    const QList<QVariantMap> deliveries =
        Q_Entregas(m_session.database(), m_session.vCodigoEmpresa, qint64(m_session.vSequencialRomaneio));
    // Counts the trip's orders at each reference point. With orders 11 and 12 at point 77 and
    // order 13 at point 80, the counts are 2 and 1: only order 13 may take over the id of a
    // delivery found at its point, because a delivery at 77 could belong to either of the others.
    QHash<QString, int> ordersAtPoint;
    for (const QVariantMap& delivery : deliveries)
        ++ordersAtPoint[fieldText(delivery, "PONTOREFERENCIAID")];
    for (const QVariantMap& delivery : deliveries) {
        m_session.vSequencialPedido = delivery.value(QStringLiteral("SEQUENCIAL_PEDIDO")).toDouble();
        const QString order = fieldText(delivery, "SEQUENCIAL_PEDIDO");
        m_session.exibirLog(QStringLiteral("Localizando Entrega: ") + order, LineColour::Black);
        // The lookup gets this flag by reference and sets it when it recovers an id. The
        // delivery's row was read before the loop and would still show the id as empty.
        bool registered = !fieldText(delivery, "ID_ENTREGA_MONITORAMENTO").isEmpty();
        // The lookup also runs for deliveries that already have an id. Not finding one is no
        // failure, and failed calls abort the dispatch, so false is left for a missing console row
        // or login.
        if (!localizarEntrega(
                idApi, tripId, delivery, ordersAtPoint.value(fieldText(delivery, "PONTOREFERENCIAID")), registered))
            return false;
        m_session.exibirLog(QStringLiteral("Enviando Entrega"), LineColour::Black);
        if (registered) {
            m_session.exibirLog((order == QLatin1String("0") ? QStringLiteral("Entrega")
                                                             : QStringLiteral("Entrega do pedido: ") + order) +
                                    alreadyIntegrated,
                                LineColour::Highlight);
            continue;
        }
        m_session.exibirLog(QStringLiteral("Entrega do pedido: ") + order, LineColour::Black);
        if (!enviarEntrega(idApi, tripId, delivery))
            return false;
        // A refused delivery ends the send here: the later ones are not "already integrated".
        if (m_session.vErro) {
            m_session.exibirLog(
                QStringLiteral("Atenção, a entrega do pedido %1 não foi integrada com Ravex; envio interrompido.")
                    .arg(order),
                LineColour::Red);
            return false;
        }
    }
    return true;
}

bool RavexInvoicedTrip::localizarEntrega(
    int idApi, const QString& tripId, const QVariantMap& delivery, int ordersAtThePoint, bool& registered)
{
    ResourceCall call;
    call.recurso = QStringLiteral("localizarEntrega");
    call.failsOnAnyError = true;
    call.method = "GET";
    // The second placeholder takes the customer's reference point, not an id of the order, so the
    // answer may be about another order's delivery at the same point.
    call.address =
        withPlaceholders({{QStringLiteral(":id_viagem_monitoramento"), tripId},
                          {QStringLiteral(":id_integracao_ravex_pedido"), fieldText(delivery, "PONTOREFERENCIAID")}});
    call.body.clear();
    // A delivery Ravex has but this database lost the id of gets its id back (see the trip's lookup).
    const QVariant order = delivery.value(QStringLiteral("SEQUENCIAL_PEDIDO"));
    call.onSuccess = [this, &registered, order, delivery, ordersAtThePoint](const JsonAnswer& answer) {
        // Ownership needs a database query, so it is checked last, only for a delivery without an
        // id when Ravex gave one. If it cannot be shown, nothing is stored, registered stays false
        // and sendDeliveries sends the delivery as a new one.
        if (!registered && !foundId(answer).isEmpty() &&
            isOwnDelivery(m_session.database(), answer, delivery, ordersAtThePoint)) {
            writeBack(m_session.database(),
                      QStringLiteral("UPDATE VALTO_VEN.PEDIDO SET ID_ENTREGA_MONITORAMENTO = :id\n"
                                     " WHERE SEQUENCIAL_PEDIDO = :chave"),
                      foundId(answer),
                      order);
            registered = true;
        }
        m_session.exibirLog(QStringLiteral("Entrega encontrada"), LineColour::Green);
    };
    call.onRefusal = [this](int, const JsonAnswer&) {
        m_session.exibirLog(QStringLiteral("Entrega não encontrada"), LineColour::Highlight);
        return true;
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Localiza Entrega"); };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = QStringLiteral("Localiza Entrega Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Localiza Entrega - ");
    // Stricter than the trip's lookup: a failed call here throws DispatchAbort and ends the whole
    // send.
    call.abortOnFailure = true;
    call.abortOnConsoleFailure = false;
    return m_session.callResource(idApi, call);
}

bool RavexInvoicedTrip::enviarEntrega(int idApi, const QString& tripId, const QVariantMap& delivery)
{
    const Json body{{"sequencia", text(delivery, "SEQUENCIA")},
                    {"quantidadeEstimadaNotasFiscais", text(delivery, "QUANTIDADEESTIMADANOTASFISCAIS")},
                    {"latitude", text(delivery, "LATITUDE")},
                    {"longitude", text(delivery, "LONGITUDE")},
                    {"dataEstimadaInicioEntrega", nullptr},
                    {"dataEstimadaFimEntrega", nullptr},
                    {"pesoBruto", number(delivery, "PESO_BRUTO")},
                    {"pesoLiquido", number(delivery, "PESO_LIQUIDO")},
                    {"cubagem", 0},
                    {"tipoCliente", text(delivery, "TIPOCLIENTE")},
                    {"cidade", text(delivery, "CIDADE")},
                    {"bairro", text(delivery, "BAIRRO")},
                    {"pontoReferenciaId", text(delivery, "PONTOREFERENCIAID")},
                    {"agendamentoDataHora", nullptr}};
    const QString order = fieldText(delivery, "SEQUENCIAL_PEDIDO");
    // The order number serves twice: converted to a number as the key of the update, and as text
    // for the key of the log row.
    ResourceCall call = registration({QStringLiteral("enviarEntregas"),
                                      withPlaceholders({{QStringLiteral(":id_viagem_monitoramento"), tripId}}),
                                      QString::fromStdString(body.dump()),
                                      QStringLiteral("UPDATE VALTO_VEN.PEDIDO SET ID_ENTREGA_MONITORAMENTO = :id\n"
                                                     " WHERE SEQUENCIAL_PEDIDO = :chave"),
                                      order.toLongLong(),
                                      QStringLiteral("Entrega enviada com sucesso"),
                                      QStringLiteral("Confirmação de Envio de Entrega Concluído"),
                                      order,
                                      QStringLiteral("Envio de Entrega Pendente"),
                                      QStringLiteral("Atenção! Falha no Envio de Entrega - "),
                                      true});
    call.abortOnConsoleFailure = false;
    return callSettingError(idApi, call);
}

bool RavexInvoicedTrip::sendInvoices(int idApi)
{
    m_session.exibirLog(QStringLiteral("Enviando Notas Fiscais"), LineColour::Black);
    // The invoices are read once, after the deliveries got their ids.
    const QList<QVariantMap> invoices = Q_NotasFiscais(m_session.database(),
                                                       m_session.vCodigoEmpresa,
                                                       qint64(m_session.vSequencialRomaneio),
                                                       m_session.Q_Parametros());
    for (const QVariantMap& invoice : invoices) {
        const QString document = QStringLiteral("Nota Fiscal Documento: %1 Série: %2")
                                     .arg(fieldText(invoice, "NUMERO"), fieldText(invoice, "SERIE"));
        const QString invoiceId = fieldText(invoice, "ID_MONITORAMENTO_NOTA");
        // The stored id decides how much is left to do. Without one, the invoice is registered and
        // its items follow inside enviarNotasFiscais; with one, only its items are checked. An
        // invoice of three items that stopped at the third takes the second path next time, and
        // only the third item is sent.
        if (invoiceId.isEmpty()) {
            m_session.exibirLog(document, LineColour::Black);
            if (!enviarNotasFiscais(idApi, invoice))
                return false;
            continue;
        }
        m_session.exibirLog(document + alreadyIntegrated, LineColour::Highlight);
        m_session.exibirLog(QStringLiteral("Verificando Itens Pendentes de Nota Fiscal Integrada"), LineColour::Black);
        if (!sendPendingItems(idApi, invoice, invoiceId))
            return false;
    }
    m_session.exibirLog(QStringLiteral("Notas Fiscal Concluída"), LineColour::Green);
    return true;
}

// Serves a newly registered invoice as well as one from an earlier send. The id is a parameter
// because the row of a new invoice was read before its registration and still has none.
bool RavexInvoicedTrip::sendPendingItems(int idApi, const QVariantMap& invoice, const QString& invoiceId)
{
    const QList<QVariantMap> items = Q_ItensNotasFiscais(m_session.database(),
                                                         qint64(m_session.vSequencialRomaneio),
                                                         invoice.value(QStringLiteral("ID_NOTA_FISCAL")).toLongLong());
    for (const QVariantMap& item : items) {
        const QString line = QStringLiteral("Item Nota Fiscal: ") + fieldText(item, "ID_ITEM_NOTA");
        if (!fieldText(item, "ID_INTEGRACAO_MONITORAMENTO").isEmpty()) {
            m_session.exibirLog(line + alreadyIntegrated, LineColour::Highlight);
            continue;
        }
        m_session.exibirLog(line, LineColour::Black);
        if (!enviarItensNotasFiscais(idApi, invoice, invoiceId, item))
            return false;
    }
    return true;
}

bool RavexInvoicedTrip::enviarNotasFiscais(int idApi, const QVariantMap& invoice)
{
    Json body{{"sequencia", text(invoice, "SEQUENCIA")},
              {"numero", text(invoice, "NUMERO")},
              {"serie", text(invoice, "SERIE")},
              {"tipoOperacao", text(invoice, "TIPOOCORRENCIA")},
              {"estimativaInicio", nullptr},
              {"estimativaFim", nullptr},
              {"pesoBruto", number(invoice, "PESOBRUTO")},
              {"pesoLiquido", number(invoice, "PESOLIQUIDO")},
              {"cubagem", 0},
              {"valor", number(invoice, "VALOR")},
              {"quantidadeCaixas", number(invoice, "QUANTIDADECAIXAS")},
              {"observacoes", nullptr},
              {"numeroOrdem", nullptr},
              {"ordemEspecial", false}};
    // Without a CT-e its three fields are left out altogether, not sent as null. The fields after
    // them are added one by one, outside the initialiser, so that the CT-e keeps its place before
    // them in the text.
    if (!invoice.value(QStringLiteral("NUMEROCTE")).isNull()) {
        body["numeroCte"] = text(invoice, "NUMEROCTE");
        body["dataEmissaoCte"] = ravexDate(invoice.value(QStringLiteral("DATAEMISSAOCTE"))).toStdString();
        body["valorCte"] = number(invoice, "VALORCTE");
    }
    body["remetenteId"] = text(invoice, "REMETENDEID");
    body["quantidadeEstimadaItens"] = number(invoice, "QUANTIDADEESTIMADAITENS");
    body["gerenteId"] = 0;
    body["supervisorId"] = 0;
    body["vendedorId"] = 0;
    body["numeroPedido"] = text(invoice, "NUMEROPEDIDO");
    const QVariant invoiceKey = invoice.value(QStringLiteral("ID_NOTA_FISCAL"));
    m_session.vSequencialNota = invoiceKey.toDouble();
    // Filled by the success handler once the id is stored, and read after callResource has
    // returned true. The handler keeps only its address, so it has to outlive the call.
    QString registeredId;
    // The invoice's own delivery, not whichever delivery the walk stood on last.
    ResourceCall call = registration(
        {QStringLiteral("enviarNotasFiscais"),
         withPlaceholders({{QStringLiteral(":id_viagem_monitoramento"), fieldText(invoice, "ID_VIAGEM_MONITORAMENTO")},
                           {QStringLiteral(":id_entrega_monitoramento"), fieldText(invoice, "NUMEROPEDIDO")}}),
         QString::fromStdString(body.dump()),
         QStringLiteral("UPDATE VALTO_NFE.NOTA_FISCAL SET ID_INTEGRACAO_MONITORAMENTO = :id\n"
                        " WHERE ID_NOTA_FISCAL = :chave"),
         invoiceKey,
         QStringLiteral("Nota Fiscal enviada com sucesso"),
         QStringLiteral("Confirmação de Envio de Nota Fiscal Concluído"),
         invoiceKey.toString(),
         QStringLiteral("Envio de Nota Fiscal Pendente"),
         QStringLiteral("Atenção! Falha no Envio de Nota Fiscal - "),
         std::nullopt},
        &registeredId);
    // Without a refusal handler, a refused invoice is a failed call as well, and either one throws
    // DispatchAbort: the remaining invoices are not tried, and no items go out under an invoice
    // that has no id.
    call.abortOnFailure = true;
    if (!m_session.callResource(idApi, call))
        return false;
    m_session.exibirLog(QStringLiteral("Enviando Itens da Nota Fiscal"), LineColour::Black);
    return sendPendingItems(idApi, invoice, registeredId);
}

bool RavexInvoicedTrip::enviarItensNotasFiscais(int idApi,
                                                const QVariantMap& invoice,
                                                const QString& invoiceId,
                                                const QVariantMap& item)
{
    const Json body{{"sequencia", text(item, "SEQUENCIA")},
                    {"referenciaItem", text(item, "REFERENCIAITEM")},
                    {"descricaoItem", text(item, "DESCRICAOITEM")},
                    {"unidade", text(item, "UNIDADE")},
                    {"valorUnitario", number(item, "VALORUNITARIO")},
                    {"quantidade", number(item, "QUANTIDADE")},
                    {"pesoBruto", number(item, "PESOBRUTO")},
                    {"pesoLiquido", number(item, "PESOLIQUIDO")},
                    {"prioridade", text(item, "PRIORIDADE")},
                    {"validoAte", nullptr},
                    {"dataFabricacao", nullptr},
                    {"produtoId", text(item, "PRODUTOID")}};
    const QString itemKey = fieldText(item, "ID_ITEM_NOTA");
    m_session.vSequencialItemNota = itemKey.toDouble();
    // An item's address needs the ids of the trip, the delivery and the invoice. The first two
    // come from the invoice's row, the third from the parameter.
    ResourceCall call = registration(
        {QStringLiteral("enviarItensNotasFiscais"),
         withPlaceholders({{QStringLiteral(":id_viagem_monitoramento"), fieldText(invoice, "ID_VIAGEM_MONITORAMENTO")},
                           {QStringLiteral(":id_entrega_monitoramento"), fieldText(invoice, "NUMEROPEDIDO")},
                           {QStringLiteral(":id_integracao_monitoramento_nota"), invoiceId}}),
         QString::fromStdString(body.dump()),
         QStringLiteral("UPDATE VALTO_NFE.ITEM_NOTA SET ID_INTEGRACAO_MONITORAMENTO = :id\n"
                        " WHERE ID_ITEM_NOTA = :chave"),
         itemKey.toLongLong(),
         QStringLiteral("Itens da Nota Fiscal enviado com sucesso..."),
         QStringLiteral("Envio Itens da Nota Fiscal Concluído"),
         itemKey,
         QStringLiteral("Envio Itens da Nota Fiscal Pendente"),
         QStringLiteral("Atenção! Falha no Envio de Itens da Nota Fiscal - "),
         false});
    // Failed calls abort the dispatch, but a refused item returns false with vErro set; that
    // result travels up through sendPendingItems and sendInvoices and ends the send without an
    // exception.
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

bool RavexInvoicedTrip::cancelarViagemFaturada(int idApi)
{
    const QVariantMap trip = invoicedTrip();
    const QString tripId = fieldText(trip, "ID_MONITORAMENTO");
    // Without a Ravex id there is nothing to put into the address, so this ends before any
    // request. It leaves vErro untouched; the false result alone tells the caller.
    if (trip.isEmpty() || tripId == QLatin1String("0")) {
        m_session.exibirLog(QStringLiteral("Atenção, viagem faturada %1 não integrada com Ravex: nada a cancelar.")
                                .arg(m_session.tripNumber()),
                            LineColour::Highlight);
        return false;
    }
    ResourceCall call;
    call.recurso = QStringLiteral("cancelarViagemFaturada");
    call.progress = QStringLiteral("Cancelando Viagem Faturada");
    call.method = "PUT";
    call.address = withPlaceholders({{QStringLiteral(":id_viagem_monitoramento"), tripId}});
    call.body = QStringLiteral("{\"motivoId\":20020}");
    // Runs only after Ravex accepted the cancellation. With the ids null, the trip reads as "0"
    // again and a later send starts from the top. Each UPDATE inside the WITH runs to its end
    // whether or not its output is read, and all of them work from the same snapshot, so the order
    // in which they are written does not matter. The counts in the final SELECT are not used.
    call.onSuccess = [this](const JsonAnswer&) {
        // One statement: the trip never keeps some of its ids and loses others.
        m_session.database().run(
            QStringLiteral(
                "WITH R AS (UPDATE VALTO_VEN.ROMANEIO SET ID_VIAGEM_MONITORAMENTO = NULL\n"
                "            WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO RETURNING 1),\n"
                "P AS (UPDATE VALTO_VEN.PEDIDO SET ID_ENTREGA_MONITORAMENTO = NULL\n"
                "       WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO RETURNING 1),\n"
                "NF AS (SELECT NF.ID_NOTA_FISCAL FROM VALTO_NFE.NOTA_FISCAL NF\n"
                "         JOIN VALTO_MAT.NOTA_SAIDA NS ON NS.SEQUENCIAL_NOTA_SAIDA = NF.SEQUENCIAL_NOTA_SAIDA\n"
                "        WHERE NS.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO AND NS.SITUACAO = 'A'\n"
                "          AND NF.SITUACAO = 'A'),\n"
                "N AS (UPDATE VALTO_NFE.NOTA_FISCAL SET ID_INTEGRACAO_MONITORAMENTO = NULL\n"
                "       WHERE ID_NOTA_FISCAL IN (SELECT ID_NOTA_FISCAL FROM NF) RETURNING 1),\n"
                "I AS (UPDATE VALTO_NFE.ITEM_NOTA SET ID_INTEGRACAO_MONITORAMENTO = NULL\n"
                "       WHERE ID_NOTA_FISCAL IN (SELECT ID_NOTA_FISCAL FROM NF) RETURNING 1)\n"
                "SELECT (SELECT COUNT(*) FROM R), (SELECT COUNT(*) FROM P), (SELECT COUNT(*) FROM N),\n"
                "       (SELECT COUNT(*) FROM I)"),
            {{QStringLiteral("SEQUENCIAL_ROMANEIO"), qint64(m_session.vSequencialRomaneio)}});
        m_session.exibirLog(QStringLiteral("Viagem Faturada cancelada com sucesso"), LineColour::Green);
    };
    const QString request = call.body;
    // A refusal leaves the stored ids in place, since they are cleared only on success, so the
    // trip still counts as registered and the cancellation can be tried again.
    call.onRefusal = [this, request](int status, const JsonAnswer& answer) {
        m_session.refuse(status, request, QStringLiteral("Cancelamento Viagem Faturada Pendente"), answer.text());
        m_session.exibirLog(answer.text(), LineColour::Red);
        return false;
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Cancelamento Viagem Faturada Concluído"); };
    call.pendingIdentificador = QStringLiteral("Envio de Viagem Faturada Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Cancelamento da Viagem Faturada - ");
    call.closingText = closingVerique;
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

} // namespace routing::monitoring
