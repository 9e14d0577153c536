/*
 * Imports Roadnet and PathFind answer files. Each entry point goes through journaledImport,
 * creates a ReturnRun with the planner's plate rule and hands runFileImport a body to execute.
 * Both bodies pass over the file twice: first to parse it and collect orders, plates and the route
 * count for begin(), then to open routes and check or accept orders line by line. Conversion
 * errors found in the first pass are kept and thrown in the second, when their line is reached.
 * Messages and the final result are left to runFileImport.
 */
#include "route_return/core/return_import.h"

#include "route_return/core/file_import.h"
#include "route_return/core/return_file.h"
#include "route_return/core/return_run.h"
#include "route_return/core/toll_expense.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/error_translation.h"
#include "shell/core/run_journal.h"
#include "shell/core/ui.h"

#include <QFileInfo>

namespace routing::route_return {

const QString importedMessage = QStringLiteral("Arquivo importado com sucesso!");
const QString rejectedMessage =
    QStringLiteral("Os pedidos listados não foram importados, existe(m) inconsistência(s) nos dados! Favor verique.");
const QString failedMessagePrefix = QStringLiteral("Não foi possível importar o arquivo. Ocorreu o seguinte erro: ");
// analysisMessage counts the lines whose resultado equals this text, so accepted lines must carry
// exactly it.
const QString acceptedText = QStringLiteral("Aceito");

namespace {

const QString notAFile = QStringLiteral("Não foi possível importar o arquivo!");
const QString wrongHeaderLength =
    QStringLiteral("O arquivo selecionado não é válido. Cabeçalho com tamanho diferente de 90");
const QString notAHeader =
    QStringLiteral("O arquivo selecionado não é um arquivo de retorno. Cabeçalho não inicia como HEADER");
const QString routeIdMessage = QStringLiteral("Atenção, todos os pedidos devem ter o mesmo idRoute.");

QString lineError(const ReturnLine& line, const Error& error)
{
    return QStringLiteral("Linha %1: %2").arg(line.number).arg(error.message());
}

// A numeric field read when its line is reached, so that its error comes in the file's order.
template <typename Record> struct Parsed {
    // Points into the file's line list, which must outlive this record.
    const ReturnLine* line = nullptr;
    std::optional<Record> record;
    QString error;

    const Record& get() const
    {
        // An unreadable line has neither record nor error text, so callers test readable before
        // calling get().
        if (!record)
            throw Error(error);
        return *record;
    }
};

// An unreadable line is not parsed: its text cannot be trusted (and a NUL in it reaches no statement).
template <typename Record, typename Read> Parsed<Record> parse(const ReturnLine& line, Read read)
{
    Parsed<Record> parsed{&line, std::nullopt, {}};
    if (!line.readable)
        return parsed;
    // Only Error is kept for later; another exception leaves at once.
    try {
        parsed.record = read(line.text);
    } catch (const Error& e) {
        parsed.error = lineError(line, e);
    }
    return parsed;
}

// The loading order is read once the order passed its checks; its error names the line like the others.
FileNumber loadingOrderOf(const ReturnLine& line, const pathfind::Detail& detail)
{
    try {
        // Called outside the first pass: a bad loading order on an order that fails its checks
        // does not stop the run.
        return detail.loadingOrder();
    } catch (const Error& e) {
        throw Error(lineError(line, e));
    }
}

// PathFind's first line: 90 characters, "HEADER" first. Says why on two lines and stops the run.
void checkPathFindFirstLine(Ui& ui, const ReturnFile& file)
{
    const QString first = file.lines.isEmpty() ? QString() : file.lines.first().text;
    // A file that cannot be read (a binary one) is told once, by the failure message.
    if (!file.lines.isEmpty() && !file.lines.first().readable)
        throw Error(unreadableLineMessage(1));
    QString stop;
    // The length is tested first, so a line of 89 characters that does begin with HEADER is
    // reported for its length.
    if (first.size() != pathfind::headerLength)
        stop = wrongHeaderLength;
    else if (!pathfind::isHeader(first))
        stop = notAHeader;
    if (stop.isEmpty())
        return;
    ui.information(notAFile + QLatin1Char('\n') + stop);
    // The user has seen the message above; the exception then makes runFileImport roll back, show
    // its failure message and return -1.
    throw Error(stop);
}

FileBody roadnetBody(ReturnRun& run, const ReturnFile& file)
{
    QList<Parsed<RoadnetStop>> stops;
    QList<FileNumber> orders;
    QStringList plates;
    int routes = 0;
    // A new route begins wherever the number differs from the line before: 1, 1, 2, 1 counts three
    // routes, not two.
    double previous = 0;
    for (const ReturnLine& line : file.lines) {
        stops << parse<RoadnetStop>(line, readRoadnetStop);
        // Lines that did not convert add nothing to the lists; the second pass stops at them
        // anyway.
        if (const auto& stop = stops.last().record) {
            orders << stop->order;
            plates << stop->plate;
            routes += stop->route.value != previous;
            previous = stop->route.value;
        }
    }
    run.begin(file.fileName(), orders, plates, routes);
    // Reset so that the second pass finds the same route changes as the first.
    previous = 0;
    for (const Parsed<RoadnetStop>& parsed : std::as_const(stops)) {
        if (!parsed.line->readable) {
            run.recordUnreadableLine(parsed.line->number);
            continue;
        }
        // Throws the kept error of this line, after the lines before it have been handled.
        const RoadnetStop& stop = parsed.get();
        // Compared by value, so "1" and "1.0" on neighbouring lines are one route, named by the
        // text that came first.
        if (stop.route.value != previous) {
            run.openRoute(stop.route.text, stop.plate, stop.distance, FileNumber{QStringLiteral("0"), 0});
            previous = stop.route.value;
        }
        // Roadnet has one plate per stop, so it fills both places where PathFind puts the header's
        // plate and the detail's.
        const OrderLine line{parsed.line->number, stop.plate, stop.plate, stop.order, stop.loadingOrder.text, {}, {}};
        if (run.checkOrder(line))
            run.accept(line, stop.loadingOrder);
    }
    run.finish();
    // No closing message of its own: rejected orders end with the usual text.
    return {file.bytes, {}};
}

// One PathFind line, classified as a header (which may carry a polyline too), a polyline or a detail.
struct PathFindLine {
    // Set for every line, an unreadable one too, since the second pass takes the line number from
    // here. It points into the file's lines, so it is valid as long as the file is.
    const ReturnLine* line = nullptr;
    Parsed<pathfind::Header> header;
    Parsed<pathfind::Detail> detail;
    bool isHeader = false;
    bool hasPolyline = false;
};

FileBody pathFindBody(ReturnRun& run, Ui& ui, const QString& path, bool monitoring)
{
    // Read inside the body, so a file that cannot be opened is reported by runFileImport like any
    // other failure.
    const ReturnFile file = ReturnFile::read(path);
    checkPathFindFirstLine(ui, file);
    QList<PathFindLine> lines;
    QList<FileNumber> orders;
    QStringList plates;
    int routes = 0;
    for (const ReturnLine& line : file.lines) {
        PathFindLine classified;
        classified.line = &line;
        if (!line.readable) {
            // Kept although unclassified, so that the second pass records it in its place in the
            // file.
            lines << classified;
            continue;
        }
        // The header test comes first: a header that also carries "POLY" must still open its
        // route.
        classified.isHeader = pathfind::isHeader(line.text);
        if (classified.isHeader) {
            classified.header = parse<pathfind::Header>(line, pathfind::readHeader);
            classified.hasPolyline = line.text.contains(QLatin1String("POLY"));
            // Counted even when the header's numbers do not convert, as the error is thrown later.
            ++routes;
            if (classified.header.record)
                plates << classified.header.record->plate;
        } else if (pathfind::isPolyline(line.text, monitoring)) {
            classified.hasPolyline = true;
        } else {
            // What is neither header nor polyline is taken as a detail, so a stray line fails on
            // its order number and names itself.
            classified.detail = parse<pathfind::Detail>(
                line, [monitoring](const QString& text) { return pathfind::readDetail(text, monitoring); });
            if (classified.detail.record)
                orders << classified.detail.record->order;
        }
        lines << classified;
    }
    run.begin(file.fileName(), orders, plates, routes);
    run.listManifestsForResequencing();
    // Details that follow are checked with the plate of the latest header, beside the plate of
    // their own.
    QString headerPlate;
    int routeNumber = 0;
    QString fileRouteId;
    QString lastRouteId;
    for (const PathFindLine& classified : std::as_const(lines)) {
        const ReturnLine& line = *classified.line;
        if (!line.readable) {
            run.recordUnreadableLine(line.number);
            continue;
        }
        if (classified.isHeader) {
            const pathfind::Header& header = classified.header.get();
            // Headers bring no route number, so routes are numbered 1, 2, 3 in file order.
            run.openRoute(QString::number(++routeNumber), header.plate, header.distance, header.toll);
            headerPlate = header.plate;
            // A toll is booked only when an expense type is configured and the header states a
            // positive amount, and after openRoute, as it belongs to that route.
            if (run.settings().idTipoDespesaPedagio > 0 && header.toll.value > 0)
                lancaDespesaPedagio(run, header, run.lookUpVehicle(header.plate));
        }
        if (classified.hasPolyline) {
            // Comes after openRoute, so a polyline on the header line itself goes to the new
            // route.
            run.setPolyline(pathfind::polylineValue(line.text));
            continue;
        }
        if (classified.isHeader)
            continue;
        const pathfind::Detail& detail = classified.detail.get();
        if (monitoring) {
            // The first route id that is not empty becomes the file's id. Both ids are taken
            // before the order is checked, so rejected orders count for them too.
            if (fileRouteId.isEmpty())
                fileRouteId = detail.routeId;
            lastRouteId = detail.routeId;
        }
        const OrderLine orderLine{line.number,
                                  headerPlate,
                                  detail.plate,
                                  detail.order,
                                  detail.loadingOrderText,
                                  detail.monitoringCode,
                                  detail.pointOfInterest};
        if (!run.checkOrder(orderLine))
            continue;
        // Reached only by orders that passed checkOrder, so an order is not reported both for its
        // own state and for its route id.
        if (monitoring && detail.routeId != fileRouteId) {
            run.rejectLine(orderLine, routeIdMessage, true);
            continue;
        }
        // The loading order converts before accept() is entered; a bad one throws and ends the
        // whole run, not just this line.
        run.accept(orderLine, loadingOrderOf(line, detail));
    }
    run.setMonitoringRouteId(fileRouteId);
    run.finish();
    // With ids A, B, A the order under B is rejected but the last id equals the first, so the
    // usual rejection text is shown. With A, A, B the route id message replaces it, and
    // runFileImport sets the result to -1.
    const bool lastDiffers = monitoring && run.counter() > 0 && lastRouteId != fileRouteId;
    return {file.bytes, lastDiffers ? routeIdMessage : QString()};
}

} // namespace

bool usesPathFindMonitoringLayout(const QVariantMap& parameters)
{
    // A missing parameter reads as 0 or as empty text, so the monitoring layout needs both values
    // to be present.
    return parameters.value(QStringLiteral("UTILIZA_MONITORAMENTO_VIAGEM")).toInt() == 1 &&
           parameters.value(QStringLiteral("LAYOUT_INTEGRACAO")).toString() == QLatin1String("P");
}

double tollExpenseType(const QVariantMap& parameters)
{
    // A missing or non-numeric parameter gives 0, for which pathFindBody books no toll.
    return parameters.value(QStringLiteral("ID_TIPO_DESPESA_PEDAGIO")).toDouble();
}

ImportOutcome journaledImport(Database& db,
                              Ui& ui,
                              const ImportSettings& settings,
                              const QString& operation,
                              const QString& path,
                              const std::function<ImportOutcome(Ui& ui, const ImportSettings& settings)>& import)
{
    // An analysis goes straight to the import with the caller's own ui, and no journal is begun
    // here.
    if (settings.mode == ImportMode::Analysis)
        return import(ui, settings);
    if (settings.journal) {
        // A run that began before (asking a service for the routes) owns the row.
        if (!path.isEmpty())
            settings.journal->read(path);
        // begin() and end() are left to the owner of the journal; messages pass through the
        // journal's ui.
        return import(settings.journal->ui(), settings);
    }
    RunJournal journal(db, &ui);
    // The caller's settings are const, so a copy carries the pointer to the local journal. The
    // import is over before that journal goes out of scope.
    ImportSettings journaled = settings;
    journaled.journal = &journal;
    journal.begin(settings.company, operation, path.isEmpty() ? QString() : QFileInfo(path).fileName());
    if (!path.isEmpty())
        journal.read(path);
    // The import runs inside guard(), and end() is reached once guard() has returned an outcome.
    ImportOutcome outcome = journal.guard([&] { return import(journal.ui(), journaled); });
    journal.end();
    return outcome;
}

ImportOutcome importRoadnet(Database& db, Ui& ui, const ImportSettings& settings, const QString& path)
{
    return journaledImport(
        db, ui, settings, run_operation::fileImport, path, [&db, &path](Ui& watched, const ImportSettings& journaled) {
            // Read before the run exists, so an error here leaves through journaledImport and not
            // through runFileImport's handler.
            const ReturnFile file = ReturnFile::read(path);
            ReturnRun run(db, journaled, PlateRule::Roadnet, OrderFields::LoadingOrder);
            // The body holds run and file by reference; both live in this lambda until
            // runFileImport returns.
            return runFileImport(run, watched, [&run, &file] { return roadnetBody(run, file); });
        });
}

ImportOutcome
importPathFind(Database& db, Ui& ui, const ImportSettings& settings, const QString& path, bool monitoringLayout)
{
    return journaledImport(db,
                           ui,
                           settings,
                           run_operation::fileImport,
                           path,
                           [&db, &path, monitoringLayout](Ui& watched, const ImportSettings& journaled) {
                               // The layout chosen by the caller decides two things that must
                               // agree: the order fields the run works with and the column
                               // positions pathFindBody reads.
                               ReturnRun run(db,
                                             journaled,
                                             PlateRule::PathFind,
                                             monitoringLayout ? OrderFields::MonitoringRoute : OrderFields::Manifest);
                               return runFileImport(run, watched, [&run, &watched, &path, monitoringLayout] {
                                   return pathFindBody(run, watched, path, monitoringLayout);
                               });
                           });
}

} // namespace routing::route_return
