/*
 * Turns lists of orders or clients into one-sheet workbooks and saves them in the export folder.
 * ordersSheet and clientsSheet build the content in memory; writeWorkbook then names the file,
 * shows the progress and picks one of two ways to write it, staged among the run's files when the
 * context has them, otherwise directly as a new file. Captions and row values are matched by
 * position alone, so both lists of a builder must change together. A failed save becomes a warning
 * and a result whose flag is false, while a refused folder gives an empty result.
 */
#include "dispatch/core/visilog_workbooks.h"

#include "dispatch/core/run_files.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/progress.h"
#include "shell/core/spreadsheet_writer.h"
#include "shell/core/staged_file.h"
#include "shell/core/ui.h"

#include <QDir>
#include <QFileInfo>

namespace routing::visilog {

namespace {

// The date cell stays empty for an order without a delivery date.
QVariant dateCell(const QDateTime& date)
{
    // A QVariant made from an invalid QDateTime would still be of a date type; the empty QVariant
    // has no type at all, so the writer gets nothing to format.
    return date.isValid() ? QVariant(date) : QVariant();
}

// Gives a sheet with its columns in the order of the list and no rows, which the caller appends.
// The flags for the whole sheet are set here, so both workbooks get the same ones.
SpreadsheetSheet sheet(const QString& name, const QList<std::pair<const char*, double>>& columns)
{
    SpreadsheetSheet result;
    result.name = name;
    result.boldCaptions = false;
    result.datesOnly = true;
    for (const auto& [caption, width] : columns)
        result.columns << SpreadsheetColumn{QString::fromUtf8(caption), width};
    return result;
}

// The workbook written under a hidden name that the run publishes once its orders are recorded; returns
// the name it will get.
QString stagedWorkbook(RunFiles& files, const dispatch_files::FileName& name, const SpreadsheetSheet& content)
{
    // The bytes are made before a file is staged, so a failure here leaves nothing to withdraw.
    const QByteArray bytes = xlsxContent(content);
    // Stays null until stage() has returned; the handler below tells by it whether there is a file
    // to take back.
    StagedFile* file = nullptr;
    try {
        // stage() gets a function instead of a fixed path, so it can ask for the name with another
        // counter when one is taken.
        file = &files.stage([&name](int counter) { return name.path(counter); });
        file->write(bytes);
        file->complete();
        return files.nameOf(*file);
    } catch (const Error&) {
        // The unfinished file is taken back from the run, then the same exception goes on to
        // writeWorkbook, which shows it to the user.
        if (file)
            files.withdraw(*file);
        throw;
    }
}

ExportResult
writeWorkbook(DispatchContext& context, const QString& folder, const QString& prefix, const SpreadsheetSheet& content)
{
    // The folder is checked before the server's time is asked or a name is formed. The empty
    // result carries no file name, and no further warning is given here.
    if (!dispatch_files::checkExportFolder(context.ui, folder)) {
        context.progress.hide();
        return {};
    }
    context.progress.setLabel(QStringLiteral("..."));
    // One step of the progress stands for one row of the sheet, the title row not counted.
    context.progress.setMaximum(int(content.rows.size()));
    context.progress.repaint();
    // The stamp comes from the database server's clock, so files made on several workstations
    // follow one time.
    const dispatch_files::FileName name{folder + QLatin1Char('/') + prefix +
                                            dispatch_files::timeStamp(context.db.DataHoraServidor()),
                                        QStringLiteral(".xls")};
    // A forecast, used for the label and the warning. Another process may take this name before
    // the file is made, so a successful save reports the name in written instead.
    const QString intended = dispatch_files::firstFreeName(name);
    context.progress.setLabel(QStringLiteral("Gerando Arquivo ") + QFileInfo(intended).fileName() +
                              QStringLiteral("..."));
    context.progress.setPosition(0);
    // An earlier run's workbook keeps its name: this one takes the next counter.
    try {
        // With files in the context the workbook waits for the run to publish it; without them it
        // is in the folder as soon as this call returns. Both ways get the same naming function,
        // so a file has the same form of name in either case.
        const QString written = context.files
                                    ? stagedWorkbook(*context.files, name, content)
                                    : writeXlsxAsNew([&name](int counter) { return name.path(counter); }, content);
        return {QFileInfo(written).fileName(), true};
    } catch (const Error& e) {
        // The error ends here: the user learns of it from this warning and the caller from the
        // false in the result. The name returned is the intended one, though no file bears it.
        context.ui.warning(QStringLiteral("Erro ao Salvar o arquivo no caminho ") + intended + QStringLiteral(" (") +
                           e.message() + QLatin1Char(')'));
        return {QFileInfo(intended).fileName(), false};
    }
}

} // namespace

// The 24 captions and the 24 values of a row stand in the same order, and nothing checks that they
// do. Longitude comes before Latitude here, the reverse of the clients sheet, so a block of
// columns can't be copied from one to the other.
SpreadsheetSheet ordersSheet(const QList<TPedidoRastreador>& orders)
{
    SpreadsheetSheet result = sheet(QStringLiteral("Pedidos_xls"),
                                    {{"Documento", 12},
                                     {"CNPJ Cliente", 15},
                                     {"Nome", 7},
                                     {"Dt. Registro", 15},
                                     {"Dt Prevista de Operacao", 26},
                                     {"Peso", 7},
                                     {"Volume", 9},
                                     {"Valor", 8},
                                     {"Tempo Servico", 16},
                                     {"Inicio Janela", 16},
                                     {"Fim Janela", 13},
                                     {"Endereco", 11},
                                     {"Numero", 9},
                                     {"Bairro", 9},
                                     {"Cidade", 9},
                                     {"Estado (UF)", 14},
                                     {"CEP", 6},
                                     {"Complemento", 14},
                                     {"Referencia", 13},
                                     {"Longitude", 12},
                                     {"Latitude", 11},
                                     {"Obs.", 7},
                                     {"Tipo Trans (D,I)", 19},
                                     {"Tipo Operacao", 16}});
    for (const TPedidoRastreador& o : orders) {
        // The planned date goes through dateCell because an order may lack one; the registration
        // date is passed as it is.
        result.rows << QVariantList{
            o.FDocumento, o.FCNPJCliente, o.FNome,        o.FDTRegistro,   dateCell(o.FDTPrevistaOperacao),
            o.FPeso,      o.FVolume,      o.FValor,       o.FTempoServico, o.FInicioJanela,
            o.FFimJanela, o.FEndereco,    o.FNumero,      o.FBairro,       o.FCidade,
            o.FEstadoUF,  o.FCEP,         o.FComplemento, o.FReferencia,   o.FLongitude,
            o.FLatitude,  o.FObs,         o.FTipoTrans,   o.FTipoOperacao};
    }
    return result;
}

SpreadsheetSheet clientsSheet(const QList<TClienteRastreador>& clients)
{
    // The columns fall into two runs: the client's own address and sector data up to "Obs.", then
    // the carrier columns with "Transp" in their captions, which repeat the address fields in
    // another order.
    SpreadsheetSheet result = sheet(QStringLiteral("Clientes_xls"),
                                    {{"ID_Entrada", 13},
                                     {"CNPJ", 7},
                                     {"Nome", 7},
                                     {"Endereco", 11},
                                     {"Numero", 9},
                                     {"Referencia", 13},
                                     {"Bairro", 9},
                                     {"Cidade", 9},
                                     {"Estado (UF)", 14},
                                     {"CEP", 6},
                                     {"Interface", 12},
                                     {"Complemento", 14},
                                     {"Latitude", 11},
                                     {"Longitude", 12},
                                     {"Tipo Transp (D,I)", 20},
                                     {"Dt. Registro", 15},
                                     {"Inicio Janela", 16},
                                     {"Fim Janela", 13},
                                     {"Tempo Servico", 16},
                                     {"Cod. Setor", 13},
                                     {"Descr. Setor", 15},
                                     {"Cod. SubSetor", 16},
                                     {"Descr. SubSetor", 18},
                                     {"Cod Regiao", 13},
                                     {"Descr. Regiao", 16},
                                     {"Obs.", 7},
                                     {"Endere. Transp", 17},
                                     {"Num. Transp", 14},
                                     {"CEP Transp", 13},
                                     {"Bairro Transp", 16},
                                     {"Cidade Transp", 16},
                                     {"Estado (UF) Transp", 21},
                                     {"Complemento Transp", 21},
                                     {"Nome Transp", 14},
                                     {"Latitude Transp", 18},
                                     {"Longitude Transp", 19}});
    for (const TClienteRastreador& c : clients) {
        // There are 36 values for 36 captions, four to a line here. A field added in the middle
        // shifts all later values under the wrong titles unless its caption goes in at the same
        // place.
        result.rows << QVariantList{c.FIDEntrada,     c.FCNPJ,         c.FNome,           c.FEndereco,
                                    c.FNumero,        c.FReferencia,   c.FBairro,         c.FCidade,
                                    c.FEstadoUF,      c.FCEP,          c.FInterface,      c.FComplemento,
                                    c.FLatitude,      c.FLongitude,    c.FTipoTransp,     c.FDTRegistro,
                                    c.FInicioJanela,  c.FFimJanela,    c.FTempoServico,   c.FCodSetor,
                                    c.FDescSetor,     c.FCodSubSetor,  c.FDescSubSetor,   c.FCodRegiao,
                                    c.FDescRegiao,    c.FObs,          c.FEndereTransp,   c.FNumTransp,
                                    c.FCepTransp,     c.FBairroTransp, c.FCidadeTransp,   c.FEstadoUFTransp,
                                    c.FComplemTransp, c.FNomeTransp,   c.FLatitudeTransp, c.FLongitudeTransp};
    }
    return result;
}

// An empty list is not refused: it gives a sheet with titles and no rows.
ExportResult writeOrders(DispatchContext& context, const QString& folder, const QList<TPedidoRastreador>& orders)
{
    return writeWorkbook(context, folder, QStringLiteral("PED"), ordersSheet(orders));
}

// The server's time is asked anew for this file, so the clients workbook of a dispatch can bear a
// later stamp than its orders workbook.
ExportResult writeClients(DispatchContext& context, const QString& folder, const QList<TClienteRastreador>& clients)
{
    return writeWorkbook(context, folder, QStringLiteral("CLI"), clientsSheet(clients));
}

} // namespace routing::visilog
