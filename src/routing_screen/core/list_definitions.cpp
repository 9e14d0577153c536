/*
 * Describes the columns of the routing screen's lists as pairs of field name and caption, and
 * applies those descriptions to a record list. applyDefinition copies the captions and number
 * masks into a model, and toCsv writes the model out with the same columns in the same order. A
 * column added to a definition therefore reaches both the captions and the export. The field names
 * must match those of the loaded records, since columns are found by name.
 */
#include "routing_screen/core/list_definitions.h"

#include "shell/core/record_list_model.h"

#include <QStringList>

namespace routing {

namespace {

// The field of the tick column, which toCsv compares against to leave it out; the definitions
// below spell the same name as a literal.
const QString mark = QStringLiteral("SELECIONADO");

VisibleColumn column(const char* field, const char* caption)
{
    // The captions hold accented letters, so the literals have to reach this point as UTF-8 bytes.
    return {QString::fromUtf8(field), QString::fromUtf8(caption)};
}

QString csvField(const QString& text, QChar separator)
{
    // Only a text that would break the line apart is quoted. With ";" as the separator, "Silva;
    // Filhos" is put in quotes, and the same text passes unchanged when the separator is a comma.
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Quotes inside the text are doubled before the outer ones are added, as CSV readers expect:
    // 5" becomes "5""". Doing it after would double the enclosing quotes too.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

namespace lists {

// The flag that closes each definition here is true exactly for the lists that carry the
// SELECIONADO column, so the two have to be changed together.
const ListDefinition& pending()
{
    static const ListDefinition definition{{column("SELECIONADO", ""),
                                            column("SEQUENCIAL_PEDIDO", "Pedido"),
                                            column("SEQUENCIAL_ROMANEIO", "Romaneio"),
                                            column("RAZAO_SOCIAL", "Razão Social"),
                                            column("NOME_FANTAZIA", "Nome Fantasia"),
                                            column("BAIRRO", "Bairro"),
                                            column("CIDADE", "Cidade"),
                                            column("REPRESENTANTE", "Vendedor"),
                                            column("DATA_EMISSAO", "Emissão"),
                                            column("DATA_ENTREGA", "Entrega"),
                                            column("TOTAL_PESO", "Peso"),
                                            column("TOTAL_QTDE", "Volumes"),
                                            column("NOME", "Região Venda")},
                                           true};
    return definition;
}

// Much the same columns as pending(), but without the tick column and with the reason, read from
// SITUACAO_SINTEGRA, placed ahead of the client's names.
const ListDefinition& inconsistent()
{
    static const ListDefinition definition{{column("SEQUENCIAL_PEDIDO", "Pedido"),
                                            column("SEQUENCIAL_ROMANEIO", "Romaneio"),
                                            column("SITUACAO_SINTEGRA", "Motivo"),
                                            column("RAZAO_SOCIAL", "Razão Social"),
                                            column("NOME_FANTAZIA", "Nome Fantasia"),
                                            column("BAIRRO", "Bairro"),
                                            column("CIDADE", "Cidade"),
                                            column("REPRESENTANTE", "Vendedor"),
                                            column("DATA_EMISSAO", "Emissão"),
                                            column("DATA_ENTREGA", "Entrega"),
                                            column("TOTAL_PESO", "Peso"),
                                            column("TOTAL_QTDE", "Volumes"),
                                            column("NOME", "Região Venda")},
                                           false};
    return definition;
}

// RAZAO_SOCIAL is captioned "Cliente" here and "Razão Social" in the other lists that show it, so
// a caption cannot be used to identify a field across lists.
const ListDefinition& sent()
{
    static const ListDefinition definition{{column("SELECIONADO", ""),
                                            column("SEQUENCIAL_PEDIDO", "Pedido"),
                                            column("RAZAO_SOCIAL", "Cliente"),
                                            column("NOME_FANTAZIA", "Nome Fantasia"),
                                            column("BAIRRO", "Bairro"),
                                            column("CIDADE", "Cidade"),
                                            column("REPRESENTANTE", "Vendedor"),
                                            column("DATA_EMISSAO", "Emissão"),
                                            column("DATA_ENTREGA", "Entrega"),
                                            column("TOTAL_PESO", "Peso"),
                                            column("TOTAL_QTDE", "Volumes"),
                                            column("NOME_ARQUIVO", "Arquivo")},
                                           true};
    return definition;
}

const ListDefinition& routed()
{
    static const ListDefinition definition{
        {column("ID_RETORNO_ROTEIRIZADOR", "Código"),
         column("DATA_IMPORTACAO", "Data Importação"),
         // A memo of many lines: nothing to pick a value of.
         {QStringLiteral("INCONSISTENCIAS"), QStringLiteral("Inconsistências"), false}},
        false};
    return definition;
}

const ListDefinition& products()
{
    static const ListDefinition definition{
        {column("SELECIONADO", ""), column("FAMILIA", "Família"), column("GRUPO", "Grupo")}, true};
    return definition;
}

// Returned by value, unlike the other lists, because its columns depend on the argument; a shared
// static would keep the choice of the first call for good.
ListDefinition vehicles(bool idRavex)
{
    ListDefinition definition{{column("SELECIONADO", ""), column("CODIGO", "Código")}, true};
    // The columns are appended in display order, so this has to stand between the code and the
    // description for "ID Ravex" to appear there.
    if (idRavex)
        definition.columns << column("ID_INTEGRACAO_RAVEX", "ID Ravex");
    definition.columns << column("DENOMINACAO", "Descrição") << column("NUMERO_PLACA", "Placa")
                       << column("UF_PLACA", "UF") << column("MODELO", "Modelo")
                       << column("PROPRIETARIO", "Proprietário");
    return definition;
}

// City and state come from MUNICIPIO and ESTADO in this list, while pending() and sent() take the
// city from CIDADE.
const ListDefinition& initialLoadClients()
{
    static const ListDefinition definition{{column("CODIGO_CLIENTE", "Código"),
                                            column("RAZAO_SOCIAL", "Razão Social"),
                                            column("ENDERECO", "Endereço"),
                                            column("CEP", "CEP"),
                                            column("MUNICIPIO", "Cidade"),
                                            column("ESTADO", "UF")},
                                           false};
    return definition;
}

} // namespace lists

void applyDefinition(RecordListModel& model, const ListDefinition& definition)
{
    for (const VisibleColumn& column : definition.columns)
        model.setCaption(column.field, column.caption);
    // Both masks are set whatever the definition holds, even for a list such as products() that
    // shows neither field. Weights get two decimals, volumes none.
    model.setMask(QStringLiteral("TOTAL_PESO"), QStringLiteral("##,##0.00"));
    model.setMask(QStringLiteral("TOTAL_QTDE"), QStringLiteral("##,##0"));
}

// Reads the model itself and not a grid's filter, so rows the user has filtered out of view are
// exported as well. A model without rows gives the header line alone, and each line ends in CR LF,
// the last one included.
QString toCsv(const RecordListModel& model, const ListDefinition& definition, QChar separator)
{
    QList<int> columns;
    QStringList header;
    for (const VisibleColumn& column : definition.columns) {
        // The tick column has an empty caption and serves only to mark rows on the screen.
        if (column.field == mark)
            continue;
        // Index and caption are added in the same step, so the columns and the header stay
        // aligned; the row loop below relies on that.
        columns << model.fieldIndex(column.field);
        header << csvField(column.caption, separator);
    }
    QString csv = header.join(separator) + QStringLiteral("\r\n");
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList values;
        // The values are exported as shown, with masks applied, and then quoted if needed: a
        // weight shown as 1,234.50 is quoted when the separator is a comma.
        for (int column : columns)
            values << csvField(model.data(model.index(row, column), Qt::DisplayRole).toString(), separator);
        csv += values.join(separator) + QStringLiteral("\r\n");
    }
    return csv;
}

} // namespace routing
