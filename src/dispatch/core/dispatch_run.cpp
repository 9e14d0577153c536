#include "dispatch/core/dispatch_run.h"

#include "dispatch/core/dispatch_queries.h"
#include "dispatch/core/run_files.h"
#include "dispatch/core/visilog_workbooks.h"
#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/module_schema.h"
#include "shell/core/progress.h"
#include "shell/core/ui.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <optional>

namespace routing {

const QString dispatchQuestion =
    QStringLiteral("Confirma a geração dos Arquivos de Roteirização de Remessa para os pedidos selecionados?");
// Spelled as the users have always read it.
const QString redispatchQuestion =
    QStringLiteral("Confima a geração dos Arquivos de Remessa para os pedidos selecionados?");
const QString nothingSelectedMessage =
    QStringLiteral("OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um pedido. Por favor verifique.");

QString dispatchBusyMessage(int company)
{
    return QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Outra sessão está gerando a remessa da empresa %1 neste momento. "
                          "Aguarde o término e tente novamente.")
        .arg(company);
}

namespace {

const QString generated = QStringLiteral("Arquivo gerado com sucesso!");

// A run's records, one per order number and one per client: the first marked row of each decides.
template <typename Record> struct KeyedList {
    QList<Record> records;
    QSet<QString> keys;
    bool add(const QString& key, const Record& record)
    {
        if (keys.contains(key))
            return false;
        keys.insert(key);
        records << record;
        return true;
    }
};

template <typename Record> QList<ledger::LedgerOrder> ledgerEntries(const QList<Record>& orders)
{
    QList<ledger::LedgerOrder> entries;
    for (const Record& order : orders)
        entries << ledger::entry(order);
    return entries;
}

QString notRecordedMessage(const QString& file, const std::exception& e)
{
    return QStringLiteral("Não foi possível registrar os pedidos do arquivo %1 no controle de integração. "
                          "O arquivo foi removido e os pedidos não foram enviados.")
               .arg(QDir::toNativeSeparators(file)) +
           QStringLiteral(" \rOcorreu o seguinte erro: ") + errorText(e);
}

// The commit's answer was lost and the server could not be asked: the file stays hidden.
QString inDoubtMessage(const QString& file, const std::exception& e)
{
    return QStringLiteral("Não se sabe se os pedidos do arquivo %1 foram registrados no controle de integração: "
                          "a resposta do banco de dados não chegou. O arquivo não foi publicado; a próxima remessa "
                          "da empresa o publicará se os pedidos estiverem registrados, ou o removerá.")
               .arg(QDir::toNativeSeparators(file)) +
           QStringLiteral(" \rOcorreu o seguinte erro: ") + errorText(e);
}

// Recorded in a transaction the host opened and has not committed.
QString notCommittedMessage(const QString& file)
{
    return QStringLiteral("Os pedidos do arquivo %1 foram registrados na transação aberta pelo sistema, que ainda "
                          "não foi gravada: os arquivos da remessa ficam aguardando, e a próxima remessa da empresa "
                          "os publica se ela for gravada, ou os remove.")
        .arg(QDir::toNativeSeparators(file));
}

// Recorded, but a file could not get its name (one of that name appeared meanwhile, the disk failed).
QString notPublishedMessage(const QString& file, const std::exception& e)
{
    return QStringLiteral("Os pedidos do arquivo %1 foram registrados no controle de integração, mas os arquivos da "
                          "remessa não puderam ser publicados; a próxima remessa da empresa tentará de novo.")
               .arg(QDir::toNativeSeparators(file)) +
           QStringLiteral(" \rOcorreu o seguinte erro: ") + errorText(e);
}

// The entries of the orders a file holds.
QList<ledger::LedgerOrder> entriesIn(const QList<ledger::LedgerOrder>& entries, const QSet<qint64>& held)
{
    QList<ledger::LedgerOrder> inFile;
    for (const ledger::LedgerOrder& entry : entries) {
        if (held.contains(entry.numeroPedido.trimmed().toLongLong()))
            inFile << entry;
    }
    return inFile;
}

} // namespace

DispatchRun::DispatchRun(DispatchContext& context, std::function<void()> refresh)
    : m_journal(context.db, &context.ui)
    , m_context{context.db, m_journal.ui(), context.progress}
    , m_refresh(std::move(refresh))
{}

bool DispatchRun::checkFolder(const QString& folder)
{
    if (dispatch_files::checkExportFolder(m_context.ui, folder))
        return true;
    m_context.progress.hide();
    return false;
}

QList<int> DispatchRun::markedShownRows(const DispatchInputs& inputs)
{
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(inputs.shown);
    QList<int> rows;
    for (int row = 0; row < inputs.shown->rowCount(); ++row) {
        const int source = proxy ? proxy->mapToSource(proxy->index(row, 0)).row() : row;
        if (inputs.list->isMarked(source))
            rows << source;
    }
    return rows;
}

void DispatchRun::leaveOutNoLongerPending(SelectableListModel& list, const std::function<void()>& meanwhile)
{
    QHash<qint64, int> rows;
    for (int row : list.markedRows())
        rows.insert(list.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong(), row);
    const QList<qint64> orders = rows.keys();
    if (!orders.isEmpty())
        ledger::sendPedidosNaoPendentesAhead(m_context.db, orders);
    if (meanwhile)
        meanwhile();
    if (orders.isEmpty())
        return;
    QList<qint64> sent = ledger::pedidosNaoPendentes(m_context.db, orders).values();
    if (sent.isEmpty())
        return;
    std::sort(sent.begin(), sent.end());
    QStringList numbers;
    QList<int> unmarked;
    for (qint64 order : sent) {
        unmarked << rows.value(order);
        numbers << QString::number(order);
    }
    list.applyMarks(unmarked, 0);
    m_context.ui.warning(QStringLiteral("Pedidos que deixaram de estar pendentes (enviados por outra sessão, "
                                        "cancelados ou bloqueados) e ficaram fora desta remessa: ") +
                         numbers.join(QStringLiteral(", ")));
}

// What a failure leaves is settled (the files withdrawn, or kept hidden) and the folders' locks given
// back before the message, so that nothing waits on the user reading it.
void DispatchRun::failRecording(const QString& message, bool keepFiles)
{
    if (keepFiles)
        m_context.files->keepForRecovery();
    m_context.files->finish();
    m_context.progress.hide();
    m_context.ui.error(message);
}

bool DispatchRun::recordFile(const ExportResult& file, const QString& folder, const std::function<bool()>& write)
{
    const QString path = file.path.contains(QLatin1Char('/')) ? file.path : QDir(folder).filePath(file.path);
    bool committed = false;
    try {
        // The session the run locked and filled its key lists in is the only one its rows may go to.
        if (m_context.db.sessionNumber() != m_session)
            throw Error(QStringLiteral("a conexão com o banco de dados foi refeita durante a remessa."));
        committed = write();
    } catch (const CommitInDoubt& e) {
        failRecording(inDoubtMessage(path, e), true);
        return false;
    } catch (const std::exception& e) {
        failRecording(notRecordedMessage(path, e), false);
        return false;
    }
    // Recorded in the host's own open transaction: the files wait for it to be committed, and the next
    // run of the company finds its rows then.
    if (!committed) {
        failRecording(notCommittedMessage(path), true);
        return false;
    }
    try {
        m_context.files->publish();
    } catch (const std::exception& e) {
        failRecording(notPublishedMessage(path, e), true);
        return false;
    }
    m_outcome.files << path << file.companions;
    return true;
}

bool DispatchRun::record(const QList<ledger::LedgerOrder>& orders,
                         const ExportResult& file,
                         const QString& folder,
                         Database::Transaction* opened,
                         const std::function<void()>& recordFirst)
{
    // One transaction records the run's files, and they get their names only once it has committed.
    const auto write = [&] {
        std::optional<Database::Transaction> own;
        if (!opened)
            own.emplace(m_context.db);
        Database::Transaction& transaction = opened ? *opened : *own;
        if (recordFirst)
            recordFirst();
        ledger::gravaPedidos(m_context.db, orders, file.path);
        m_context.files->record();
        transaction.commit();
        return transaction.owned();
    };
    if (!recordFile(file, folder, write))
        return false;
    for (const ledger::LedgerOrder& order : orders)
        m_outcome.dispatched << order.numeroPedido.trimmed().toLongLong();
    m_refresh();
    return true;
}

DispatchOutcome DispatchRun::run(const DispatchInputs& inputs)
{
    m_outcome = {};
    m_session = m_context.db.sessionNumber();
    if (!m_context.ui.confirm(inputs.redispatch ? redispatchQuestion : dispatchQuestion))
        return m_outcome;
    const QString folder = dispatch_files::exportFolder(inputs.parameters);
    m_journal.begin(inputs.company, inputs.redispatch ? run_operation::redispatch : run_operation::dispatch);
    const auto journal = qScopeGuard([this, &folder] {
        m_journal.countOrders(int(m_outcome.dispatched.size()));
        for (const QString& file : std::as_const(m_outcome.files))
            m_journal.wrote(QDir(folder).filePath(file));
        m_journal.end();
    });
    m_journal.guard([&] { runLocked(inputs, folder); });
    return m_outcome;
}

void DispatchRun::runLocked(const DispatchInputs& inputs, const QString& folder)
{
    const Database::SessionLock lock(m_context.db, dispatchLockSpace, inputs.company);
    if (!lock.acquired()) {
        m_context.progress.hide();
        m_context.ui.error(dispatchBusyMessage(inputs.company));
        return;
    }
    // The ledger's statement also records the send times, in the module's own table: without it nothing
    // could be recorded, so the run stops before any file is written. A journal that writes has made sure.
    if (!m_journal.writing())
        ensureModuleSchema(m_context.db);
    finishCutOffDispatches(m_context.db, m_context.ui, inputs.company, folder, m_journal.id());
    RunFiles files(m_context.db, m_journal.id());
    m_context.files = &files;
    const auto detach = qScopeGuard([this] { m_context.files = nullptr; });
    const int layout = routing_lists::layoutCode(inputs.parameters);
    if (layout != LayoutRules::Generic && layout != LayoutRules::Visilog) {
        runFromDatabase(inputs, layout, folder);
        return;
    }
    if (!inputs.redispatch)
        leaveOutNoLongerPending(*inputs.list);
    if (layout == LayoutRules::Generic)
        runGeneric(inputs, folder);
    else
        runVisilog(inputs, folder);
}

// The generic planner: files made from the run's records; a file that fails ends the run.
void DispatchRun::runGeneric(const DispatchInputs& inputs, const QString& folder)
{
    KeyedList<TPedidoRoteirizador> orders;
    KeyedList<TClienteRoteirizador> clients;
    for (int row : markedShownRows(inputs)) {
        const TPedidoRoteirizador order = TPedidoRoteirizador::fromRow(*inputs.list, row);
        orders.add(order.FNumeroPedido, order);
        const TClienteRoteirizador client = TClienteRoteirizador::fromRow(*inputs.list, row);
        clients.add(client.FId, client);
    }
    if (orders.records.isEmpty() || !checkFolder(folder))
        return;
    if (!clients.records.isEmpty()) {
        const ExportResult written = dispatch_files::writeLayout1Clients(m_context, folder, clients.records);
        if (!written.written)
            return;
        m_outcome.files << QDir(folder).filePath(written.path);
    }
    const ExportResult written = dispatch_files::writeLayout1Orders(m_context, folder, orders.records);
    if (written.written && record(ledgerEntries(orders.records), written, folder))
        m_context.ui.information(generated);
}

// Visilog: workbooks made from the run's records; clients already integrated are not sent again.
void DispatchRun::runVisilog(const DispatchInputs& inputs, const QString& folder)
{
    const SelectableListModel& list = *inputs.list;
    KeyedList<TPedidoRastreador> orders;
    KeyedList<TClienteRastreador> clients;
    for (int row : markedShownRows(inputs)) {
        const TPedidoRastreador order = TPedidoRastreador::fromRow(list, row, inputs.redispatch);
        orders.add(order.FDocumento, order);
        const QString client = order.FCNPJCliente;
        if (clients.keys.contains(client))
            continue;
        QString entry = QStringLiteral("A");
        if (!inputs.redispatch) {
            // A client already integrated is not sent again, unless its row asks for it ("P").
            const std::optional<QString> state = ledger::situacaoCliente(m_context.db, client);
            if (state && *state != QLatin1String("P"))
                continue;
            entry = state ? QStringLiteral("A") : QStringLiteral("I");
        }
        clients.add(client, TClienteRastreador::fromRow(list, row, entry, inputs.redispatch));
    }
    if (orders.records.isEmpty() || !checkFolder(folder))
        return;
    // The clients' workbook is recorded with the orders', in one transaction: both go out or neither.
    ExportResult clientsFile;
    if (!clients.records.isEmpty()) {
        clientsFile = visilog::writeClients(m_context, folder, clients.records);
        if (!clientsFile.written)
            return;
    }
    const auto recordClients = [&] {
        if (clientsFile.written)
            ledger::gravaClientes(m_context.db, clients.records, clientsFile.path);
    };
    const ExportResult written = visilog::writeOrders(m_context, folder, orders.records);
    if (!written.written || !record(ledgerEntries(orders.records), written, folder, nullptr, recordClients))
        return;
    if (clientsFile.written)
        m_outcome.files.prepend(QDir(folder).filePath(clientsFile.path));
    m_context.ui.information(generated);
}

// PathFind, Roadnet and every other code: files read from the database through key list 1.
void DispatchRun::runFromDatabase(const DispatchInputs& inputs, int layout, const QString& folder)
{
    const bool roadnet = layout == LayoutRules::Roadnet;
    QList<ledger::LedgerOrder> entries;
    // Key list 1 takes every marked row, a row hidden by a grid filter too, so the files hold them all:
    // the ledger records what the files hold. The entries are made while the server checks that the
    // marked orders are still pending; those it leaves out are in no file, so the ledger skips them.
    const auto makeEntries = [&] {
        QSet<QString> keys;
        ThrottledProgress breathe(m_context.progress); // many thousand rows: the window keeps painting
        for (int row : inputs.list->markedRows()) {
            breathe.step(0);
            const ledger::LedgerOrder entry = roadnet ? ledger::entry(TPedidoRoadnet::fromRow(*inputs.list, row))
                                                      : ledger::entry(TPedidoRoteirizador::fromRow(*inputs.list, row));
            if (!keys.contains(entry.numeroPedido)) {
                keys.insert(entry.numeroPedido);
                entries << entry;
            }
        }
    };
    if (inputs.redispatch)
        makeEntries();
    else
        leaveOutNoLongerPending(*inputs.list, makeEntries);
    if (!checkFolder(folder))
        return;
    if (routing_lists::ClausulaPedidosSelecionados(m_context.db, *inputs.list) < 1) {
        m_context.ui.error(nothingSelectedMessage);
        m_context.progress.hide();
        return;
    }
    if (entries.isEmpty())
        return;
    // The ledger records while the orders file is finished (its lines made and written), in a
    // transaction that commits only once the file is out.
    std::optional<Database::Transaction> early;
    QString earlyPath;
    // A writer that fails says so while the ledger's rows wait in the transaction: it is rolled back
    // first, so that its locks do not stay held while the message is read.
    m_journal.setBeforeErrorShown([&early] { early.reset(); });
    const auto noMoreEarly = qScopeGuard([this] { m_journal.setBeforeErrorShown({}); });
    const auto recordEarly = [&](const QSet<qint64>& held, const QString& path) {
        if (m_context.db.sessionNumber() != m_session)
            return; // recordFile() says so
        early.emplace(m_context.db);
        earlyPath = path;
        ledger::sendPedidosAhead(m_context.db, entriesIn(entries, held), path);
    };
    const QString remessaCliente = dispatch_queries::remessaCliente();
    ExportResult clients;
    ExportResult orders;
    // Each file's query is sent ahead while the file before it is written.
    const BoundQuery ordersQuery = dispatch_files::remessaPedidoQuery(inputs.company);
    if (roadnet) {
        clients = dispatch_files::writeRemessaCliente(
            m_context, folder, inputs.company, {remessaCliente, {}}, true, ordersQuery);
        orders = dispatch_files::writeRoadnetPedidos(m_context, folder, inputs.company, recordEarly);
    } else {
        clients = dispatch_files::writeRemessaCliente(m_context,
                                                      folder,
                                                      inputs.company,
                                                      {remessaCliente, {}},
                                                      false,
                                                      dispatch_files::remessaProdutoQuery(inputs.company));
        const ExportResult products =
            dispatch_files::writeRemessaProduto(m_context, folder, inputs.company, 0, ordersQuery);
        if (products.written)
            m_outcome.files << products.path;
        orders = dispatch_files::writeRemessaPedido(m_context, folder, inputs.company, recordEarly);
    }
    if (clients.written)
        m_outcome.files.prepend(clients.path);
    // The files are as they go out: the journal hashes them while the ledger is written.
    const QStringList outgoing = m_outcome.files + orders.companions + QStringList{orders.path};
    for (const QString& file : orders.written ? outgoing : m_outcome.files) {
        const QString path = QDir(folder).filePath(file);
        m_journal.hashNow(path, m_context.files->hiddenPathOf(path));
    }
    // Orders whose file was not written stay pending (their writer has said why), and so does a marked
    // order the file does not hold (one without items).
    if (!orders.written)
        return;
    if (orders.path != earlyPath)
        early.reset(); // another run took the name first: recorded afresh under the file's own
    if (!record(entriesIn(entries, orders.orders), orders, folder, early ? &*early : nullptr))
        return;
    m_context.progress.hide();
    m_context.ui.information(dispatch_files::ordersFilesGenerated);
}

} // namespace routing
