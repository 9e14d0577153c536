#pragma once

#include "dispatch/core/records.h"

#include <QList>
#include <QString>
#include <functional>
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

// Records every order with the run's file name (update, else insert, in one statement), drawing a
// sequence value for each; refresh runs after every order, also after a failed one, whose error then
// ends the write.
void gravaPedidos(Database& db,
                  const QList<LedgerOrder>& orders,
                  const QString& fileName,
                  const std::function<void()>& refresh);
// Records every Visilog client with the run's clients file name.
void gravaClientes(Database& db, const QList<TClienteRastreador>& clients, const QString& fileName);
// The client's ledger state (SITUACAO_INTEGRACAO), or nothing when it has no row.
std::optional<QString> situacaoCliente(Database& db, const QString& codigoCliente);

} // namespace ledger
} // namespace routing
