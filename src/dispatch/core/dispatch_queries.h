#pragma once

#include <QString>

namespace routing::dispatch_queries {

// The planners' files read the orders of key list 1 (the marked orders), the vehicles of key 2 and
// the families and groups of keys 3 and 4. Numbers come as text: "." decimals, no leading zero.

// Parameter CODIGO_EMPRESA: the delivery clients of the marked orders, with the delivery place's
// address where the order has one.
QString remessaCliente();
// Parameter CODIGO_EMPRESA: the active products of the marked orders' items.
QString remessaProduto();
// No parameter: the active products of the marked families and groups.
QString cargaInicialProduto();
// Parameter CODIGO_EMPRESA: the marked orders that have items, by delivery client and order number.
QString remessaPedido();
// Parameter CODIGO_EMPRESA: the items of every marked order, by order and product code.
QString remessaItensPedido();
// No parameter: the marked active vehicles, by plate.
QString remessaVeiculo();

} // namespace routing::dispatch_queries
