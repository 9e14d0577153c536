#pragma once

#include "net/json_answer.h"
#include "shell/core/rows.h"

#include <QList>
#include <QVariantMap>
#include <string>

namespace routing::monitoring {

class MonitoringSession;

// "Enviar" of an order with the Ravex layout (OperacaoEnviaPedido): the customer's group, the customer
// (reference point), the products, the order and its items are registered at Ravex, each once (its Ravex
// id is written back), then the order goes into the integration ledger as sent.
class RavexOrderSubmission {
public:
    explicit RavexOrderSubmission(MonitoringSession& session);

    // The dispatcher; false when it stopped (its lines say why). Members that abort throw DispatchAbort.
    bool OperacaoEnviaPedido(int idApi, const QString& integracao);

private:
    void openQuerys();
    void openItems();
    bool enviarGrupoReferencia(int idApi);
    bool enviarPontoReferencia(int idApi);
    bool enviarProdutos(int idApi, const QVariantMap& item);
    bool enviarPedido(int idApi);
    bool enviarItensPedido(int idApi, const QVariantMap& item);
    void gravaPedidoIntegracao();

    MonitoringSession& m_session;
    QVariantMap m_order;  // Q_Pedido
    QVariantMap m_client; // Q_ValidaClienteRavex
    QList<QVariantMap> m_items;
};

// The first row of a query just run (empty when it has none), and all of them.
QVariantMap firstRow(Rows query);
QList<QVariantMap> allRows(Rows query);
// The parameters of a trip's queries: CODIGO_EMPRESA and SEQUENCIAL_ROMANEIO.
QVariantMap tripKey(int company, qint64 trip);
QString fieldText(const QVariantMap& row, const char* field);
// A text as the JSON documents of the requests keep it (UTF-8).
std::string utf8(const QString& text);
// The id a Ravex registration answers with ("data").
QString ravexData(const JsonAnswer& answer);

// A number of the host as Ravex reads it: "." as the decimal separator, whatever the regional settings.
QString ravexNumber(const QVariant& value);
// A date as Ravex reads it: local date and time in ISO 8601 with milliseconds and a closing Z.
QString ravexDate(const QVariant& value);

} // namespace routing::monitoring
