#include "dispatch/core/dispatch_run.h"

#include "dispatch/core/dispatch_queries.h"
#include "dispatch/core/ledger.h"
#include "dispatch/core/visilog_workbooks.h"
#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/progress.h"
#include "shell/core/ui.h"

#include <QAbstractProxyModel>
#include <QSet>

namespace routing {

const QString dispatchQuestion =
    QStringLiteral("Confirma a geração dos Arquivos de Roteirização de Remessa para os pedidos selecionados?");
// Spelled as the users have always read it.
const QString redispatchQuestion =
    QStringLiteral("Confima a geração dos Arquivos de Remessa para os pedidos selecionados?");
const QString nothingSelectedMessage =
    QStringLiteral("OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um pedido. Por favor verifique.");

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

} // namespace

DispatchRun::DispatchRun(DispatchContext& context, std::function<void()> refresh)
    : m_context(context)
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

void DispatchRun::run(const DispatchInputs& inputs)
{
    if (!m_context.ui.confirm(inputs.redispatch ? redispatchQuestion : dispatchQuestion))
        return;
    const int layout = routing_lists::layoutCode(inputs.parameters);
    const QString folder = dispatch_files::exportFolder(inputs.parameters);
    if (layout == LayoutRules::Generic || layout == LayoutRules::Visilog)
        runFromRecords(inputs, layout, folder);
    else
        runFromDatabase(inputs, layout, folder);
}

// The generic planner and Visilog: files made from the run's records.
void DispatchRun::runFromRecords(const DispatchInputs& inputs, int layout, const QString& folder)
{
    const SelectableListModel& list = *inputs.list;
    if (layout == LayoutRules::Generic) {
        KeyedList<TPedidoRoteirizador> orders;
        KeyedList<TClienteRoteirizador> clients;
        for (int row : markedShownRows(inputs)) {
            const TPedidoRoteirizador order = TPedidoRoteirizador::fromRow(list, row);
            orders.add(order.FNumeroPedido, order);
            const TClienteRoteirizador client = TClienteRoteirizador::fromRow(list, row);
            clients.add(client.FId, client);
        }
        if (orders.records.isEmpty() || !checkFolder(folder))
            return;
        if (!clients.records.isEmpty())
            dispatch_files::writeLayout1Clients(m_context, folder, clients.records);
        const ExportResult written = dispatch_files::writeLayout1Orders(m_context, folder, orders.records);
        if (!written.written)
            return;
        ledger::gravaPedidos(m_context.db, ledgerEntries(orders.records), written.path, m_refresh);
        m_context.ui.information(generated);
        return;
    }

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
    if (!clients.records.isEmpty()) {
        const ExportResult written = visilog::writeClients(m_context, folder, clients.records);
        if (written.written)
            ledger::gravaClientes(m_context.db, clients.records, written.path);
    }
    const ExportResult written = visilog::writeOrders(m_context, folder, orders.records);
    if (!written.written)
        return;
    ledger::gravaPedidos(m_context.db, ledgerEntries(orders.records), written.path, m_refresh);
    m_context.ui.information(generated);
}

// PathFind, Roadnet and every other code: files read from the database through key list 1.
void DispatchRun::runFromDatabase(const DispatchInputs& inputs, int layout, const QString& folder)
{
    if (!checkFolder(folder))
        return;
    const bool roadnet = layout == LayoutRules::Roadnet;
    QList<ledger::LedgerOrder> entries;
    QSet<QString> keys;
    for (int row : markedShownRows(inputs)) {
        const ledger::LedgerOrder entry = roadnet ? ledger::entry(TPedidoRoadnet::fromRow(*inputs.list, row))
                                                  : ledger::entry(TPedidoRoteirizador::fromRow(*inputs.list, row));
        if (!keys.contains(entry.numeroPedido)) {
            keys.insert(entry.numeroPedido);
            entries << entry;
        }
    }
    if (routing_lists::ClausulaPedidosSelecionados(m_context.db, *inputs.list) < 1) {
        m_context.ui.error(nothingSelectedMessage);
        m_context.progress.hide();
        return;
    }
    if (entries.isEmpty())
        return;
    const QString remessaCliente = dispatch_queries::remessaCliente();
    ExportResult orders;
    if (roadnet) {
        dispatch_files::writeRemessaCliente(m_context, folder, inputs.company, {remessaCliente, {}}, true);
        orders = dispatch_files::writeRoadnetPedidos(m_context, folder, inputs.company);
    } else {
        dispatch_files::writeRemessaCliente(m_context, folder, inputs.company, {remessaCliente, {}}, false);
        dispatch_files::writeRemessaProduto(m_context, folder, inputs.company, 0);
        orders = dispatch_files::writeRemessaPedido(m_context, folder, inputs.company);
    }
    // Orders whose file was not written stay pending (their writer has said why).
    if (orders.written)
        ledger::gravaPedidos(m_context.db, entries, orders.path, m_refresh);
}

} // namespace routing
