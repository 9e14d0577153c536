/*
 * Turns single rows of a RecordListModel into the records of a dispatch run. Each fromRow reads
 * its columns by name through text() or number() and fits them with the padding helpers or
 * formatFixedSix. Records with an integration situation all get the same constant for it, whatever
 * the row says. TPedidoRoteirizador carries its amounts as finished text, while TPedidoRastreador
 * and TPedidoRoadnet keep them as doubles. No state is kept between calls.
 */
#include "dispatch/core/records.h"

#include "shell/core/formatting.h"
#include "shell/core/record_list_model.h"

namespace routing {

namespace padding {

// An overlong text loses its end, not its start: the justify call leaves it whole and left(n) cuts
// it. With n = 3, "12" gives " 12" and "12345" gives "123".
QString left(const QString& text, int n)
{
    return text.rightJustified(n, QLatin1Char(' '), false).left(n);
}

QString right(const QString& text, int n)
{
    return text.leftJustified(n, QLatin1Char(' '), false).left(n);
}

QString cut(const QString& text, int n)
{
    return text.left(n);
}

} // namespace padding

// The sign is set aside first so that the zeros go between it and the digits: -12.5 gives
// "-000000012,500000". Nine digits are a minimum for the whole part, so a ten-digit amount makes
// the text one character longer instead of being cut. The decimals are taken as roundDecimal
// returns them, and the split relies on a point in that text.
QString formatFixedSix(double value)
{
    const QString rounded = roundDecimal(exactText(value), 6);
    const bool negative = rounded.startsWith(QLatin1Char('-'));
    const QString digits = rounded.mid(negative ? 1 : 0);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString fixed =
        digits.left(point).rightJustified(9, QLatin1Char('0')) + QLatin1Char(',') + digits.mid(point + 1);
    return negative ? QLatin1Char('-') + fixed : fixed;
}

namespace {

QString text(const RecordListModel& list, int row, const char* field)
{
    return displayText(list.value(row, QLatin1String(field)));
}

// A value that does not convert to a number counts as 0.
double number(const RecordListModel& list, int row, const char* field)
{
    return list.value(row, QLatin1String(field)).toDouble();
}

const QString sent = QStringLiteral("E");

} // namespace

TPedidoRoteirizador TPedidoRoteirizador::fromRow(const RecordListModel& list, int row)
{
    // Filled by position, so the values must follow the order in which the struct declares its
    // fields; two swapped strings would still compile.
    return {padding::left(text(list, row, "CODIGO_CLIENTE"), 15),
            padding::left(text(list, row, "SEQUENCIAL_PEDIDO"), 15),
            padding::right(text(list, row, "PEDIDO_INATIVO"), 1),
            formatFixedSix(number(list, row, "TOTAL_PESO")),
            formatFixedSix(number(list, row, "TOTAL_QTDE")),
            text(list, row, "SITUACAO"),
            sent};
}

TClienteRoteirizador TClienteRoteirizador::fromRow(const RecordListModel& list, int row)
{
    // Filled by position too. The widths add up to 225 characters whatever the row holds: 15 + 60
    // + 50 + 30 + 20 + 10 + 20 + 20.
    return {padding::left(text(list, row, "CODIGO_CLIENTE"), 15),
            padding::right(text(list, row, "RAZAO_SOCIAL"), 60),
            padding::right(text(list, row, "ENDERECO"), 50),
            padding::right(text(list, row, "CIDADE"), 30),
            padding::right(text(list, row, "ESTADO"), 20),
            padding::left(text(list, row, "CEP"), 10),
            padding::left(text(list, row, "TELEFONE"), 20),
            padding::left(text(list, row, "FAX"), 20)};
}

TPedidoRastreador TPedidoRastreador::fromRow(const RecordListModel& list, int row, bool redispatch)
{
    // Texts are cut here but not padded, so shorter ones keep their own length.
    TPedidoRastreador order;
    order.FDocumento = text(list, row, "SEQUENCIAL_PEDIDO");
    order.FCNPJCliente = text(list, row, "CODIGO_CLIENTE");
    order.FNome = padding::cut(text(list, row, "NOME_FANTAZIA"), 50);
    order.FDTPrevistaOperacao = list.value(row, QStringLiteral("DATA_ENTREGA")).toDateTime();
    order.FPeso = number(list, row, "TOTAL_PESO");
    order.FVolume = number(list, row, "TOTAL_QTDE");
    order.FValor = number(list, row, "VALOR_TOTAL");
    order.FTempoServico = number(list, row, "TEMPO_SERVICO");
    order.FEndereco = padding::cut(text(list, row, "ENDERECO"), 50);
    order.FNumero = redispatch ? padding::cut(text(list, row, "NUMERO"), 15) : text(list, row, "NUMERO");
    order.FBairro = padding::cut(text(list, row, "BAIRRO"), 30);
    order.FCidade = padding::cut(text(list, row, "CIDADE"), 30);
    order.FEstadoUF = text(list, row, "UF");
    order.FCEP = text(list, row, "CEP");
    order.FSituacaoPedido = text(list, row, "SITUACAO");
    order.FSituacaoIntegracao = sent;
    return order;
}

TClienteRastreador
TClienteRastreador::fromRow(const RecordListModel& list, int row, const QString& idEntrada, bool redispatch)
{
    TClienteRastreador client;
    // A re-dispatch ignores the caller's idEntrada and sends every client as an alteration.
    client.FIDEntrada = redispatch ? QStringLiteral("A") : idEntrada;
    client.FCNPJ = text(list, row, "CODIGO_CLIENTE");
    client.FNome = padding::cut(text(list, row, "RAZAO_SOCIAL"), 50);
    client.FEndereco = padding::cut(text(list, row, "ENDERECO"), 50);
    client.FNumero = redispatch ? padding::cut(text(list, row, "NUMERO"), 15) : text(list, row, "NUMERO");
    client.FBairro = padding::cut(text(list, row, "BAIRRO"), 30);
    client.FCidade = padding::cut(text(list, row, "CIDADE"), 30);
    client.FEstadoUF = text(list, row, "UF");
    client.FCEP = text(list, row, "CEP");
    client.FCodRegiao = text(list, row, "SEQUENCIAL_REGIAO_VENDA");
    // NOME holds the region's name in this list; the client's own name comes from RAZAO_SOCIAL
    // above.
    client.FDescRegiao = padding::cut(text(list, row, "NOME"), 30);
    client.FSituacaoIntegracao = sent;
    return client;
}

TPedidoRoadnet TPedidoRoadnet::fromRow(const RecordListModel& list, int row)
{
    TPedidoRoadnet order;
    order.FNumeroPedido = padding::left(text(list, row, "SEQUENCIAL_PEDIDO"), 15);
    order.FCodigoCliente = padding::left(text(list, row, "CODIGO_CLIENTE"), 15);
    order.FCodigoRepresentante = text(list, row, "CODIGO_REPRESENTANTE");
    order.FNomeRepresentante = text(list, row, "REPRESENTANTE");
    order.FPeso = number(list, row, "TOTAL_PESO");
    order.FQuantidade = number(list, row, "TOTAL_QTDE");
    order.FValor = number(list, row, "VALOR_TOTAL");
    // Kept as display text, where TPedidoRastreador takes the same column as a date and time.
    order.FDataEntrega = text(list, row, "DATA_ENTREGA");
    order.FSituacaoPedido = text(list, row, "SITUACAO");
    order.FSituacaoIntegracao = sent;
    return order;
}

} // namespace routing
