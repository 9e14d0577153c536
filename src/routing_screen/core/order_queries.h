#pragma once

#include <QString>

namespace routing {

// The lists of the routing screen as SQL; every value is a named parameter.
namespace queries {

enum class OrderList { Pending, Inconsistent, Sent };

// The value of an item IP of product PR (0 when missing), as the order lists and the files count it.
QString itemValue();

// The delivery place's value of a column when the order (P) names one (L), else the client's (C); an empty
// text counts as none.
QString placeOrClient(const QString& column);

// The order column the company's date kind ("F" billing, "E" issue, "T" delivery) picks; empty for
// any other letter, with which nothing is listed.
QString dateColumnForKind(const QString& kind);

// Parameters CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL (whole days at midnight).
QString orderList(OrderList list, const QString& dateColumn);
// Parameter CODIGO_EMPRESA.
QString parameters();
QString companies();
QString products();
QString vehicles();
// The columns of the planners' client files (CODIGO_CLIENTE, RAZAO_SOCIAL, ENDERECO, MUNICIPIO, BAIRRO,
// ESTADO, CEP, CANAL, SITUACAO, LATITUDE, LONGITUDE, HORA_INICIAL, HORA_FINAL, CNPJ) over the client C,
// its delivery place L (used where usePlace holds) and its registration type TC.
QString clientFileColumns(const QString& usePlace, bool initialLoad);
// Parameters CODIGO_EMPRESA, DATA_FATURAMENTO_INICIAL, DATA_FATURAMENTO_FINAL; the date kind "F"
// reads the billing date, any other the issue date.
QString initialLoadClients(const QString& dateKind);
// Parameters CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL.
QString routedLoads();

} // namespace queries
} // namespace routing
