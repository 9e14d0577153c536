/*
 * Imports the routes that a routing system returns, and shows, saves or undoes returns already
 * stored. An import starts either from a file, read according to the company's layout, or from the
 * Visilog service for a period; both ways give an ImportOutcome, which is printed and turned into
 * the exit status. The commands on a stored return first make sure that it belongs to the company,
 * since the steps after that go by the return's number alone. Lists come out separated by
 * semicolons, followed by short status lines.
 */
#include "app/cli_commands.h"
#include "dispatch/core/visilog_rotas_ws.h"
#include "net/http_transport.h"
#include "route_return/core/return_grids.h"
#include "route_return/core/return_import.h"
#include "route_return/core/route_picture.h"
#include "route_return/core/routed_loads.h"
#include "route_return/core/visilog_import.h"
#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/record_list_model.h"
#include "shell/core/run_journal.h"
#include "shell/core/staged_file.h"
#include "shell/core/terminal_ui.h"

#include <QBuffer>
#include <QTextStream>
#include <optional>

namespace routing {

namespace {

using namespace route_return;

// Each call writes through a stream of its own, and the flush puts its text out before the next
// list or status line is written.
void printList(const RecordListModel& list, const ListDefinition& definition)
{
    QTextStream(stdout) << toCsv(list, definition, QLatin1Char(';')) << Qt::flush;
}

// The company's layout alone decides how the file is read; neither its name nor its content is
// looked at here. Layouts that import no file end in an error, which for Visilog and Ravex names
// the command to use instead.
ImportOutcome importFile(CliContext& context, const QVariantMap& parameters, const QString& file, ImportMode mode)
{
    TerminalProgress progress;
    // The settings hold a pointer to progress, so that object has to live as long as the import
    // does; both last until this function returns.
    const ImportSettings settings{context.company, parameters, tollExpenseType(parameters), mode, &progress};
    const int layout = parameters.value(QStringLiteral("LAYOUT_EXPORTACAO_DADOS")).toInt();
    if (layout == 5)
        return importRoadnet(context.db, context.ui, settings, file);
    if (layout == 3)
        return importPathFind(context.db, context.ui, settings, file, usesPathFindMonitoringLayout(parameters));
    if (layout == LayoutRules::Visilog)
        throw Error(QStringLiteral("A empresa %1 recebe as rotas do serviço da Visilog: use import visilog --from D "
                                   "--to D.")
                        .arg(context.company));
    if (layout == LayoutRules::Ravex)
        throw Error(QStringLiteral("A empresa %1 recebe as rotas da Ravex 2.0: use monitor route-return.")
                        .arg(context.company));
    throw Error(
        QStringLiteral("O layout de exportação da empresa %1 não importa arquivos de retorno.").arg(context.company));
}

// "&Processar Retorno" for Visilog: the period's routes from its route service, then the import; nothing
// when the service has no active route in the period (the warning says so).
std::optional<ImportOutcome> importVisilogPeriod(
    CliContext& context, const QVariantMap& parameters, const QDate& from, const QDate& to, ImportMode mode)
{
    if (parameters.value(QStringLiteral("LAYOUT_EXPORTACAO_DADOS")).toInt() != LayoutRules::Visilog)
        throw Error(QStringLiteral("A empresa %1 não usa a Visilog como roteirizador.").arg(context.company));
    HttpTransport transport;
    // Stays empty unless the second callback runs, which is how the caller tells a period without
    // routes from an import that has an outcome.
    std::optional<ImportOutcome> outcome;
    // The qualified name reaches the function in route_return rather than this one of the same
    // name. The first callback fetches the service's answer and the second imports it, leaving the
    // outcome in the local variable.
    route_return::importVisilogPeriod(
        context.db,
        context.ui,
        context.company,
        mode,
        [&] {
            // Settings that are missing fail the run, which is journaled by then.
            VisiLogRotasWs service(transport, VisilogSettings::fromSettings());
            return consultaRotasPeriodo(service, parameters, from, to);
        },
        [&](const QString& answer, RunJournal& journal) {
            ImportSettings settings{context.company, parameters, tollExpenseType(parameters), mode};
            // An analysis gets no journal in its settings, though its messages still go through
            // the journal's ui.
            settings.journal = mode == ImportMode::Import ? &journal : nullptr;
            outcome = importVisilog(context.db, journal.ui(), settings, answer);
        });
    return outcome;
}

// Takes the number from the second word: "undo 12" gives 12, while "undo", "undo x" and "undo 12
// 13" are refused. A missing word reads as an empty string, which is no number.
qint64 returnKey(const CliOptions& options, const QString& command)
{
    bool ok = false;
    const qint64 key = options.words.value(1).toLongLong(&ok);
    if (options.words.size() != 2 || !ok)
        throw UsageError{QStringLiteral("routed %1 needs the return's number").arg(command)};
    return key;
}

// A return of another company is not this command's to show or undo.
void requireOwnReturn(CliContext& context, qint64 key)
{
    const QVariant company =
        context.db.value(QStringLiteral("SELECT CODIGO_EMPRESA FROM VALTO_VEN.RETORNO_ROTEIRIZADOR "
                                        "WHERE ID_RETORNO_ROTEIRIZADOR = :ID"),
                         {{QStringLiteral("ID"), key}});
    // A return that does not exist gives null and gets the same message as one of another company.
    if (company.isNull() || company.toInt() != context.company)
        throw Error(QStringLiteral("O retorno %1 não existe na empresa %2.").arg(key).arg(context.company));
}

// Prints two lists one after the other, the manifests and then the orders of the return.
int showReturn(CliContext& context, qint64 key, int layout)
{
    RecordListModel manifests;
    RecordListModel orders;
    loadManifests(context.db, key, manifests);
    loadOrders(context.db, key, orders);
    printList(manifests, grids::manifests(layout == 4));
    // The definition is a local copy that gains the manifest number as its first column. The
    // orders of the whole return are printed as one list, and this column tells which manifest
    // each belongs to.
    ListDefinition ordersWithManifest = grids::orders(layout == 4);
    ordersWithManifest.columns.prepend({QStringLiteral("SEQUENCIAL_ROMANEIO"), QStringLiteral("Romaneio")});
    printList(orders, ordersWithManifest);
    return CliOk;
}

// One picture per manifest: PATH.png becomes PATH-<manifest>.png.
int saveRoutePictures(CliContext& context, qint64 key, const QString& path)
{
    // The ending is recognised in upper or lower case and its 4 characters are cut off, so for
    // manifest 7 both "map.PNG" and "map" give map-7.png.
    QString stem = path;
    if (stem.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        stem.chop(4);
    // Files are published one by one, so an error at the third picture leaves the first two in
    // place. A return without drawings writes nothing and still ends in CliOk.
    for (const RouteDrawing& route : routeDrawings(context.db, key)) {
        const QString file = QStringLiteral("%1-%2.png").arg(stem).arg(route.manifest);
        QByteArray png;
        // The picture is encoded in memory first, so a drawing that fails is refused before its
        // file is staged.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!drawRoute(route).save(&buffer, "PNG"))
            throw Error(QStringLiteral("Não foi possível desenhar o romaneio %1.").arg(route.manifest));
        StagedFile staged(file);
        staged.write(png);
        staged.publishReplacing(file);
        QTextStream(stdout) << "picture: " << file << Qt::endl;
    }
    return CliOk;
}

// Writes the stored bytes unchanged. The target is replaced only by the last step, after the
// staged file has been written, and a return without a stored file leaves the path untouched.
int saveReturnFile(CliContext& context, qint64 key, const QString& path)
{
    const auto file = storedFile(context.db, key);
    if (!file) {
        context.ui.error(QStringLiteral("O retorno %1 não tem arquivo armazenado.").arg(key));
        return CliFailed;
    }
    StagedFile staged(path);
    staged.write(file->bytes);
    staged.publishReplacing(path);
    QTextStream(stdout) << "file: " << path << Qt::endl;
    return CliOk;
}

// The callback answers whether the return is gone, by looking for its row in the table: true means
// that no row was found. It is handed to excluirRota, whose own result decides the status.
int undoReturn(CliContext& context, qint64 key, int layout)
{
    const bool undone = excluirRota(context.db, context.ui, layout, key, [&context, key] {
        return !context.db
                    .value(QStringLiteral(
                               "SELECT 1 FROM VALTO_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = :ID"),
                           {{QStringLiteral("ID"), key}})
                    .isNull();
    });
    return undone ? CliOk : CliFailed;
}

} // namespace

int importCommand(CliContext& context)
{
    const CliOptions& options = context.options;
    const bool dryRun = options.flag(QStringLiteral("dry-run"));
    const bool visilog = options.words.value(0) == QLatin1String("visilog");
    if (options.words.size() != 1)
        throw UsageError{QStringLiteral("import needs the return file, or visilog --from D --to D")};
    // A file import has no use for a period, so one given with it is refused instead of being
    // ignored.
    if (!visilog && (options.values.contains(QStringLiteral("from")) || options.values.contains(QStringLiteral("to"))))
        throw UsageError{QStringLiteral("--from and --to go with import visilog only")};
    if (!requireParameters(context))
        return CliFailed;
    const QVariantMap parameters = routing_lists::companyParameters(context.db, context.company);
    const ImportMode mode = dryRun ? ImportMode::Analysis : ImportMode::Import;
    ImportOutcome outcome;
    if (visilog) {
        const auto [from, to] = options.period();
        // An empty result ends the command as failed before any list is printed.
        const std::optional<ImportOutcome> imported = importVisilogPeriod(context, parameters, from, to, mode);
        if (!imported)
            return CliFailed;
        outcome = *imported;
    } else {
        outcome = importFile(context, parameters, options.words.first(), mode);
    }
    RecordListModel list;
    // A dry run prints the analysis, even an empty one. A real import prints a list only when
    // there are inconsistencies, so otherwise its output from here is just the line with the
    // return's number.
    if (dryRun) {
        grids::fill(list, outcome.analysis);
        printList(list, grids::analysis());
    } else if (!outcome.inconsistencies.isEmpty()) {
        grids::fill(list, outcome.inconsistencies);
        printList(list, grids::inconsistencies());
    }
    if (!dryRun && outcome.result > 0)
        QTextStream(stdout) << "imported: return " << qint64(outcome.result) << Qt::endl;
    // The result has to be above 0 in both modes, but only a real import prints it as the number
    // of a return. A failure shown on the way fails the command even when a return was imported.
    return outcome.result > 0 && !context.ui.failureShown() ? CliOk : CliFailed;
}

int routedCommand(CliContext& context)
{
    const CliOptions& options = context.options;
    const QString command = options.words.value(0);
    // Checked before the number is read, so that the usage error of returnKey names a command that
    // exists.
    if (command != QLatin1String("show") && command != QLatin1String("file") && command != QLatin1String("undo"))
        throw UsageError{QStringLiteral("routed needs one of show, file, undo")};
    const qint64 key = returnKey(options, command);
    if (!requireParameters(context))
        return CliFailed;
    // This has to come before all three branches: they pass on the return's number without the
    // company, so nothing after this line would stop a return of another company from being shown,
    // saved or undone.
    requireOwnReturn(context, key);
    const int layout = routing_lists::companyParameters(context.db, context.company)
                           .value(QStringLiteral("LAYOUT_EXPORTACAO_DADOS"))
                           .toInt();
    if (command == QLatin1String("show")) {
        const int shown = showReturn(context, key, layout);
        // The lists are printed with or without --picture; when it is given, the status is that of
        // saving the pictures.
        if (!options.values.contains(QStringLiteral("picture")))
            return shown;
        return saveRoutePictures(context, key, options.required(QStringLiteral("picture")));
    }
    if (command == QLatin1String("file"))
        return saveReturnFile(context, key, options.required(QStringLiteral("out")));
    return undoReturn(context, key, layout);
}

} // namespace routing
