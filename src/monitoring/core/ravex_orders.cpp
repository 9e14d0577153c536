/*
 * Carries one sales order to the Ravex service as a chain of registrations, each needing an id
 * that an earlier one produced. A stage skips what already has an ID_INTEGRACAO_RAVEX; a
 * successful post writes the new id to the local row, and the rows are read again so that the next
 * request can carry it. The current order, customer, product and item numbers are kept in the
 * shared session, where the success handlers find the key of the row to update. The ledger is
 * marked only after the last item. The free functions turn rows and values into the text the
 * requests use.
 */
#include "monitoring/core/ravex_orders.h"

#include "monitoring/core/monitoring_session.h"
#include "shell/core/database.h"
#include "shell/core/formatting.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace routing::monitoring {

namespace {

using Json = nlohmann::ordered_json;

} // namespace

// The result of next() is not tested, so a caller that must tell a missing row from a found one
// has to check the map with isEmpty(), as OperacaoEnviaPedido does with the order.
QVariantMap firstRow(Rows query)
{
    query.next();
    return query.row();
}

QList<QVariantMap> allRows(Rows query)
{
    QList<QVariantMap> rows;
    while (query.next())
        rows << query.row();
    return rows;
}

QVariantMap tripKey(int company, qint64 trip)
{
    return {{QStringLiteral("CODIGO_EMPRESA"), company}, {QStringLiteral("SEQUENCIAL_ROMANEIO"), trip}};
}

// A NULL column and a field the query does not select both come back as an empty text. The "not
// registered yet" tests of the chain rest on this, so a misspelt field name raises no error: it
// reads as a missing id and leads to another registration.
QString fieldText(const QVariantMap& row, const char* field)
{
    return row.value(QLatin1String(field)).toString();
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The success handlers store this text directly in ID_INTEGRACAO_RAVEX. The chain takes an empty
// value in that column for "not registered", so the id must come from the answer itself and never
// from a default.
QString ravexData(const JsonAnswer& answer)
{
    return requiredId(answer, QStringLiteral("data"));
}

// Text is taken as it is and other types go through exactText. Trailing zeros are cut only behind
// a decimal point, so "12,50" becomes "12.5" and "3.00" becomes "3", while "100" keeps its zeros.
// NULL gives an empty text, not "0".
QString ravexNumber(const QVariant& value)
{
    if (value.isNull())
        return {};
    QString number = value.typeId() == QMetaType::QString ? value.toString().trimmed() : exactText(value.toDouble());
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return number;
}

// The Z is appended as a plain character and no time zone conversion takes place: 14:30 on 5 March
// 2024 gives "2024-03-05T14:30:00.000Z". A NULL or unreadable date gives an empty text, which goes
// into the body as such.
QString ravexDate(const QVariant& value)
{
    const QDateTime moment = value.toDateTime();
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) + QLatin1Char('Z') : QString();
}

// The session is held by reference and the success handlers write through it, so it must outlive
// this object.
RavexOrderSubmission::RavexOrderSubmission(MonitoringSession& session)
    : m_session(session)
{}

// Loads the order and then its customer, and is called again between stages to pick up ids just
// written. The customer is the one the goods are sent to (CODIGO_CLIENTE_REMESSA) when the order
// names one, otherwise the buyer. Street, district and postal code come from the delivery place if
// the order has one, else from the customer; a number is joined on as in "Rua A, 10". An empty
// district becomes a single blank.
void RavexOrderSubmission::openQuerys()
{
    Database& db = m_session.database();
    Rows order = db.run(
        QStringLiteral(
            "SELECT P.SEQUENCIAL_PEDIDO, P.DATA_ENTREGA, P.DATA_EMISSAO, P.VALOR, P.OBSERVACAO, C.CODIGO_CLIENTE, "
            "C.CGC,\n"
            "       C.INSCRICAO_ESTADUAL, C.RAZAO_SOCIAL,\n"
            "       LEFT(valto.so_numero(valto_ven.pkg_entidade_telefone_entidade(C.ID_ENTIDADE)), 20) AS TELEFONE,\n"
            "       C.E_MAIL, C.CONTATO,\n"
            "       CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NOT NULL\n"
            "            THEN L.ENDERECO || CASE WHEN NULLIF(L.NUMERO, '') IS NOT NULL THEN ', ' || L.NUMERO ELSE '' "
            "END\n"
            "            ELSE C.ENDERECO || CASE WHEN NULLIF(C.NUMERO, '') IS NOT NULL THEN ', ' || C.NUMERO ELSE '' "
            "END\n"
            "       END AS ENDERECO,\n"
            "       COALESCE(NULLIF(CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NOT NULL THEN L.BAIRRO ELSE C.BAIRRO END, "
            "''),\n"
            "                ' ') AS BAIRRO,\n"
            "       LEFT(valto.so_numero(CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NOT NULL THEN L.CEP ELSE C.CEP END), "
            "10)\n"
            "           AS CEP,\n"
            "       T.ID_INTEGRACAO_RAVEX AS GRUPOREFERENCIAID, C.ID_INTEGRACAO_RAVEX AS PONTOREFERENCIAID,\n"
            "       P.ID_INTEGRACAO_RAVEX AS PED_INTEGRACAO_RAVEX\n"
            "  FROM VALTO_VEN.PEDIDO P\n"
            "  JOIN VALTO_FIN.CLIENTE C ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)\n"
            "  LEFT JOIN VALTO_FIN.TIPO_CLIENTE T ON T.SEQUENCIAL_TIPO_CLIENTE = C.SEQUENCIAL_TIPO_CLIENTE\n"
            "  LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L ON L.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA\n"
            " WHERE P.CODIGO_EMPRESA = :codigo_empresa AND P.SEQUENCIAL_PEDIDO = :sequencial_pedido"),
        {{QStringLiteral("codigo_empresa"), m_session.vCodigoEmpresa},
         {QStringLiteral("sequencial_pedido"), qint64(m_session.vSequencialPedido)}});
    order.next();
    m_order = order.row();
    // Looked up by the customer code the first query settled on, so both maps speak of the same
    // customer even when the goods go to someone other than the buyer.
    Rows client = db.run(QStringLiteral("SELECT C.CODIGO_CLIENTE, C.SEQUENCIAL_TIPO_CLIENTE,\n"
                                        "       C.ID_INTEGRACAO_RAVEX AS CLIENTE_INTEGRACAO_RAVEX,\n"
                                        "       T.ID_INTEGRACAO_RAVEX AS TIPO_CLIENTE_INTEGRACAO_RAVEX,\n"
                                        "       T.DESCRICAO_TIPO_CLIENTE\n"
                                        "  FROM VALTO_FIN.CLIENTE C\n"
                                        "  LEFT JOIN VALTO_FIN.TIPO_CLIENTE T ON T.SEQUENCIAL_TIPO_CLIENTE = "
                                        "C.SEQUENCIAL_TIPO_CLIENTE\n"
                                        " WHERE C.CODIGO_CLIENTE = :codigo_cliente"),
                         {{QStringLiteral("codigo_cliente"), m_order.value(QStringLiteral("CODIGO_CLIENTE"))}});
    client.next();
    m_client = client.row();
    // The handlers of the customer and customer group registrations use these two numbers in their
    // WHERE clauses. They must therefore be set before either is posted.
    m_session.vCodigoCliente = m_client.value(QStringLiteral("CODIGO_CLIENTE")).toDouble();
    m_session.vSequencialTipoCliente = m_client.value(QStringLiteral("SEQUENCIAL_TIPO_CLIENTE")).toDouble();
}

// Each row brings the item together with the Ravex ids of its order and its product, which is what
// an item registration needs. COUNT(*) OVER () repeats the number of rows on every row: an order
// of three items has TOTAL_REGISTRO 3 three times, and the dispatcher compares its own count with
// it.
void RavexOrderSubmission::openItems()
{
    Rows query = m_session.database().run(
        QStringLiteral(
            "SELECT I.QUANTIDADE, I.VALOR_UNITARIO, I.SEQUENCIAL_ITEM_PEDIDO,\n"
            "       I.ID_INTEGRACAO_RAVEX AS ITEM_INTEGRACAO_RAVEX, P.ID_INTEGRACAO_RAVEX AS PED_INTEGRACAO_RAVEX,\n"
            "       PR.ID_INTEGRACAO_RAVEX AS PROD_INTEGRACAO_RAVEX, PR.CODIGO_PRODUTO, PR.SEQUENCIAL_PRODUTO,\n"
            "       PR.DESCRICAO, PR.UNIDADE_MEDIDA_INDEA, PR.PESO_BRUTO, PR.PESO_LIQUIDO, PR.PRECO_VENDA,\n"
            "       COUNT(*) OVER () AS TOTAL_REGISTRO\n"
            "  FROM VALTO_VEN.ITEM_PEDIDO I\n"
            "  JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = I.SEQUENCIAL_PEDIDO\n"
            "  JOIN VALTO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO\n"
            " WHERE P.CODIGO_EMPRESA = :codigo_empresa AND P.SEQUENCIAL_PEDIDO = :sequencial_pedido\n"
            " ORDER BY I.SEQUENCIAL_ITEM_PEDIDO"),
        {{QStringLiteral("codigo_empresa"), m_session.vCodigoEmpresa},
         {QStringLiteral("sequencial_pedido"), qint64(m_session.vSequencialPedido)}});
    m_items.clear();
    while (query.next())
        m_items << query.row();
}

// Runs the stages in the order their ids depend on each other: the customer needs its group's id,
// the order its customer's, an item those of the order and the product. Because each id is stored
// as soon as it arrives, a run that stopped halfway can be repeated and goes on from the first row
// without one.
bool RavexOrderSubmission::OperacaoEnviaPedido(int idApi, const QString& integracao)
{
    if (!m_session.ValidaParametrizacao(idApi, integracao) ||
        !m_session.Autenticacao(idApi, QStringLiteral("Authenticate")))
        return false;
    openQuerys();
    // Tested right after the first read, before anything is posted, so an order number unknown in
    // this company leaves nothing registered at Ravex.
    if (m_order.isEmpty())
        throw DispatchAbort(QStringLiteral("O pedido %1 não existe na empresa %2.")
                                .arg(m_session.vSequencialPedido, 0, 'f', 0)
                                .arg(m_session.vCodigoEmpresa));
    if (fieldText(m_client, "TIPO_CLIENTE_INTEGRACAO_RAVEX").isEmpty() && !enviarGrupoReferencia(idApi))
        return false;
    // Reads GRUPOREFERENCIAID again: the group may have received its id a moment ago, and the
    // customer's body takes it from m_order.
    openQuerys();
    if (fieldText(m_client, "CLIENTE_INTEGRACAO_RAVEX").isEmpty() && !enviarPontoReferencia(idApi))
        return false;
    openItems();
    for (const QVariantMap& item : std::as_const(m_items)) {
        // enviarProdutos takes the product number from the session, not from the row it is given,
        // so this assignment has to come before the call.
        m_session.vSequencialProduto = item.value(QStringLiteral("SEQUENCIAL_PRODUTO")).toDouble();
        if (fieldText(item, "PROD_INTEGRACAO_RAVEX").isEmpty() && !enviarProdutos(idApi, item))
            return false;
    }
    // Fetches PONTOREFERENCIAID for the order's body, in case the customer was registered in this
    // same run.
    openQuerys();
    if (fieldText(m_order, "PED_INTEGRACAO_RAVEX").isEmpty() && !enviarPedido(idApi))
        return false;
    // The item rows read earlier still lack the order's id and those of products just registered.
    // Without this second read the items would be posted with empty ids.
    openItems();
    int visited = 0;
    for (const QVariantMap& item : std::as_const(m_items)) {
        m_session.vSequencialItemPedido = item.value(QStringLiteral("SEQUENCIAL_ITEM_PEDIDO")).toDouble();
        if (fieldText(item, "ITEM_INTEGRACAO_RAVEX").isEmpty() && !enviarItensPedido(idApi, item))
            return false;
        ++visited;
    }
    // An order without items compares 0 with 0 and still goes on to the ledger. Otherwise the
    // total comes from the first row, since all rows carry the same figure.
    const int total = m_items.isEmpty() ? 0 : m_items.first().value(QStringLiteral("TOTAL_REGISTRO")).toInt();
    if (visited != total)
        return false;
    gravaPedidoIntegracao();
    m_session.exibirLog(QStringLiteral("Pedido integrado com sucesso..."), LineColour::Green);
    return true;
}

// Registers the customer's type under its description. The id is written to the type's row, not
// the customer's, so other customers of that type find it there and skip this stage.
bool RavexOrderSubmission::enviarGrupoReferencia(int idApi)
{
    Json body = Json::object();
    body["nome"] = utf8(fieldText(m_client, "DESCRICAO_TIPO_CLIENTE"));
    const QString before = fieldText(m_client, "TIPO_CLIENTE_INTEGRACAO_RAVEX");
    ResourceCall call;
    call.recurso = QStringLiteral("enviarGrupoReferencia");
    call.progress = QStringLiteral("Enviando Tipo de Cliente...");
    call.body = QString::fromStdString(body.dump());
    call.onSuccess = [this](const JsonAnswer& answer) {
        m_session.database().run(QStringLiteral("UPDATE VALTO_FIN.TIPO_CLIENTE SET ID_INTEGRACAO_RAVEX = :id\n"
                                                " WHERE SEQUENCIAL_TIPO_CLIENTE = :tipo"),
                                 {{QStringLiteral("id"), ravexData(answer)},
                                  {QStringLiteral("tipo"), qint64(m_session.vSequencialTipoCliente)}});
        m_session.exibirLog(QStringLiteral("Tipo de Cliente enviado com sucesso..."), LineColour::Green);
    };
    call.logText = [](const JsonAnswer&) {
        return QStringLiteral("Confirmação de Envio do Grupo de Referência Concluído");
    };
    call.logKey = [before](const JsonAnswer&) { return before; };
    call.pendingIdentificador = QStringLiteral("Envio de Grupo de Referência Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Envio do Grupo de Referência - ");
    // With this flag a refusal ends the whole dispatch by exception instead of returning false;
    // the customer's registration sets it too, while products, the order and items leave it unset.
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

// Every value is sent as text, numbers included. The data come from m_order, whose address may be
// that of the delivery place, but the id is stored on the customer's row: a customer registered
// once keeps this address at Ravex for later orders, since this stage is then skipped.
bool RavexOrderSubmission::enviarPontoReferencia(int idApi)
{
    Json body = Json::object();
    body["codigo"] = utf8(fieldText(m_order, "CODIGO_CLIENTE"));
    body["tipoPessoa"] = "F";
    body["cnPjCpf"] = utf8(fieldText(m_order, "CGC"));
    body["numeroIdentificacao"] = utf8(fieldText(m_order, "INSCRICAO_ESTADUAL"));
    body["nome"] = utf8(fieldText(m_order, "RAZAO_SOCIAL"));
    body["telefone"] = utf8(fieldText(m_order, "TELEFONE"));
    body["email"] = utf8(fieldText(m_order, "E_MAIL"));
    body["contato"] = utf8(fieldText(m_order, "CONTATO"));
    body["endereco"] = utf8(fieldText(m_order, "ENDERECO"));
    body["complemento"] = "";
    body["bairro"] = utf8(fieldText(m_order, "BAIRRO"));
    body["cep"] = utf8(fieldText(m_order, "CEP"));
    body["latitude"] = "0";
    body["longitude"] = "0";
    body["grupoReferenciaId"] = utf8(fieldText(m_order, "GRUPOREFERENCIAID"));
    ResourceCall call;
    call.recurso = QStringLiteral("enviarPontoReferencia");
    call.progress = QStringLiteral("Enviando Ponto de Referencia...");
    call.body = QString::fromStdString(body.dump());
    call.onSuccess = [this](const JsonAnswer& answer) {
        m_session.database().run(
            QStringLiteral("UPDATE VALTO_FIN.CLIENTE SET ID_INTEGRACAO_RAVEX = :id\n"
                           " WHERE CODIGO_CLIENTE = :cliente"),
            {{QStringLiteral("id"), ravexData(answer)}, {QStringLiteral("cliente"), qint64(m_session.vCodigoCliente)}});
        m_session.exibirLog(QStringLiteral("Ponto de Referência enviado com sucesso..."), LineColour::Green);
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Envio de Ponto de Referência Concluído"); };
    call.logKey = [](const JsonAnswer& answer) { return ravexData(answer); };
    call.pendingIdentificador = QStringLiteral("Envio de Ponto de Referência Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Envio do Ponto de Referência - ");
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

bool RavexOrderSubmission::enviarProdutos(int idApi, const QVariantMap& item)
{
    Json body = Json::object();
    body["codigo"] = utf8(fieldText(item, "CODIGO_PRODUTO"));
    body["descricao"] = utf8(fieldText(item, "DESCRICAO"));
    body["unidade"] = utf8(fieldText(item, "UNIDADE_MEDIDA_INDEA"));
    body["pesoLiquido"] = utf8(ravexNumber(item.value(QStringLiteral("PESO_LIQUIDO"))));
    body["pesoBruto"] = utf8(ravexNumber(item.value(QStringLiteral("PESO_BRUTO"))));
    // The session holds these numbers as doubles. Format 'f' with no decimals prints 12345678 in
    // full, where the default format would give "1.23457e+07".
    const QString product = QString::number(m_session.vSequencialProduto, 'f', 0);
    ResourceCall call;
    call.recurso = QStringLiteral("enviarProdutos");
    call.progress = QStringLiteral("Enviando Produto: ") + product;
    call.body = QString::fromStdString(body.dump());
    call.onSuccess = [this, product](const JsonAnswer& answer) {
        m_session.database().run(QStringLiteral("UPDATE VALTO_VEN.PRODUTO SET ID_INTEGRACAO_RAVEX = :id\n"
                                                " WHERE SEQUENCIAL_PRODUTO = :produto"),
                                 {{QStringLiteral("id"), ravexData(answer)},
                                  {QStringLiteral("produto"), qint64(m_session.vSequencialProduto)}});
        m_session.exibirLog(QStringLiteral("Produto: %1 enviado com sucesso!").arg(product), LineColour::Green);
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Envio de Produto Concluído"); };
    call.logKey = [product](const JsonAnswer&) { return product; };
    call.pendingIdentificador = QStringLiteral("Envio de Produto Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Envio do Produto - ");
    return m_session.callResource(idApi, call);
}

// The weight is worked out per item. A shipped item whose mode is not 'b' counts its weighed
// quantity, or QUANTIDADE if that is zero or NULL; one sold by unit ('u') counts quantity times
// average stock weight, or times the product's net weight when no average exists; the rest count
// QUANTIDADE as it stands. Ten units averaging 2.5 add 25, shown as "25.00". The point in the
// TO_CHAR mask is literal, so regional settings cannot change it, and an order with no items gives
// "0.00".
bool RavexOrderSubmission::enviarPedido(int idApi)
{
    // The order's gross weight: every weight row of the order, summed.
    const QVariant weight = m_session.database().value(
        QStringLiteral("SELECT TO_CHAR(COALESCE(SUM(CASE\n"
                       "         WHEN I.EXPEDIDO = 1 AND LOWER(COALESCE(I.MODO_EMBARQUE, '')) <> 'b'\n"
                       "              THEN COALESCE(NULLIF(I.QUANTIDADE_PESO, 0), I.QUANTIDADE)\n"
                       "         WHEN LOWER(PR.TIPO_UNIDADE_MEDIDA) = 'u'\n"
                       "              THEN I.QUANTIDADE * COALESCE(NULLIF(I.PESO_MEDIO_ESTOQUE, 0), PR.PESO_LIQUIDO)\n"
                       "         ELSE I.QUANTIDADE END), 0), 'FM9999999999990.00')\n"
                       "  FROM VALTO_VEN.ITEM_PEDIDO I\n"
                       "  JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = I.SEQUENCIAL_PEDIDO\n"
                       "  JOIN VALTO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO\n"
                       " WHERE P.CODIGO_EMPRESA = :codigo_empresa AND P.SEQUENCIAL_PEDIDO = :sequencial_pedido"),
        {{QStringLiteral("codigo_empresa"), m_session.vCodigoEmpresa},
         {QStringLiteral("sequencial_pedido"), qint64(m_session.vSequencialPedido)}});
    Json body = Json::object();
    body["numero"] = utf8(fieldText(m_order, "SEQUENCIAL_PEDIDO"));
    body["estimativaEntrega"] = utf8(ravexDate(m_order.value(QStringLiteral("DATA_ENTREGA"))));
    body["dataPedido"] = utf8(ravexDate(m_order.value(QStringLiteral("DATA_EMISSAO"))));
    body["pesoBruto"] = utf8(weight.toString());
    body["pesoLiquido"] = utf8(weight.toString());
    body["valorPedido"] = utf8(ravexNumber(m_order.value(QStringLiteral("VALOR"))));
    body["observacoes"] = utf8(fieldText(m_order, "OBSERVACAO"));
    body["unidadeId"] = utf8(m_session.Q_Parametros().value(QStringLiteral("ID_EMPRESA_RAVEX")).toString());
    body["pontoReferenciaId"] = utf8(fieldText(m_order, "PONTOREFERENCIAID"));
    ResourceCall call;
    call.recurso = QStringLiteral("enviarPedido");
    call.progress = QStringLiteral("Enviando Pedido");
    call.body = QString::fromStdString(body.dump());
    // Only stores the id and shows no success line: the dispatcher announces the order after its
    // items have gone too.
    call.onSuccess = [this](const JsonAnswer& answer) {
        m_session.database().run(QStringLiteral("UPDATE VALTO_VEN.PEDIDO SET ID_INTEGRACAO_RAVEX = :id\n"
                                                " WHERE SEQUENCIAL_PEDIDO = :pedido"),
                                 {{QStringLiteral("id"), ravexData(answer)},
                                  {QStringLiteral("pedido"), qint64(m_session.vSequencialPedido)}});
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Confirmação de Envio do Pedido Concluído"); };
    call.logKey = [](const JsonAnswer& answer) { return ravexData(answer); };
    call.pendingIdentificador = QStringLiteral("Envio de Pedido Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Envio do Pedido - ");
    call.closingText = QStringLiteral(", verique no console de integração");
    return m_session.callResource(idApi, call);
}

// The order is named in the address, not in the body, which holds just quantity, unit price and
// the product's Ravex id. Both ids come from the item row, so openItems must have run after the
// order's registration.
bool RavexOrderSubmission::enviarItensPedido(int idApi, const QVariantMap& item)
{
    Json body = Json::object();
    body["quantidade"] = utf8(ravexNumber(item.value(QStringLiteral("QUANTIDADE"))));
    body["valorUnitario"] = utf8(ravexNumber(item.value(QStringLiteral("VALOR_UNITARIO"))));
    body["produtoId"] = utf8(fieldText(item, "PROD_INTEGRACAO_RAVEX"));
    const QString itemNumber = QString::number(m_session.vSequencialItemPedido, 'f', 0);
    const QString orderId = fieldText(item, "PED_INTEGRACAO_RAVEX");
    ResourceCall call;
    call.recurso = QStringLiteral("enviarItensPedido");
    call.progress = QStringLiteral("Enviando Item: ") + itemNumber;
    call.address = withPlaceholders({{QStringLiteral(":id_pedido"), orderId}});
    call.body = QString::fromStdString(body.dump());
    call.onSuccess = [this, itemNumber](const JsonAnswer& answer) {
        m_session.database().run(QStringLiteral("UPDATE VALTO_VEN.ITEM_PEDIDO SET ID_INTEGRACAO_RAVEX = :id\n"
                                                " WHERE SEQUENCIAL_ITEM_PEDIDO = :item"),
                                 {{QStringLiteral("id"), ravexData(answer)},
                                  {QStringLiteral("item"), qint64(m_session.vSequencialItemPedido)}});
        m_session.exibirLog(QStringLiteral("Itens do Pedido: %1 enviado com sucesso...").arg(itemNumber),
                            LineColour::Green);
    };
    call.logText = [](const JsonAnswer&) {
        return QStringLiteral("Confirmação de Envio de Itens do Pedido Concluído");
    };
    call.logKey = [itemNumber](const JsonAnswer&) { return itemNumber; };
    // Reported like the other members (the item failure is not left silent).
    call.pendingIdentificador = QStringLiteral("Envio de Itens do Pedido Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Envio de Itens do Pedido - ");
    return m_session.callResource(idApi, call);
}

// Reached only when the order and all its items have ids. The ledger row is created if missing, or
// set to 'E' if it has another state, and in both cases the send time is recorded afterwards.
void RavexOrderSubmission::gravaPedidoIntegracao()
{
    Database& db = m_session.database();
    const QVariantMap order{{QStringLiteral("pedido"), qint64(m_session.vSequencialPedido)}};
    Rows ledger = db.run(QStringLiteral("SELECT ID_PEDIDO_INTEGRACAO, SITUACAO_INTEGRACAO FROM "
                                        "VALTO_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO = :pedido"),
                         order);
    if (!ledger.next()) {
        db.run(QStringLiteral(
                   "INSERT INTO VALTO_VEN.PEDIDO_INTEGRACAO\n"
                   "  (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO)\n"
                   "VALUES (:id, :pedido, 'F', 'E', 'API')"),
               {{QStringLiteral("id"),
                 db.ProximosSequenciais(QStringLiteral("valto_ven.sq_pedido_integracao"), 1).first()},
                {QStringLiteral("pedido"), qint64(m_session.vSequencialPedido)}});
    } else if (ledger.value(1).toString() != QLatin1String("E")) {
        db.run(QStringLiteral("UPDATE VALTO_VEN.PEDIDO_INTEGRACAO SET SITUACAO_INTEGRACAO = 'E'\n"
                              " WHERE ID_PEDIDO_INTEGRACAO = :id"),
               {{QStringLiteral("id"), ledger.value(0).toLongLong()}});
    } else {
        // Already marked as sent: a repeated run leaves the row alone and also keeps the recorded
        // send time, so the waiting time is not counted afresh.
        return;
    }
    // When it went out, for "Enviados" to tell an order that waits too long for its route. The ledger row,
    // which Ravex's registration stands for, is kept even when this cannot be written.
    try {
        // One row per order: sending again after the ledger state was changed overwrites the
        // earlier time instead of failing on the key.
        db.run(QStringLiteral("INSERT INTO VALTO_MAT.INTEGRACAO_PEDIDO_ENVIO (SEQUENCIAL_PEDIDO, ENVIADO_EM)\n"
                              "VALUES (:pedido, VALTO.SYSDATE())\n"
                              "ON CONFLICT (SEQUENCIAL_PEDIDO) DO UPDATE SET ENVIADO_EM = EXCLUDED.ENVIADO_EM"),
               order);
    } catch (const DatabaseError& e) {
        qWarning("routing: the send time of order %lld was not recorded: %s",
                 qint64(m_session.vSequencialPedido),
                 qUtf8Printable(e.message()));
    }
}

} // namespace routing::monitoring
