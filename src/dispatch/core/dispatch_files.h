#pragma once

#include "dispatch/core/records.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace routing {

class Database;
class ProgressDisplay;
class RunFiles;
class Ui;

// What a writer produced: the file's path (or bare name, for the files the run names itself) and
// whether it was written completely. A failed file leaves nothing under its name. With the run's files
// (DispatchContext::files), a written file still waits under a hidden name for the run to publish it.
struct ExportResult {
    QString path;
    bool written = false;
    QStringList companions; // files that go out with it (Roadnet's "Produto" file beside "Pedido")
    QSet<qint64> orders;    // the orders an orders file holds
};

// What every dispatch writer uses: the database, the dialogs and the screen's progress panel; and the
// run's files when the run names them once their orders are recorded (without, each file gets its name
// as soon as it is complete).
struct DispatchContext {
    Database& db;
    Ui& ui;
    ProgressDisplay& progress;
    RunFiles* files = nullptr;
};

// A statement with its values; the writers set CODIGO_EMPRESA themselves where the query takes it.
struct BoundQuery {
    QString sql;
    QVariantMap params;
};

namespace dispatch_files {

// Called once every row of an orders file is read, before its lines are made: the orders the file will
// hold and the name it is meant to get (another run may take that name first).
using OrdersRead = std::function<void(const QSet<qint64>& orders, const QString& path)>;

extern const QString exportFolderMessage;
// What the dispatch shows once the orders file is written and recorded.
extern const QString ordersFilesGenerated;

// The company's export folder (trimmed CAMINHO_GRAVACAO_ARQUIVO_EXP); empty when not configured.
QString exportFolder(const QVariantMap& parameters);
// Shows the "Caminho Arquivo Exportação" message and returns false when the folder is empty.
bool checkExportFolder(Ui& ui, const QString& folder);

// A file's name without its counter: stem + extension, or stem + "_N" + extension.
struct FileName {
    QString stem;
    QString extension;
    QString path(int counter) const;
};
// folder/base-dd-mm-yyyy and ".txt".
FileName dailyName(const QString& folder, const QString& base, const QDate& serverDate);
// The first name of that kind no file holds: base-dd-mm-yyyy.txt, or with _1, _2, ... when taken.
QString firstFreeName(const FileName& name);
// The server's date and time (time left out at midnight) without "/" and ":", a blank as "_":
// 13122023_221800.
QString timeStamp(const QDateTime& server);
// "PED" or "CLI" + the time stamp + the extension: PED13122023_221800.txt.
QString timeStampName(const QString& prefix, const QDateTime& server, const QString& extension);

// The database-driven fixed-width and semicolon files. Each opens its query, creates the folder,
// chooses the name, writes under a hidden name and publishes it when complete, never replacing a file
// (a name taken meanwhile moves on to the next counter); on failure it shows its error message and
// leaves no file. The orders files (REMESSA_PEDIDO, Roadnet's pair) leave their success message to
// the run, which shows it once the ledger holds the orders. A file's next query, when given, is sent
// ahead while the file is written.
ExportResult writeRemessaCliente(DispatchContext& context,
                                 const QString& folder,
                                 int company,
                                 BoundQuery clients,
                                 bool roadnet,
                                 const BoundQuery& next = {});
// variant 0: the products of the marked orders; 1: the initial load of the marked families and groups.
ExportResult writeRemessaProduto(
    DispatchContext& context, const QString& folder, int company, int variant, const BoundQuery& next = {});
// The queries of the marked orders' products and of the orders themselves, for a file before them to send ahead.
BoundQuery remessaProdutoQuery(int company);
BoundQuery remessaPedidoQuery(int company);
// The orders files: ordersRead, when given, is told what the file will hold.
ExportResult
writeRemessaPedido(DispatchContext& context, const QString& folder, int company, const OrdersRead& ordersRead = {});
ExportResult writeRemessaVeiculo(DispatchContext& context, const QString& folder);
// Roadnet's "Pedido" and "Produto" pair; the path is the "Pedido" file's.
ExportResult
writeRoadnetPedidos(DispatchContext& context, const QString& folder, int company, const OrdersRead& ordersRead = {});
ExportResult writeRoadnetProdutos(DispatchContext& context, const QString& folder);

// The generic planner's "PED" (orders) and "CLI" (clients) files from the run's records; the path
// is the bare file name, with a counter when an earlier file holds the time-stamped one. The folder
// is not created; a failure shows the writers' message.
ExportResult
writeLayout1Orders(DispatchContext& context, const QString& folder, const QList<TPedidoRoteirizador>& orders);
ExportResult
writeLayout1Clients(DispatchContext& context, const QString& folder, const QList<TClienteRoteirizador>& clients);

} // namespace dispatch_files
} // namespace routing
