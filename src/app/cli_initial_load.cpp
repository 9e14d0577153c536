/*
 * Sends the products, vehicles or clients of a company's initial load. The command first makes
 * sure that the company's layout offers the kind asked for. Products and vehicles then go through
 * a list: rows are marked from the options, the user confirms, and the marked rows are counted
 * before anything is written. Clients have no list and go by period. The result is a file whose
 * path is printed, except for vehicles under the Ravex layout, which are sent through the
 * monitoring operations.
 */
#include "app/cli_commands.h"
#include "dispatch/core/initial_load.h"
#include "monitoring/core/operations.h"
#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/error.h"
#include "shell/core/progress.h"
#include "shell/core/terminal_ui.h"

#include <QSet>
#include <QTextStream>

namespace routing {

namespace {

// Whether the company's layout shows the sub-tab of "Carga Inicial" (Roadnet hides "Veículos").
bool showsSubTab(int layout, const QString& subTab)
{
    const LayoutRules rules = LayoutRules::forCode(layout);
    // This rule gates the others: without the initial load tab no sub-tab counts, whatever the
    // remaining rules say.
    if (!rules.cargaInicialTab)
        return false;
    if (subTab == QLatin1String("products"))
        return rules.produtosTab;
    if (subTab == QLatin1String("vehicles"))
        return rules.veiculosTab && layout != LayoutRules::Roadnet;
    // Any word other than products and vehicles ends up here; initialLoadCommand has narrowed it
    // to the three known words by then.
    return rules.clientesTab;
}

// --all, or the rows holding the values of each option given (field per option); a value no row holds
// is refused.
void markRows(SelectableListModel& list,
              const CliOptions& options,
              bool all,
              const QList<std::pair<QString, QString>>& optionFields)
{
    // Counts the ways of choosing rows that were given, so that a call with none of them can be
    // refused after the loop.
    int given = all ? 1 : 0;
    // Several options add up instead of narrowing each other: --families 1 with --groups 7 marks
    // the rows of family 1 and also those of group 7.
    for (const auto& [option, field] : optionFields) {
        if (!options.values.contains(option))
            continue;
        ++given;
        QSet<QString> wanted;
        for (const QString& value : options.values.value(option).split(QLatin1Char(','), Qt::SkipEmptyParts))
            wanted.insert(value.trimmed());
        if (wanted.isEmpty())
            throw UsageError{QStringLiteral("--%1 needs codes separated by commas").arg(option)};
        // One code can match many rows, as a family does, so the matches are collected aside.
        // Taking them out of the wanted set would stop the marking at the first row of each code.
        QSet<QString> found;
        for (int row = 0; row < list.rowCount(); ++row) {
            // Codes are compared as trimmed text, not as numbers, so 07 does not match a row whose
            // code reads 7.
            const QString value = list.value(row, field).toString().trimmed();
            if (wanted.contains(value)) {
                list.setMark(row, true);
                found.insert(value);
            }
        }
        for (const QString& value : std::as_const(wanted)) {
            if (!found.contains(value))
                throw Error(
                    QStringLiteral("O código %1 de --%2 não está na lista da carga inicial.").arg(value, option));
        }
    }
    if (given == 0)
        throw UsageError{QStringLiteral("say which rows to send (--all or the codes)")};
    // Marking everything comes last, so codes given along with --all are still checked, and an
    // unknown one is refused even though all rows would be marked anyway.
    if (all) {
        for (int row = 0; row < list.rowCount(); ++row)
            list.setMark(row, true);
    }
}

// Prints the path only for a file that was written; otherwise the failure shows in the status
// alone, with no message from here.
int writeResult(const ExportResult& result)
{
    if (!result.written)
        return CliFailed;
    QTextStream(stdout) << "file: " << result.path << Qt::endl;
    return CliOk;
}

int loadProducts(CliContext& context, const QVariantMap& parameters, const CliOptions& options, bool all)
{
    SelectableListModel list;
    routing_lists::loadProducts(context.db, list);
    markRows(list,
             options,
             all,
             {{QStringLiteral("families"), QStringLiteral("CODIGO_FAMILIA")},
              {QStringLiteral("groups"), QStringLiteral("CODIGO_GRUPO")}});
    // The question comes after the marking, so wrong codes are refused before the user is asked
    // anything. Declining ends the command as failed.
    if (!context.ui.confirm(productsLoadQuestion))
        return CliFailed;
    // The marked list goes no further than this call: writeProducts gets the parameters and the
    // company, not the list. A result below 1 ends the command before any file is written, which
    // also covers --all on an empty list.
    if (routing_lists::ClausulaProdutosSelecionados(context.db, list) < 1) {
        context.ui.error(noProductMarked);
        return CliFailed;
    }
    TerminalProgress progress;
    DispatchContext dispatch{context.db, context.ui, progress};
    return writeResult(initial_load::writeProducts(dispatch, parameters, context.company));
}

int loadVehicles(CliContext& context, const QVariantMap& parameters, const CliOptions& options, bool all)
{
    SelectableListModel list;
    routing_lists::loadVehicles(context.db, list);
    markRows(list, options, all, {{QStringLiteral("vehicles"), QStringLiteral("CODIGO")}});
    if (!context.ui.confirm(vehiclesLoadQuestion))
        return CliFailed;
    if (routing_lists::ClausulaVeiculosSelecionados(context.db, list) < 1) {
        context.ui.error(noVehicleMarked);
        return CliFailed;
    }
    // Under this layout no file is written. The codes of the marked rows are collected and handed
    // to the monitoring operation, which handles them one at a time and whose status becomes that
    // of the command.
    if (routing_lists::layoutCode(parameters) == LayoutRules::Ravex) {
        QList<qint64> vehicles;
        for (int row : list.markedRows())
            vehicles << list.value(row, QStringLiteral("CODIGO")).toLongLong();
        return runMonitoringOperation(context, monitoring::enviaCargaAction, vehicles);
    }
    TerminalProgress progress;
    DispatchContext dispatch{context.db, context.ui, progress};
    return writeResult(initial_load::writeVehicles(dispatch, parameters));
}

// Clients are chosen by the period alone, with no rows to mark and no question to confirm.
int loadClients(CliContext& context, const QVariantMap& parameters, const CliOptions& options)
{
    const auto [from, to] = options.period();
    TerminalProgress progress;
    DispatchContext dispatch{context.db, context.ui, progress};
    return writeResult(initial_load::writeClients(dispatch, parameters, context.company, from, to));
}

} // namespace

int initialLoadCommand(CliContext& context)
{
    const CliOptions& options = context.options;
    const bool all = options.flag(QStringLiteral("all"));
    // value(0) gives an empty string when no word was given, so reading it ahead of the size check
    // cannot go out of range.
    const QString subTab = options.words.value(0);
    if (options.words.size() != 1 || !QStringList{"products", "vehicles", "clients"}.contains(subTab))
        throw UsageError{QStringLiteral("initial-load needs products, vehicles or clients")};
    // Called here for its refusal and message; the parameters used further on are loaded just
    // below.
    if (!requireParameters(context))
        return CliFailed;
    const QVariantMap parameters = routing_lists::companyParameters(context.db, context.company);
    if (!showsSubTab(routing_lists::layoutCode(parameters), subTab)) {
        context.ui.error(QStringLiteral("O layout de exportação da empresa %1 não tem a carga inicial de %2.")
                             .arg(context.company)
                             .arg(subTab == QLatin1String("products")   ? QStringLiteral("produtos")
                                  : subTab == QLatin1String("vehicles") ? QStringLiteral("veículos")
                                                                        : QStringLiteral("clientes")));
        return CliFailed;
    }
    if (subTab == QLatin1String("products"))
        return loadProducts(context, parameters, options, all);
    if (subTab == QLatin1String("vehicles"))
        return loadVehicles(context, parameters, options, all);
    return loadClients(context, parameters, options);
}

} // namespace routing
