#pragma once

#include "dispatch/core/records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace routing {

class Database;

// The integration ledger: which orders (and, for Visilog, which clients) went to the planner, in
// which file.
namespace ledger {

// One order of a run as the ledger records it.
struct LedgerOrder {
    QString numeroPedido; // the order number, possibly padded with blanks in front
    QString situacaoPedido;
    QString situacaoIntegracao;
};
LedgerOrder entry(const TPedidoRoteirizador& order);
LedgerOrder entry(const TPedidoRastreador& order);
LedgerOrder entry(const TPedidoRoadnet& order);

// Records every order of a file with the file's name in one transaction (update, else insert, drawing
// a sequence value for each), and the server's time as the sent orders' send time
// (valto_mat.integracao_pedido_envio, which must exist); all or nothing, the failure thrown.
void gravaPedidos(Database& db, const QList<LedgerOrder>& orders, const QString& fileName);
// Inside the caller's transaction: sends gravaPedidos' statement ahead, to record while the file is
// finished; gravaPedidos with the same orders and name then takes its result.
void sendPedidosAhead(Database& db, const QList<LedgerOrder>& orders, const QString& fileName);
// Records every Visilog client of a file with the clients file name, all or nothing.
void gravaClientes(Database& db, const QList<TClienteRastreador>& clients, const QString& fileName);
// Of the given orders, those no longer pending: in the ledger already, or no longer closed, in the
// situation to route or free at SEFAZ.
QSet<qint64> pedidosNaoPendentes(Database& db, const QList<qint64>& orders);
// Sends pedidosNaoPendentes' read ahead, for the caller to work while the server reads.
void sendPedidosNaoPendentesAhead(Database& db, const QList<qint64>& orders);
// The client's ledger state (SITUACAO_INTEGRACAO), or nothing when it has no row.
std::optional<QString> situacaoCliente(Database& db, const QString& codigoCliente);

} // namespace ledger
} // namespace routing
