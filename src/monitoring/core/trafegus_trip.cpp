/*
 * Sends a load manifest to Trafegus as a trip: it makes sure that the vehicle, driver, assistant
 * and carrier are known there, inserts the trip and then makes it effective. tripData gathers the
 * rows first and tripReady rejects an incomplete trip before any request. Each party is described
 * by a Record, which buscar searches for and enviar registers when the search finds nothing. Two
 * signals steer send: a false result means that a call failed, while the session's vErro means
 * that Trafegus refused something the trip needs. The trip id stored by InserirViagem is what
 * changeStatus later reads to make the trip effective or to cancel it.
 */
#include "monitoring/core/trafegus_trip.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring/core/trip_operations.h"
#include "shell/core/database.h"

#include <QDateTime>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace routing::monitoring {

namespace {

using Json = nlohmann::ordered_json;

// Closes the failure lines of the trip's own requests; the searches and registrations clear their
// closing text instead.
const QString closingVerique = QStringLiteral(", verique no console de integração");

// Trafegus's reason for a refusal: read as UTF-8 from the top object so that its accents are kept, else found
// by the field search.
QString refusalReason(const JsonAnswer& answer)
{
    // Both checks come before the read because get<std::string> throws on a value that is not a
    // string, such as an error sent as an object.
    if (answer.isObject() && answer.json().contains("error") && answer.json()["error"].is_string())
        return QString::fromStdString(answer.json()["error"].get<std::string>());
    return answer.field(QStringLiteral("error"));
}

// "Falha! " and Trafegus's reason (the whole answer when it gives none).
QString refusalLine(const JsonAnswer& answer)
{
    // An answer of {"error": "CPF inválido"} gives "Falha! CPF inválido"; one without a reason is
    // shown whole, so the user still sees what came back.
    const QString reason = refusalReason(answer);
    return QStringLiteral("Falha! ") + (reason.isEmpty() ? answer.text() : reason);
}

std::string text(const QVariantMap& row, const char* field)
{
    // JSON strings must be UTF-8, since dump throws on invalid bytes, so row values enter the
    // documents of this trip through this helper.
    return utf8(fieldText(row, field));
}

// The place keys the delivery places and the destination share.
Json placeObject(const QVariantMap& place)
{
    // The street from tripData already ends in a comma and the number, so the number appears
    // twice: "Rua A" and "12" give logradouro "Rua A,12" and numero "12".
    return Json{{"vloc_descricao", text(place, "NOME_FANTASIA")},
                {"logradouro", text(place, "ENDERECO")},
                {"complemento", ""},
                {"cep", text(place, "CEP")},
                {"numero", text(place, "NUMERO")},
                {"bairro", text(place, "BAIRRO")},
                {"cida_descricao_ibge", text(place, "CODIGO_MUNICIPIO_IBGE")},
                {"sigla_estado", text(place, "ESTADO")}};
}

// A place's transport documents, their invoices in an array of that name.
Json documentsOf(const QVariantMap& place, const char* invoicesKey, bool firstOnly)
{
    // Starts as an array so that a place without documents is sent as [] and not as null.
    Json documents = Json::array();
    for (const QVariant& value : place.value(QStringLiteral("CONHECIMENTOS")).toList()) {
        const QVariantMap document = value.toMap();
        Json invoices = Json::array();
        for (const QVariant& invoice : document.value(QStringLiteral("NOTAS")).toList()) {
            const QVariantMap row = invoice.toMap();
            // nlohmann turns a braced list into an object when each element is a pair starting
            // with a string, so this appends one object with three keys, not an array.
            invoices.push_back({{"vnfi_numero", text(row, "VNFI_NUMERO")},
                                {"vnfi_pedido", text(row, "VNFI_PEDIDO")},
                                {"vnfi_valor", text(row, "VNFI_VALOR")}});
        }
        // The caller names the inner array: notas_fiscais for the delivery places, conhecimentos
        // for the destination.
        documents.push_back({{"vlco_numero", text(document, "NUMERO_DOCUMENTO")},
                             {"vlco_valor", text(document, "VALOR_PRESTACAO_SERVICO_TOTAL")},
                             {invoicesKey, invoices}});
        // Leaving after the first append gives the destination at most one document, and still an
        // empty array when there is none.
        if (firstOnly)
            break;
    }
    return documents;
}

} // namespace

QVariantMap Q_BuscaAjudanteRomaneio(Database& db, int company, qint64 trip)
{
    // The first assistant is whichever column is filled, and the second appears only when both
    // are. With only CODIGO_AJUDANTE2 = 7, the first is 7 and the second is empty; with 5 and 7,
    // they are 5 and 7. POSSUI_ENTREGADOR looks at the manifest's columns alone, so it is 1 even
    // when the employee's row is not found. The left joins keep the manifest's row when people or
    // carrier are missing.
    return firstRow(db.run(
        QStringLiteral(
            "SELECT T.RAZAO_SOCIAL, M.NOME AS MOTORISTA_NOME,\n"
            "       A.ID_ENTIDADE AS ID_ENTIDADE_ENTREGADOR, EA.CPF_CNPJ AS CPF_CNPJ_ENTREGADOR,\n"
            "       EA.NOME AS ENTREGADOR_NOME,\n"
            "       B.ID_ENTIDADE AS ID_ENTIDADE_ENTREGADOR2, EB.CPF_CNPJ AS CPF_CNPJ_ENTREGADOR2,\n"
            "       EB.NOME AS ENTREGADOR2_NOME,\n"
            "       SUBSTR(VALTO_FRO.DESCRICAO_EQUIPAMENTO(R.CODIGO_VEICULO), 1, 100) AS DESCRICAO_VEICULO,\n"
            "       CASE WHEN R.CODIGO_AJUDANTE1 IS NULL AND R.CODIGO_AJUDANTE2 IS NULL THEN 0 ELSE 1 END\n"
            "         AS POSSUI_ENTREGADOR\n"
            "  FROM VALTO_VEN.ROMANEIO R\n"
            "  LEFT JOIN VALTO_VEN.TRANSPORTADORA T ON T.SEQUENCIAL_TRANSPORTADORA = R.SEQUENCIAL_TRANSPORTADORA\n"
            "  LEFT JOIN VALTO_RH.FUNCIONARIO F ON F.CODIGO_FUNCIONARIO = R.CODIGO_MOTORISTA\n"
            "  LEFT JOIN VALTO_VEN.ENTIDADE M ON M.ID_ENTIDADE = F.ID_ENTIDADE\n"
            "  LEFT JOIN VALTO_RH.FUNCIONARIO A\n"
            "    ON A.CODIGO_FUNCIONARIO = COALESCE(R.CODIGO_AJUDANTE1, R.CODIGO_AJUDANTE2)\n"
            "  LEFT JOIN VALTO_VEN.ENTIDADE EA ON EA.ID_ENTIDADE = A.ID_ENTIDADE\n"
            "  LEFT JOIN VALTO_RH.FUNCIONARIO B\n"
            "    ON B.CODIGO_FUNCIONARIO = R.CODIGO_AJUDANTE2 AND R.CODIGO_AJUDANTE1 IS NOT NULL\n"
            "  LEFT JOIN VALTO_VEN.ENTIDADE EB ON EB.ID_ENTIDADE = B.ID_ENTIDADE\n"
            " WHERE R.CODIGO_EMPRESA = :CODIGO_EMPRESA AND R.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"),
        tripKey(company, trip)));
}

QString trafegusTripDocument(const TrafegusTripData& data, const QDateTime& nowUtc)
{
    // Qt writes a UTC time with a trailing Z, so the caller must pass UTC. With
    // 2024-03-10T12:00:00.000Z, the 600 seconds of the start give 12:10:00.000Z the same day, and
    // the 24 hours of the end give 12:00:00.000Z on the 11th. The clock is a parameter, so the
    // same data and time always produce the same document.
    const auto when = [&nowUtc](qint64 seconds) { return utf8(nowUtc.addSecs(seconds).toString(Qt::ISODateWithMs)); };
    // In veiculos and motoristas the outer braces list the array's elements, the middle ones make
    // the object and the inner ones its single pair. Dropping a level changes the JSON that
    // nlohmann builds.
    Json trip{{"viag_codigo_externo", text(data.trip, "VIAG_CODIGO_EXTERNO")},
              {"viag_ttra_codigo", text(data.trip, "VIAG_TTRA_CODIGO")},
              {"viag_pgpg_codigo", text(data.trip, "VIAG_PGPG_CODIGO")},
              {"documento_transportador", text(data.trip, "DOCUMENTO_TRANSPORTADOR")},
              {"veiculos", Json::array({{{"placa", text(data.header, "PLACA_VEICULO")}}})},
              {"motoristas", Json::array({{{"cpf_moto", text(data.header, "CPF_CNPJ_MOTORISTA")}}})},
              {"viag_previsao_inicio", when(600)},
              {"viag_previsao_fim", when(24 * 3600)},
              {"rota_codigo", utf8(data.routeCode)},
              {"coordenadas", text(data.header, "POLYLINE_ROTEIRIZADOR")},
              {"rota_descricao", utf8(data.routeDescription)}};
    Json origin{{"vloc_descricao", text(data.origin, "NOME_FANTASIA")},
                {"logradouro", text(data.origin, "ENDERECO")},
                {"complemento", ""},
                {"cep", text(data.origin, "CEP")},
                {"numero", text(data.origin, "NUMERO")},
                {"bairro", text(data.origin, "BAIRRO")},
                {"cida_descricao_ibge", text(data.origin, "CIDADE")},
                {"sigla_estado", text(data.origin, "UF")},
                {"pais", text(data.origin, "UF")}};
    // The places keep the order of tripData's query, which is the loading order, with places that
    // have no order number last.
    Json places = Json::array();
    for (const QVariantMap& place : data.places) {
        Json object = placeObject(place);
        object["conhecimentos"] = documentsOf(place, "notas_fiscais", false);
        places.push_back(object);
    }
    // The last delivery is the place loaded first, with its first transport document.
    Json destination = Json::object();
    // Without places, destino stays an empty object; the check is also needed because first() on
    // an empty list is undefined.
    if (!data.places.isEmpty()) {
        const QVariantMap& last = data.places.first();
        destination = placeObject(last);
        // These keys are added to the destination only; placeObject leaves them out for the
        // entries of locais.
        destination["pais"] = "";
        destination["refe_latitude"] = text(last, "LATITUDE");
        destination["refe_longitude"] = text(last, "LONGITUDE");
        destination["conhecimentos"] = documentsOf(last, "conhecimentos", true);
    }
    // The trip is wrapped in an array, as viagem is a list, while origem and destino are single
    // objects.
    const Json document{
        {"viagem", Json::array({trip})}, {"origem", origin}, {"locais", places}, {"destino", destination}};
    return QString::fromStdString(document.dump(4));
}

// One party as data for the shared search and registration. The functions vehicle, driver,
// assistant and carrier fill it with designated initializers, which C++ requires in the order of
// these fields, so moving a field here means moving it in all four.
struct TrafegusTrip::Record {
    QString searchResource;
    QString searchProgress;
    QString value; // searched, and the registration's log text
    QString foundLine;
    LineColour foundColour;
    QString notFoundLine;
    LineColour notFoundColour;
    QString searchFailure;
    QString searchPending;
    QString registrationResource;
    QString registrationProgress;
    // Sent only when the search finds no code; a party that is found is not sent again.
    Json body;
    QString codeField; // of the registration's answer
    QString registeredLine;
    QString registrationFailure;
    QString registrationPending;
    const char* store = nullptr; // the statement that keeps the code (:codigo, :chave); none for the carrier
    // Bound as :chave next to the code, so its meaning follows the statement: an equipment code
    // for the vehicle, a person's entity id for the driver and the assistant.
    QVariant storeKey;
    // A refused vehicle or driver stops the send (vErro); a refused assistant or carrier is only reported.
    bool refusalStops = true;
};

TrafegusTrip::TrafegusTrip(MonitoringSession& session)
    : m_session(session)
{}

TrafegusTripData TrafegusTrip::tripData()
{
    // The rows are gathered without judging them: a missing header or trip row simply stays empty
    // here, and tripReady turns it into a message.
    Database& db = m_session.database();
    const qint64 trip = qint64(m_session.vSequencialRomaneio);
    // The same company and manifest parameters serve several queries below; those that need more
    // extend a copy.
    const QVariantMap key = tripKey(m_session.vCodigoEmpresa, trip);
    TrafegusTripData data;
    const QList<QVariantMap> header = Q_Romaneio(db, m_session.vCodigoEmpresa, trip);
    // value(0) gives an empty map when the list is empty, where first() would be undefined.
    data.header = header.value(0);
    // Q_InserirViagemTrafegus: a trip not cancelled, with a carrier and outgoing invoices.
    QVariantMap tripParameters = key;
    // The risk plan's code comes from the parameters and is passed through the query, so that it
    // arrives in the same row as the other trip fields.
    tripParameters.insert(QStringLiteral("CODIGO_PGR_PADRAO"),
                          m_session.Q_Parametros().value(QStringLiteral("CODIGO_PGR_PADRAO")).toString());
    // The inner joins make the row disappear without a carrier or an active outgoing invoice,
    // which tripReady relies on. VIAG_TTRA_CODIGO is '1' only when the invoices stay within their
    // state: SP to SP twice gives '1', and adding one SP to RJ gives '2'. BOOL_AND skips nulls,
    // and if there is nothing else to compare, COALESCE makes it '2'.
    data.trip = firstRow(db.run(
        QStringLiteral(
            "SELECT CAST(R.SEQUENCIAL_ROMANEIO AS text) AS VIAG_CODIGO_EXTERNO,\n"
            "       CASE WHEN COALESCE(BOOL_AND(NS.UF_ORIGEM = NS.UF_DESTINO), false) THEN '1' ELSE '2' END\n"
            "         AS VIAG_TTRA_CODIGO,\n"
            "       CAST(:CODIGO_PGR_PADRAO AS text) AS VIAG_PGPG_CODIGO, T.CGC AS DOCUMENTO_TRANSPORTADOR,\n"
            "       T.RAZAO_SOCIAL\n"
            "  FROM VALTO_VEN.ROMANEIO R\n"
            "  JOIN VALTO_VEN.TRANSPORTADORA T ON T.SEQUENCIAL_TRANSPORTADORA = R.SEQUENCIAL_TRANSPORTADORA\n"
            "  JOIN VALTO_MAT.NOTA_SAIDA NS ON NS.SEQUENCIAL_ROMANEIO = R.SEQUENCIAL_ROMANEIO AND NS.SITUACAO = 'A'\n"
            " WHERE R.CODIGO_EMPRESA = :CODIGO_EMPRESA AND R.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
            "   AND R.SITUACAO <> 'C'\n"
            " GROUP BY R.SEQUENCIAL_ROMANEIO, T.CGC, T.RAZAO_SOCIAL"),
        tripParameters));
    // Q_OrigemEmpresaTrafegus
    data.origin = firstRow(db.run(QStringLiteral("SELECT E.NOME_FANTASIA, E.ENDERECO, E.CEP, E.NUMERO, E.BAIRRO,\n"
                                                 "       E.CIDADE, E.UF FROM VALTO_FIS.EMPRESA E\n"
                                                 " WHERE E.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
                                  key));
    // Q_LocalEntregaTrafegus: each customer once, at the place of its first order in loading order.
    data.places = allRows(db.run(
        QStringLiteral(
            "WITH D AS (\n"
            "  SELECT DISTINCT ON (COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE))\n"
            "         COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE) AS CODIGO_CLIENTE,\n"
            "         P.SEQUENCIAL_LOCAL_ENTREGA, P.ORDEM_CARREGAMENTO, P.SEQUENCIAL_PEDIDO\n"
            "    FROM VALTO_VEN.PEDIDO P\n"
            "   WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND P.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
            "   ORDER BY COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE), P.ORDEM_CARREGAMENTO NULLS LAST,\n"
            "            P.SEQUENCIAL_PEDIDO),\n"
            "A AS (\n"
            "  SELECT D.*, C.CGC, COALESCE(C.NOME_FANTASIA, C.RAZAO_SOCIAL) AS NOME,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.ENDERECO ELSE L.ENDERECO END AS RUA,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.NUMERO ELSE L.NUMERO END AS NUMERO,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.CIDADE ELSE L.CIDADE END AS CIDADE,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.BAIRRO ELSE L.BAIRRO END AS BAIRRO,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.UF ELSE L.UF END AS UF,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.CEP ELSE L.CEP END AS CEP,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.LATITUDE ELSE L.LATITUDE END AS LAT,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.LONGITUDE ELSE L.LONGITUDE END AS LNG,\n"
            "         CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.CODIGO_CIDADE ELSE L.CODIGO_CIDADE END\n"
            "           AS CODIGO_CIDADE\n"
            "    FROM D\n"
            "    JOIN VALTO_FIN.CLIENTE C ON C.CODIGO_CLIENTE = D.CODIGO_CLIENTE\n"
            "    LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L ON L.SEQUENCIAL_LOCAL_ENTREGA = D.SEQUENCIAL_LOCAL_ENTREGA)\n"
            "SELECT A.CODIGO_CLIENTE, SUBSTR(TRANSLATE(A.NOME, 'ÇÃÕ', 'CAO'), 1, 30) AS NOME_FANTASIA,\n"
            "       SUBSTR(COALESCE(A.RUA, ''), 1, 50 - LENGTH(',' || COALESCE(A.NUMERO, '')))\n"
            "         || ',' || COALESCE(A.NUMERO, '') AS ENDERECO,\n"
            "       A.NUMERO, SUBSTR(A.CIDADE, 1, 30) AS MUNICIPIO, SUBSTR(A.BAIRRO, 1, 30) AS BAIRRO,\n"
            "       A.UF AS ESTADO, REGEXP_REPLACE(A.CEP, '[^0-9]', '', 'g') AS CEP,\n"
            "       SUBSTR(A.LAT, 1, 10) AS LATITUDE, SUBSTR(A.LNG, 1, 10) AS LONGITUDE,\n"
            "       SUBSTR(REGEXP_REPLACE(A.CGC, '[^0-9]', '', 'g'), 1, 14) AS CNPJ,\n"
            "       CAST(CI.CODIGO_MUNICIPIO_IBGE AS text) AS CODIGO_MUNICIPIO_IBGE\n"
            "  FROM A\n"
            "  LEFT JOIN VALTO_FIN.CIDADE CI ON CI.CODIGO_CIDADE = A.CODIGO_CIDADE\n"
            " WHERE COALESCE(A.UF, '') <> 'EX'\n"
            " ORDER BY A.ORDEM_CARREGAMENTO NULLS LAST, A.SEQUENCIAL_PEDIDO"),
        key));
    // The loop takes each place by reference because the documents are inserted into it; a copy
    // would lose them. The query before it takes the address wholly from the delivery location
    // when there is one, otherwise wholly from the customer, and leaves out places in state 'EX'.
    // It cuts the street so that street, comma and number fit in 50 characters: for number "120",
    // 46 characters of the street remain.
    for (QVariantMap& place : data.places) {
        // The customer code is the same COALESCE of consignee and customer that the document query
        // compares with, so both sides must change together.
        QVariantMap documentKey = key;
        documentKey.insert(QStringLiteral("CODIGO_CLIENTE"), place.value(QStringLiteral("CODIGO_CLIENTE")));
        // Q_ConhecimentosTrafegus: the active CTes covering the customer's invoices of the trip.
        QList<QVariantMap> documents = allRows(db.run(
            QStringLiteral(
                "SELECT CAST(CT.NUMERO_DOCUMENTO AS text) AS NUMERO_DOCUMENTO,\n"
                "       CAST(CT.VALOR_PRESTACAO_SERVICO_TOTAL AS text) AS VALOR_PRESTACAO_SERVICO_TOTAL, CT.ID_CTE\n"
                "  FROM VALTO_NFE.CTE CT\n"
                " WHERE CT.SITUACAO = 'A' AND EXISTS (\n"
                "   SELECT 1 FROM VALTO_NFE.CTE_NOTA_FISCAL CN\n"
                "     JOIN VALTO_NFE.NOTA_FISCAL NF ON NF.ID_NOTA_FISCAL = CN.ID_NOTA_FISCAL\n"
                "     JOIN VALTO_MAT.NOTA_SAIDA NS ON NS.SEQUENCIAL_NOTA_SAIDA = NF.SEQUENCIAL_NOTA_SAIDA\n"
                "     JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = NS.SEQUENCIAL_PEDIDO\n"
                "    WHERE CN.ID_CTE = CT.ID_CTE AND NS.SITUACAO = 'A'\n"
                "      AND NS.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
                "      AND COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE) = :CODIGO_CLIENTE)\n"
                " ORDER BY CT.ID_CTE"),
            documentKey));
        // A document without active invoices is still kept, with an empty NOTAS list.
        QVariantList withInvoices;
        for (QVariantMap& document : documents) {
            // Q_NFeConhecimentosTrafegus
            const QList<QVariantMap> invoices = allRows(db.run(
                QStringLiteral("SELECT CAST(NF.NUMERO AS text) AS VNFI_NUMERO,\n"
                               "       CAST(NS.SEQUENCIAL_PEDIDO AS text) AS VNFI_PEDIDO,\n"
                               "       CAST(NS.VALOR_TOTAL AS text) AS VNFI_VALOR\n"
                               "  FROM VALTO_NFE.CTE_NOTA_FISCAL CN\n"
                               "  JOIN VALTO_NFE.NOTA_FISCAL NF ON NF.ID_NOTA_FISCAL = CN.ID_NOTA_FISCAL\n"
                               "  JOIN VALTO_MAT.NOTA_SAIDA NS ON NS.SEQUENCIAL_NOTA_SAIDA = NF.SEQUENCIAL_NOTA_SAIDA\n"
                               " WHERE CN.ID_CTE = :ID_CTE AND NF.SITUACAO = 'A'\n"
                               " ORDER BY NF.NUMERO, NF.ID_NOTA_FISCAL"),
                {{QStringLiteral("ID_CTE"), document.value(QStringLiteral("ID_CTE"))}}));
            // The invoices are found by the CTe alone, so a CTe that covers two customers of the
            // trip brings the same list under both. They are stored as a list of maps, the form
            // documentsOf unpacks.
            QVariantList rows;
            for (const QVariantMap& invoice : invoices)
                rows << invoice;
            document.insert(QStringLiteral("NOTAS"), rows);
            withInvoices << document;
        }
        place.insert(QStringLiteral("CONHECIMENTOS"), withInvoices);
    }
    // Trafegus's route of the trip is the trip itself: its code the trip number, its line the planner's.
    data.routeCode = fieldText(data.trip, "VIAG_CODIGO_EXTERNO");
    // With an empty trip row the code is empty and this is only the prefix, but tripReady stops
    // such a trip before the text is used.
    data.routeDescription = QStringLiteral("Romaneio ") + data.routeCode;
    return data;
}

bool TrafegusTrip::tripReady(const TrafegusTripData& data)
{
    // The checks run from the most basic to the most specific and the first one that fails gives
    // the message, so the user sees one problem at a time. The %1 in the text is filled with the
    // trip number at the end.
    const QString trip = m_session.tripNumber();
    QString problem;
    if (data.header.isEmpty())
        problem = QStringLiteral("Atenção, romaneio %1 não encontrado ou sem veículo.");
    else if (fieldText(data.header, "CPF_CNPJ_MOTORISTA").isEmpty())
        problem = QStringLiteral("Atenção, romaneio %1 sem motorista com CPF informado.");
    else if (data.trip.isEmpty())
        problem = QStringLiteral("Atenção, romaneio %1 cancelado, sem transportadora ou sem notas fiscais de saída.");
    if (problem.isEmpty())
        return true;
    // The trip is marked as refused in the session as well as shown, since no request was made
    // whose answer could record it.
    m_session.refuseRecord(trip);
    m_session.exibirLog(problem.arg(trip), LineColour::Red);
    return false;
}

bool TrafegusTrip::send(int idApi)
{
    // Cleared so that a refusal of an earlier send does not overwrite this one's status at the
    // end.
    m_refusedStatus.reset();
    const TrafegusTripData data = tripData();
    if (!tripReady(data))
        return false;
    // Read apart from the trip data because the assistant is optional: without one, the send goes
    // on.
    const QVariantMap crew =
        Q_BuscaAjudanteRomaneio(m_session.database(), m_session.vCodigoEmpresa, qint64(m_session.vSequencialRomaneio));
    // From here on, ok says that the calls went through and vErro that Trafegus refused a needed
    // party. If the vehicle is refused, ok stays true and vErro is set: driver and assistant are
    // skipped, the carrier is still searched, the trip is neither inserted nor made effective, and
    // the result is false.
    bool ok = buscar(idApi, vehicle(data));
    ok = ok && (m_session.vErro || buscar(idApi, driver(data)));
    // Only the first assistant is sent; the second one of the crew row is not used here.
    if (ok && !m_session.vErro && crew.value(QStringLiteral("POSSUI_ENTREGADOR")).toInt() == 1)
        ok = buscar(idApi, assistant(crew));
    // Unlike its neighbours, this does not look at vErro, so its answer can replace the status of
    // an earlier refusal; that is why the refused status is put back below.
    ok = ok && buscar(idApi, carrier(data));
    ok = ok && (m_session.vErro || InserirViagem(idApi, data));
    // Must follow the insertion, which stores the Trafegus id that this request puts in its
    // address.
    ok = ok && (m_session.vErro || AtualizarViagem(idApi, QStringLiteral("AtualizarViagem")));
    // A refusal lets the later searches run; the handler logs the refusal, not their answers.
    if (m_session.vErro && m_refusedStatus)
        m_session.vStatusCode = *m_refusedStatus;
    // Both must hold, because a refused party leaves ok true.
    return ok && !m_session.vErro;
}

void TrafegusTrip::storeCode(const char* statement, const QString& code, const QVariant& key)
{
    // The carrier has no statement, so its code is not kept and it is searched again on each send.
    if (statement) {
        m_session.database().run(QString::fromLatin1(statement),
                                 {{QStringLiteral("codigo"), code}, {QStringLiteral("chave"), key}});
    }
}

bool TrafegusTrip::buscar(int idApi, const Record& record)
{
    // Set inside onSuccess and read after the call. The callback holds this variable and the
    // record by reference, which works only because callResource has run it by the time it
    // returns.
    bool found = false;
    ResourceCall call;
    call.recurso = record.searchResource;
    call.progress = record.searchProgress;
    call.method = "GET";
    const QString value = record.value;
    // The searched value, a plate or a document number, becomes part of the address instead of the
    // body.
    call.address = followedBy(value);
    call.body = QStringLiteral(" ");
    // Any answer tells whether the record exists; only a call without one (or a server error) fails.
    call.succeeded = [](int status, const JsonAnswer&) { return status >= 200 && status <= 499; };
    call.onSuccess = [this, &record, &found](const JsonAnswer& answer) {
        // A search without a hit is recognised by its missing codigo, not by its status: a 404 and
        // a 200 without the field both lead to the registration.
        const QString code = answer.field(QStringLiteral("codigo"));
        found = !code.isEmpty();
        // Checked before storing, so that a malformed code never reaches our tables.
        if (found && !isAnswerId(code))
            throw MalformedAnswer(QStringLiteral("(resposta sem identificador válido em \"codigo\")"));
        if (found)
            storeCode(record.store, code, record.storeKey);
        // Shown after the code is stored, so the found line does not appear if the update throws.
        m_session.exibirLog(found ? record.foundLine : record.notFoundLine,
                            found ? record.foundColour : record.notFoundColour);
    };
    call.kind = 2;
    call.logText = [value](const JsonAnswer&) { return value; };
    // The log entry is filed under the trip number, while its text holds the searched value.
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = record.searchPending;
    call.failureText = record.searchFailure;
    call.closingText.clear();
    call.abortOnFailure = true;
    // False here means that the search itself failed, for instance with a 500, and nothing is
    // registered on an unclear answer.
    if (!m_session.callResource(idApi, call))
        return false;
    // The search is done whether or not the registration it starts succeeds (vErro tells).
    if (!found)
        enviar(idApi, record);
    return true;
}

// A refusal: "Falha! " and Trafegus's reason; when it stops the send it is also the failure record the handler
// logs (the first refusal's status is the one kept).
std::function<bool(int, const JsonAnswer&)>
TrafegusTrip::failure(const QString& body, const QString& pending, bool stops)
{
    // Body and pending text are captured by value because the function object outlives this call.
    return [this, body, pending, stops](int status, const JsonAnswer& answer) {
        if (stops) {
            // For a party that does not stop the send, this is skipped: only the red line appears,
            // and the trip goes on without that registration.
            m_session.refuse(status, body, pending, answer.text());
            // value_or keeps a status that is already there: after a first refusal with 422, a
            // later one with 400 leaves 422.
            m_refusedStatus = m_refusedStatus.value_or(status);
        }
        m_session.exibirLog(refusalLine(answer), LineColour::Red);
        return false;
    };
}

bool TrafegusTrip::enviar(int idApi, const Record& record)
{
    ResourceCall call;
    call.recurso = record.registrationResource;
    call.progress = record.registrationProgress;
    // The body was built with the record before the search, so it is ready even though many sends
    // never need it.
    call.body = QString::fromStdString(record.body.dump());
    const QString codeField = record.codeField;
    // A 2xx status is not enough: an answer of 200 without the expected code is treated as a
    // refusal and its reason is shown.
    call.succeeded = [codeField](int status, const JsonAnswer& answer) {
        return status >= 200 && status <= 299 && !answer.field(codeField).isEmpty();
    };
    call.onSuccess = [this, &record](const JsonAnswer& answer) {
        // The code goes to the same column that a successful search would fill, but it is read
        // from another field: the search answers with codigo, the registration with the record's
        // codeField.
        storeCode(record.store, requiredId(answer, record.codeField), record.storeKey);
        m_session.exibirLog(record.registeredLine, LineColour::Green);
    };
    const QString body = call.body;
    // Uses the record's refusalStops, which decides whether a refusal ends the send or is only
    // reported.
    call.onRefusal = failure(body, record.registrationPending, record.refusalStops);
    const QString value = record.value;
    call.logText = [value](const JsonAnswer&) { return value; };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = record.registrationPending;
    call.failureText = record.registrationFailure;
    call.closingText.clear();
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

TrafegusTrip::Record TrafegusTrip::vehicle(const TrafegusTripData& data) const
{
    // The plate serves as search value, log text and part of the body, so search and registration
    // cannot differ. refusalStops keeps its default of true, as the trip cannot go without its
    // vehicle.
    const QString plate = fieldText(data.header, "PLACA_VEICULO");
    return {.searchResource = QStringLiteral("BuscarVeiculo"),
            .searchProgress = QStringLiteral("Buscando veículo"),
            .value = plate,
            .foundLine = QStringLiteral("Veículo encontrado, iniciando atualização do veículo"),
            .foundColour = LineColour::Green,
            .notFoundLine = QStringLiteral("Veículo não encontrado, iniciando inclusão do veículo"),
            .notFoundColour = LineColour::Black,
            .searchFailure = QStringLiteral("Atenção! Falha na Busca de Veículo - "),
            .searchPending = QStringLiteral("Busca de Veículo Pendente"),
            .registrationResource = QStringLiteral("EnviarVeiculo"),
            .registrationProgress = QStringLiteral("Enviando veículo"),
            .body = Json{{"veiculo",
                          Json::array({{{"placa", utf8(plate)}, {"tipo_veiculo", text(data.header, "TIPO_RODADO")}}})}},
            .codeField = QStringLiteral("codigo_veiculo"),
            .registeredLine = QStringLiteral("Veículo enviado com sucesso!"),
            .registrationFailure = QStringLiteral("Atenção! Falha no Envio de Veículo - "),
            .registrationPending = QStringLiteral("Envio de Veículo Pendente"),
            .store =
                "UPDATE VALTO_FRO.EQUIPAMENTO SET ID_INTEGRACAO_TRAFEGUS = :codigo WHERE CODIGO_EQUIPAMENTO = :chave",
            .storeKey = data.header.value(QStringLiteral("CODIGO_VEICULO"))};
}

TrafegusTrip::Record TrafegusTrip::driver(const TrafegusTripData& data) const
{
    // tripReady has already ensured that this is not empty. The code is stored by the person's
    // entity id, so it reaches each employee row of that person.
    const QString cpf = fieldText(data.header, "CPF_CNPJ_MOTORISTA");
    return {.searchResource = QStringLiteral("BuscarMotorista"),
            .searchProgress = QStringLiteral("Buscando motorista"),
            .value = cpf,
            .foundLine = QStringLiteral("Motorista encontrado, iniciando atualização do motorista"),
            .foundColour = LineColour::Green,
            .notFoundLine = QStringLiteral("Motorista não encontrado, iniciando inclusão do motorista"),
            .notFoundColour = LineColour::Black,
            .searchFailure = QStringLiteral("Atenção! Falha na Busca de Motorista - "),
            .searchPending = QStringLiteral("Busca de Motorista Pendente"),
            .registrationResource = QStringLiteral("EnviarMotorista"),
            .registrationProgress = QStringLiteral("Enviando Motorista"),
            .body =
                Json{{"motorista", Json::array({{{"cpf_motorista", utf8(cpf)}, {"nome", text(data.header, "NOME")}}})}},
            .codeField = QStringLiteral("codigo_motorista"),
            .registeredLine = QStringLiteral("Motorista enviado com sucesso!"),
            .registrationFailure = QStringLiteral("Atenção! Falha no Envio do Motorista - "),
            .registrationPending = QStringLiteral("Envio do Motorista Pendente"),
            .store = "UPDATE VALTO_RH.FUNCIONARIO SET ID_MOTORISTA_TRAFEGUS = :codigo WHERE ID_ENTIDADE = :chave",
            .storeKey = data.header.value(QStringLiteral("ID_ENTIDADE_MOTORISTA"))};
}

TrafegusTrip::Record TrafegusTrip::assistant(const QVariantMap& crew) const
{
    // The code goes to the same column as a driver's, so someone who both drives and assists keeps
    // the code written last. The registration's answer must carry codigo_embarcador; without that
    // field it counts as a refusal, which for an assistant is only reported.
    const QString cpf = fieldText(crew, "CPF_CNPJ_ENTREGADOR");
    return {.searchResource = QStringLiteral("BuscarAjudante"),
            .searchProgress = QStringLiteral("Buscando Ajudante"),
            .value = cpf,
            .foundLine = QStringLiteral("Ajudante encontrado, iniciando atualização do ajudante"),
            .foundColour = LineColour::Black,
            .notFoundLine = QStringLiteral("Ajudante não encontrado, iniciando inclusão do ajudante"),
            .notFoundColour = LineColour::Green,
            .searchFailure = QStringLiteral("Atenção! Falha na Busca do Ajudante - "),
            .searchPending = QStringLiteral("Busca do Ajudante Pendente"),
            .registrationResource = QStringLiteral("EnviarAjudante"),
            .registrationProgress = QStringLiteral("Enviando ajudante"),
            .body = Json{{"ajudante",
                          Json::array({{{"cpf_ajudante", utf8(cpf)}, {"nome", text(crew, "ENTREGADOR_NOME")}}})}},
            .codeField = QStringLiteral("codigo_embarcador"),
            .registeredLine = QStringLiteral("Ajudante enviado com sucesso!"),
            .registrationFailure = QStringLiteral("Atenção! Falha no Envio do Ajudante - "),
            .registrationPending = QStringLiteral("Envio do Ajudante Pendente"),
            .store = "UPDATE VALTO_RH.FUNCIONARIO SET ID_MOTORISTA_TRAFEGUS = :codigo WHERE ID_ENTIDADE = :chave",
            .storeKey = crew.value(QStringLiteral("ID_ENTIDADE_ENTREGADOR")),
            .refusalStops = false};
}

TrafegusTrip::Record TrafegusTrip::carrier(const TrafegusTripData& data) const
{
    // The document and name come from the trip row, which tripReady has found non-empty, and not
    // from the header.
    const QString document = fieldText(data.trip, "DOCUMENTO_TRANSPORTADOR");
    // Sent both as nome and as razao_social, since the query gives only the company name.
    const std::string name = text(data.trip, "RAZAO_SOCIAL");
    return {.searchResource = QStringLiteral("BuscarTransportador"),
            .searchProgress = QStringLiteral("Buscando Transportador"),
            .value = document,
            .foundLine = QStringLiteral("Transportador encontrado"),
            .foundColour = LineColour::Green,
            .notFoundLine = QStringLiteral("Transportador não encontrado, iniciando inclusão do transportador"),
            .notFoundColour = LineColour::Green,
            .searchFailure = QStringLiteral("Atenção! Falha na Busca do Transportador - "),
            .searchPending = QStringLiteral("Busca do Transportador Pendente"),
            .registrationResource = QStringLiteral("EnviarTransportador"),
            .registrationProgress = QStringLiteral("Enviando Transportador"),
            .body = Json{{"transportador",
                          Json::array({{{"documento_transportador", utf8(document)},
                                        {"tipo_pessoa", "pjur"},
                                        {"nome", name},
                                        {"razao_social", name}}})}},
            .codeField = QStringLiteral("codigo_transportador"),
            .registeredLine = QStringLiteral("Transportador enviado com sucesso!"),
            .registrationFailure = QStringLiteral("Atenção! Falha no Envio do Transportador - "),
            .registrationPending = QStringLiteral("Envio do Transportador Pendente"),
            .store = nullptr,
            .storeKey = {},
            .refusalStops = false};
}

bool TrafegusTrip::InserirViagem(int idApi, const TrafegusTripData& data)
{
    // This is not a Record because there is nothing to search for first: each run of this method
    // posts a new trip.
    ResourceCall call;
    call.recurso = QStringLiteral("InserirViagem");
    call.progress = QStringLiteral("Enviando Viagem");
    // The document expects UTC, and its planned start and end are counted from this moment.
    call.body = trafegusTripDocument(data, m_session.now().toUTC());
    // The trip's id is part of success, because without it the trip could later be neither made
    // effective nor cancelled from here.
    call.succeeded = [](int status, const JsonAnswer& answer) {
        return status >= 200 && status <= 299 && !answer.field(QStringLiteral("cod_viagem")).isEmpty();
    };
    call.onSuccess = [this](const JsonAnswer& answer) {
        // Status and Trafegus id are written in one statement, so a trip marked 1 also has the id
        // that changeStatus needs.
        m_session.database().run(
            QStringLiteral("UPDATE VALTO_VEN.ROMANEIO SET STATUS_MONITORAMENTO = 1, ID_VIAGEM_TRAFEGUS = :id\n"
                           " WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"),
            {{QStringLiteral("id"), requiredId(answer, QStringLiteral("cod_viagem"))},
             {QStringLiteral("SEQUENCIAL_ROMANEIO"), qint64(m_session.vSequencialRomaneio)}});
        m_session.exibirLog(QStringLiteral("Viagem enviado com sucesso!"), LineColour::Green);
    };
    const QString body = call.body;
    // A refused trip always stops the send, so the trip is not made effective afterwards.
    call.onRefusal = failure(body, QStringLiteral("Envio de viagem"), true);
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Envio de Viagem Concluído"); };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = QStringLiteral("Envio de viagem");
    call.failureText = QStringLiteral("Atenção! Falha no Envio de Viagem - ");
    call.closingText = closingVerique;
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

bool TrafegusTrip::AtualizarViagem(int idApi, const QString& recurso)
{
    // Shares its request with CancelarViagem; the caller names the resource, while the number
    // picks the new status.
    return changeStatus(idApi, recurso, 1);
}

bool TrafegusTrip::CancelarViagem(int idApi, const QString& recurso)
{
    return changeStatus(idApi, recurso, 2);
}

// Trafegus's status 1 makes the trip effective (ours 2), its status 2 cancels it (ours 3).
bool TrafegusTrip::changeStatus(int idApi, const QString& recurso, int trafegusStatus)
{
    // Selects the texts, our own status and the abort rule together, so that the two operations
    // cannot mix.
    const bool effect = trafegusStatus == 1;
    // Read again and not taken from tripData, whose header is older than the id InserirViagem has
    // just stored.
    const QList<QVariantMap> header =
        Q_Romaneio(m_session.database(), m_session.vCodigoEmpresa, qint64(m_session.vSequencialRomaneio));
    // Falls back to "0" when the manifest's row is not found, so the address still gets a value.
    const QString tripId = header.isEmpty() ? QStringLiteral("0") : fieldText(header.first(), "ID_VIAGEM_TRAFEGUS");
    ResourceCall call;
    call.recurso = recurso;
    call.progress = effect ? QStringLiteral("Efetivando Viagem") : QStringLiteral("CancelarViagem");
    call.method = "PUT";
    // The id replaces :id_viagem inside the configured address, unlike the searches, which add
    // their value after it.
    call.address = withPlaceholders({{QStringLiteral(":id_viagem"), tripId}});
    // Making the trip effective sends {"status_viagem": {"id_novo_status": 1}}, and cancelling
    // sends the same with 2.
    call.body = QStringLiteral(" {\"status_viagem\": {\"id_novo_status\": %1}}").arg(trafegusStatus);
    // Only 201 counts here: even a 200 is handled as a refusal.
    call.succeeded = [](int status, const JsonAnswer&) { return status == 201; };
    call.onSuccess = [this, effect](const JsonAnswer&) {
        // Our status changes only after Trafegus has accepted, so a refused cancellation leaves
        // the trip as it was.
        m_session.setTripStatus(effect ? 2 : 3);
        m_session.exibirLog(effect ? QStringLiteral("Viagem Efetivada com sucesso!")
                                   : QStringLiteral("Viagem Cancelada com sucesso!"),
                            LineColour::Green);
    };
    call.pendingIdentificador =
        effect ? QStringLiteral("Efetivando viagem Pendente") : QStringLiteral("Cancelamento viagem Pendente");
    const QString body = call.body;
    // Copied after the field is set, since the refusal handler below needs the same text; moving
    // this above the assignment would record an empty one.
    const QString pending = call.pendingIdentificador;
    // Shows the whole answer, not just its reason, and leaves m_refusedStatus alone: in send this
    // is the last request, so no later answer can replace its status.
    call.onRefusal = [this, body, pending](int status, const JsonAnswer& answer) {
        m_session.refuse(status, body, pending, answer.text());
        m_session.exibirLog(answer.text(), LineColour::Red);
        return false;
    };
    call.logText = [effect](const JsonAnswer&) {
        return effect ? QStringLiteral("Efetivando viagem") : QStringLiteral("Cancelamento viagem");
    };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.failureText = effect ? QStringLiteral("Atenção! Falha na efetivação da viagem - ")
                              : QStringLiteral("Atenção! Falha no cancelamento da viagem - ");
    call.closingText = closingVerique;
    // Only making the trip effective asks for an abort on failure.
    call.abortOnFailure = effect;
    return m_session.callResource(idApi, call);
}

} // namespace routing::monitoring
