/*
 * Defines the columns of the route return lists and turns inconsistencies and analysed lines into
 * model rows. Definitions and rows are tied together by column name alone, so a name changed in a
 * definition must change in the matching fill() as well. The two fixed lists are shared static
 * objects, while the manifest and order lists are built at each call because their columns depend
 * on a flag.
 */
#include "route_return/core/return_grids.h"

#include "shell/core/record_list_model.h"

namespace routing::route_return::grids {

const ListDefinition& inconsistencies()
{
    // Built at the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const ListDefinition definition{{{QStringLiteral("SEQUENCIAL_PEDIDO"), QStringLiteral("Pedido")},
                                            {QStringLiteral("PLACA"), QStringLiteral("Placa")},
                                            {QStringLiteral("DESCRICAO_INCONSISTENCIA"), QStringLiteral("Mensagem")}},
                                           false};
    return definition;
}

void fill(RecordListModel& model, const QList<Inconsistency>& rows)
{
    QVector<QVariantList> values;
    values.reserve(rows.size());
    for (const Inconsistency& row : rows)
        values << QVariantList{row.pedido, row.placa, row.mensagem, row.romaneio};
    // Four names for four values. The last, SEQUENCIAL_ROMANEIO, has no column in
    // inconsistencies(): the manifest travels with the row without being listed there.
    model.setRows({QStringLiteral("SEQUENCIAL_PEDIDO"),
                   QStringLiteral("PLACA"),
                   QStringLiteral("DESCRICAO_INCONSISTENCIA"),
                   QStringLiteral("SEQUENCIAL_ROMANEIO")},
                  values);
}

const ListDefinition& analysis()
{
    // The five names must stay the same as those fill() sets for analysed lines, though the titles
    // may differ, as "Ordem" does for ORDEM_CARREGAMENTO.
    static const ListDefinition definition{{{QStringLiteral("ROTA"), QStringLiteral("Rota")},
                                            {QStringLiteral("PLACA"), QStringLiteral("Placa")},
                                            {QStringLiteral("SEQUENCIAL_PEDIDO"), QStringLiteral("Pedido")},
                                            {QStringLiteral("ORDEM_CARREGAMENTO"), QStringLiteral("Ordem")},
                                            {QStringLiteral("RESULTADO"), QStringLiteral("Resultado")}},
                                           false};
    return definition;
}

void fill(RecordListModel& model, const QList<AnalysedLine>& rows)
{
    QVector<QVariantList> values;
    // Room for all rows at once; an empty list goes on to setRows as well, with the column names
    // and no rows.
    values.reserve(rows.size());
    for (const AnalysedLine& row : rows)
        values << QVariantList{row.rota, row.placa, row.pedido, row.ordem, row.resultado};
    // Replaces the model's columns together with its rows, in the order of the values gathered
    // above.
    model.setRows({QStringLiteral("ROTA"),
                   QStringLiteral("PLACA"),
                   QStringLiteral("SEQUENCIAL_PEDIDO"),
                   QStringLiteral("ORDEM_CARREGAMENTO"),
                   QStringLiteral("RESULTADO")},
                  values);
}

ListDefinition manifests(bool idRavex)
{
    // A local copy returned by value, unlike the shared definitions above, so adding the optional
    // column does not affect another caller.
    ListDefinition definition{{{QStringLiteral("SEQUENCIAL_ROMANEIO"), QStringLiteral("Romaneio")}}, false};
    // Appended between the key and the rest, which puts "ID Ravex" second in the list; the columns
    // below are the same with or without it.
    if (idRavex)
        definition.columns << VisibleColumn{QStringLiteral("ID_INTEGRACAO_RAVEX"), QStringLiteral("ID Ravex")};
    definition.columns << VisibleColumn{QStringLiteral("DATA_SAIDA"), QStringLiteral("Data Saída")}
                       << VisibleColumn{QStringLiteral("HORA_SAIDA"), QStringLiteral("Hora Saída")}
                       << VisibleColumn{QStringLiteral("NUMERO_PLACA"), QStringLiteral("Placa")}
                       << VisibleColumn{QStringLiteral("MODELO"), QStringLiteral("Modelo")}
                       << VisibleColumn{QStringLiteral("PROPRIETARIO"), QStringLiteral("Proprietário")};
    return definition;
}

ListDefinition orders(bool idRavex)
{
    ListDefinition definition{{{QStringLiteral("SEQUENCIAL_PEDIDO"), QStringLiteral("Pedido")}}, false};
    // Same place as in manifests(), so both lists show the identifier right after their key when
    // the flag is set.
    if (idRavex)
        definition.columns << VisibleColumn{QStringLiteral("ID_INTEGRACAO_RAVEX"), QStringLiteral("ID Ravex")};
    definition.columns << VisibleColumn{QStringLiteral("DATA_EMISSAO"), QStringLiteral("Emissão")}
                       << VisibleColumn{QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Cliente")}
                       << VisibleColumn{QStringLiteral("VALOR"), QStringLiteral("Valor")}
                       << VisibleColumn{QStringLiteral("ORDEM_CARREGAMENTO"), QStringLiteral("Ordem")};
    return definition;
}

} // namespace routing::route_return::grids
