#include "dispatch/core/dispatch_files.h"

#include "dispatch/core/dispatch_queries.h"
#include "dispatch/core/run_files.h"
#include "dispatch/core/text_output.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/formatting.h"
#include "shell/core/progress.h"
#include "shell/core/staged_file.h"
#include "shell/core/text.h"
#include "shell/core/ui.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace routing::dispatch_files {

const QString ordersFilesGenerated = QStringLiteral("Arquivos gerados com sucesso!");

const QString exportFolderMessage = QStringLiteral(
    "OPERAÇÃO NÃO PERMITIDA! É necessário configurar o \"Caminho Arquivo Exportação\" nos Parâmetros Venda aba "
    "\"Roteirização\". Por favor verifique.");

namespace {

const QString generated = QStringLiteral("Arquivo gerado com sucesso!");

// A file written completely hides the progress panel and says so.
ExportResult endFile(DispatchContext& context, const ExportResult& result, const QString& message)
{
    if (result.written) {
        context.progress.hide();
        context.ui.information(message);
    }
    return result;
}

// The current row of a query, its fields found by name once per query rather than once per row.
class Row {
public:
    explicit Row(const Rows& query)
        : m_query(query)
    {
        for (int i = 0; i < query.columnCount(); ++i)
            m_index.insert(query.columnName(i).toUpper().toLatin1(), i);
    }
    QVariant value(const char* field) const
    {
        return m_query.value(m_index.value(QByteArray::fromRawData(field, qstrlen(field)), -1));
    }

private:
    const Rows& m_query;
    QHash<QByteArray, int> m_index;
};

QString text(const Row& row, const char* field)
{
    return row.value(field).toString();
}

// Decimals of the query's text with "," in place of ".".
QString commaDecimals(const Row& row, const char* field)
{
    return text(row, field).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString ccoWeight(const Row& row)
{
    return formatDecimal(text(row, "PESO_CCO"), 3, true);
}

QString clientLine(const Row& row, bool roadnet)
{
    const auto client = [&row](const char* field, int width) {
        return fieldA(normalizeClientText(text(row, field)), width);
    };
    QString latitude = text(row, "LATITUDE");
    QString longitude = text(row, "LONGITUDE");
    if (roadnet) {
        latitude = SubstituiTexto(latitude, QStringLiteral("."), QStringLiteral(","));
        longitude = SubstituiTexto(longitude, QStringLiteral("."), QStringLiteral(","));
    }
    return QStringLiteral("10") + client("CODIGO_CLIENTE", 15) + client("RAZAO_SOCIAL", 30) + client("ENDERECO", 50) +
           client("MUNICIPIO", 30) + client("BAIRRO", 30) + client("ESTADO", 20) + fieldA(text(row, "CEP"), 10) +
           fieldA(text(row, "CANAL"), 5) + fieldA(text(row, "SITUACAO"), 1) + fieldA(latitude, 10) + QLatin1Char(' ') +
           fieldA(longitude, 10) + QLatin1Char(' ') + fieldA(text(row, "HORA_INICIAL"), 4) +
           fieldA(text(row, "HORA_FINAL"), 4) + fieldA(text(row, "CNPJ"), 14);
}

QString productLine(const Row& row)
{
    return fieldA(text(row, "CODIGO_PRODUTO"), 15) + fieldA(text(row, "SEQUENCIAL_LINHA"), 10) +
           fieldA(text(row, "DESCRICAO"), 60) + fieldA({}, 2) + fieldN(text(row, "QUANTIDADE_CAIXA"), 5) +
           fieldN(text(row, "PESO_BRUTO"), 15) + fieldN(text(row, "PESO_LIQUIDO"), 15) + fieldN({}, 15) +
           fieldN({}, 15) + fieldA(text(row, "SITUACAO"), 1);
}

QString orderHeader(const Row& row)
{
    return fieldA({}, 15) + fieldA({}, 1) + fieldA({}, 3) + fieldA(text(row, "CODIGO_CLIENTE"), 15) +
           fieldA(text(row, "TIPO_ENTREGA"), 1) + fieldN(text(row, "ANO"), 4) + fieldN(text(row, "MES"), 2) +
           fieldN(text(row, "DIA"), 2) + fieldN(text(row, "SEQUENCIAL_PEDIDO"), 15) + fieldA({}, 3) +
           fieldN(text(row, "CODIGO_REPRESENTANTE"), 8) + fieldA(text(row, "NOME_REPRESENTANTE"), 40) +
           fieldN(text(row, "VALOR_TOTAL"), 9);
}

QString itemBlock(const Row& row)
{
    return fieldA(text(row, "CODIGO_PRODUTO"), 15) + fieldN(text(row, "PESO_BRUTO"), 15) +
           fieldN(text(row, "VOLUME"), 15) + fieldN({}, 16) + fieldN(text(row, "QUANTIDADE_CAIXA"), 7);
}

QString vehicleLine(const Row& row)
{
    return fieldA(text(row, "NUMERO_PLACA"), 20) + fieldN(text(row, "CODIGO"), 15) + fieldN(text(row, "SITUACAO"), 3) +
           fieldN(text(row, "CAPACIDADE_CARGA"), 9) + fieldN({}, 4) + fieldN({}, 3) + fieldN({}, 7) +
           fieldN(text(row, "CAPACIDADE_M3"), 10);
}

QString roadnetOrderLine(const Row& row)
{
    return text(row, "SEQUENCIAL_PEDIDO") + QLatin1Char(';') + text(row, "CODIGO_CLIENTE") + QLatin1Char(';') +
           text(row, "CODIGO_REPRESENTANTE") + QLatin1Char(';') + text(row, "NOME_REPRESENTANTE") + QLatin1Char(';') +
           commaDecimals(row, "TOTAL_PESO") + QLatin1Char(';') + ccoWeight(row) + QLatin1Char(';') +
           commaDecimals(row, "TOTAL_QTDE");
}

// The item's line up to its running number.
QString roadnetItemLine(const Row& row)
{
    return text(row, "SEQUENCIAL_PEDIDO") + QLatin1Char(';') + text(row, "CODIGO_PRODUTO") + QLatin1Char(';') +
           commaDecimals(row, "PESO_BRUTO") + QLatin1Char(';') + ccoWeight(row) + QLatin1Char(';') +
           commaDecimals(row, "QUANTIDADE_CAIXA") + QLatin1Char(';');
}

Rows openQuery(Database& db, const BoundQuery& query)
{
    return db.run(query.sql, query.params);
}

BoundQuery forCompany(const QString& sql, int company)
{
    return {sql, {{QStringLiteral("CODIGO_EMPRESA"), company}}};
}

BoundQuery itemsQuery(int company)
{
    return forCompany(dispatch_queries::remessaItensPedido(), company);
}

// Every item of the marked orders in one ordered read.
Rows readItems(Database& db, int company)
{
    return openQuery(db, itemsQuery(company));
}

// The items made into their text and grouped by order; the window keeps painting meanwhile (the bar
// stays where it is).
QHash<qint64, QStringList>
itemsByOrder(Rows& items, ThrottledProgress& step, const std::function<QString(const Row&)>& text)
{
    const Row item(items);
    QHash<qint64, QStringList> grouped;
    while (items.next()) {
        step.step(0);
        grouped[items.value(0).toLongLong()] << text(item);
    }
    return grouped;
}

// Tells the caller, once every row of an orders file is read, which orders the file will hold.
void tellOrdersRead(const OrdersRead& ordersRead, const QList<std::pair<qint64, QString>>& orders, const QString& path)
{
    if (!ordersRead)
        return;
    QSet<qint64> numbers;
    numbers.reserve(orders.size());
    for (const auto& order : orders)
        numbers.insert(order.first);
    ordersRead(numbers, path);
}

// Each order of the query with its text, in the query's order.
QList<std::pair<qint64, QString>>
orderTexts(Rows& orders, ThrottledProgress& step, const std::function<QString(const Row&)>& text)
{
    QList<std::pair<qint64, QString>> texts;
    texts.reserve(orders.size());
    const Row order(orders);
    while (orders.next()) {
        step.step(0);
        texts.emplace_back(orders.value(0).toLongLong(), text(order));
    }
    return texts;
}

QString errorMessage(const QString& what, const std::exception& e)
{
    return QStringLiteral("Não foi possível gerar o arquivo de remessa para ") + what +
           QStringLiteral("! \rOcorreu o seguinte erro: ") + errorText(e);
}

void makeFolder(const QString& folder)
{
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), failure);
    if (failure)
        throw Error(QStringLiteral("Não foi possível criar a pasta %1: %2")
                        .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(failure.message().c_str())));
}

void startProgress(ProgressDisplay& progress, int rows, const QString& path, const char* verb)
{
    progress.setLabel(QStringLiteral("..."));
    progress.setMaximum(rows);
    progress.setLabel(QLatin1String(verb) + path + QStringLiteral("..."));
}

// A planner's text file being written: complete under its final name or absent.
class TextTarget {
public:
    TextTarget(DispatchContext& context, const FileName& name)
        : m_name(name)
        , m_files(context.files)
        , m_out([this](const QByteArray& bytes) { m_file->write(bytes); })
    {
        if (m_files) {
            m_file = &m_files->stage([name](int counter) { return name.path(counter); });
            m_intended = m_files->nameOf(*m_file);
        } else {
            m_intended = firstFreeName(name);
            m_own = std::make_unique<StagedFile>(m_intended);
            m_file = m_own.get();
        }
    }
    ~TextTarget()
    {
        // A file its writer did not finish goes out with no run.
        if (m_files && !m_complete)
            m_files->withdraw(*m_file);
    }
    TextTarget(const TextTarget&) = delete;
    TextTarget& operator=(const TextTarget&) = delete;
    // The name the file is meant to get (without the run's files, another run may still take it first).
    const QString& intended() const { return m_intended; }
    DispatchTextWriter& out() { return m_out; }
    // Writes what is left and gives the file the first free name of its kind, or (with the run's files)
    // leaves it complete for the run to name; returns its name.
    QString publish()
    {
        m_out.flush();
        if (!m_own) {
            m_file->complete();
            m_complete = true;
            return m_intended;
        }
        return m_own->publishNew([this](int counter) { return m_name.path(counter); });
    }

private:
    FileName m_name;
    RunFiles* m_files;
    QString m_intended;
    std::unique_ptr<StagedFile> m_own;
    StagedFile* m_file = nullptr;
    bool m_complete = false;
    DispatchTextWriter m_out;
};

// Writes a file's rows; told the name the file is meant to get.
using FileWriter = std::function<void(Rows&, DispatchTextWriter&, ThrottledProgress&, const QString& path)>;

// The steps every database-driven file shares: open the rows, make the folder, choose the name,
// write under a hidden name and publish it when complete. A failure shows the writer's message.
ExportResult writeFromDatabase(DispatchContext& context,
                               const QString& folder,
                               const QString& base,
                               const QString& what,
                               const BoundQuery& source,
                               const FileWriter& write,
                               const BoundQuery& next = {})
{
    ExportResult result;
    try {
        Rows rows = openQuery(context.db, source);
        makeFolder(folder);
        TextTarget file(context, dailyName(folder, base, context.db.DataHoraServidor().date()));
        if (!next.sql.isEmpty())
            context.db.sendAhead(next.sql, next.params);
        result.path = file.intended();
        startProgress(context.progress, rows.size(), result.path, "Gerando arquivo ");
        context.progress.repaint(); // between two long statements, the window gets its turn
        ThrottledProgress step(context.progress);
        write(rows, file.out(), step, result.path);
        result.path = file.publish();
        result.written = true;
    } catch (const std::exception& e) {
        context.ui.error(errorMessage(what, e));
    }
    return result;
}

void writeEachRow(Rows& rows,
                  DispatchTextWriter& out,
                  ThrottledProgress& step,
                  const std::function<QString(const Row&)>& line)
{
    const Row row(rows);
    for (int written = 0; rows.next(); ++written) {
        step.step(written);
        out.writeLine(line(row));
    }
}

ExportResult writeLayout1File(DispatchContext& context,
                              const QString& folder,
                              const QString& prefix,
                              const QString& what,
                              const QStringList& lines)
{
    if (!checkExportFolder(context.ui, folder))
        return {};
    const FileName name{QDir(folder).filePath(prefix + timeStamp(context.db.DataHoraServidor())),
                        QStringLiteral(".txt")};
    ExportResult result;
    try {
        TextTarget file(context, name);
        result.path = QFileInfo(file.intended()).fileName();
        context.progress.setLabel(QStringLiteral("..."));
        context.progress.setMaximum(int(lines.size()));
        context.progress.setLabel(QStringLiteral("Gerando Arquivo ") + result.path + QStringLiteral("..."));
        ThrottledProgress step(context.progress);
        for (int i = 0; i < lines.size(); ++i) {
            step.step(i);
            file.out().writeLine(lines[i]);
        }
        result.path = QFileInfo(file.publish()).fileName();
        result.written = true;
    } catch (const std::exception& e) {
        context.ui.error(errorMessage(what, e));
    }
    return result;
}

} // namespace

QString exportFolder(const QVariantMap& parameters)
{
    return parameters.value(QStringLiteral("CAMINHO_GRAVACAO_ARQUIVO_EXP")).toString().trimmed();
}

bool checkExportFolder(Ui& ui, const QString& folder)
{
    if (!folder.isEmpty())
        return true;
    ui.error(exportFolderMessage);
    return false;
}

QString FileName::path(int counter) const
{
    return numberedName(stem, extension, counter);
}

FileName dailyName(const QString& folder, const QString& base, const QDate& serverDate)
{
    return {QDir(folder).filePath(base + QLatin1Char('-') + formatDate(serverDate).replace('/', '-')),
            QStringLiteral(".txt")};
}

QString firstFreeName(const FileName& name)
{
    QString path = name.path(0);
    for (int counter = 1; QFileInfo::exists(path); ++counter)
        path = name.path(counter);
    return path;
}

QString timeStamp(const QDateTime& server)
{
    QString stamp = formatDate(server.date());
    if (server.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + server.time().toString(QStringLiteral("hh:mm:ss"));
    return SubstituiTexto(SubstituiTexto(SubstituiTexto(stamp, QStringLiteral("/"), {}), QStringLiteral(":"), {}),
                          QStringLiteral(" "),
                          QStringLiteral("_"));
}

QString timeStampName(const QString& prefix, const QDateTime& server, const QString& extension)
{
    return prefix + timeStamp(server) + extension;
}

ExportResult writeRemessaCliente(DispatchContext& context,
                                 const QString& folder,
                                 int company,
                                 BoundQuery clients,
                                 bool roadnet,
                                 const BoundQuery& next)
{
    clients.params.insert(QStringLiteral("CODIGO_EMPRESA"), company);
    ExportResult result = writeFromDatabase(
        context,
        folder,
        QStringLiteral("REMESSA_CLIENTE"),
        QStringLiteral("clientes"),
        clients,
        [roadnet](Rows& rows, DispatchTextWriter& out, ThrottledProgress& step, const QString&) {
            writeEachRow(rows, out, step, [roadnet](const Row& row) { return clientLine(row, roadnet); });
        },
        next);
    if (result.written && roadnet)
        context.ui.information(generated);
    return result;
}

BoundQuery remessaProdutoQuery(int company)
{
    return forCompany(dispatch_queries::remessaProduto(), company);
}

BoundQuery remessaPedidoQuery(int company)
{
    return forCompany(dispatch_queries::remessaPedido(), company);
}

ExportResult
writeRemessaProduto(DispatchContext& context, const QString& folder, int company, int variant, const BoundQuery& next)
{
    const BoundQuery products =
        variant == 0 ? remessaProdutoQuery(company) : BoundQuery{dispatch_queries::cargaInicialProduto(), {}};
    ExportResult result = writeFromDatabase(
        context,
        folder,
        QStringLiteral("REMESSA_PRODUTO"),
        QStringLiteral("produtos"),
        products,
        [](Rows& rows, DispatchTextWriter& out, ThrottledProgress& step, const QString&) {
            writeEachRow(rows, out, step, productLine);
        },
        next);
    if (result.written) {
        context.progress.hide();
        if (variant == 1)
            context.ui.information(generated);
    }
    return result;
}

ExportResult
writeRemessaPedido(DispatchContext& context, const QString& folder, int company, const OrdersRead& ordersRead)
{
    QSet<qint64> written;
    ExportResult result = writeFromDatabase(
        context,
        folder,
        QStringLiteral("REMESSA_PEDIDO"),
        QStringLiteral("pedidos"),
        remessaPedidoQuery(company),
        [&](Rows& orders, DispatchTextWriter& out, ThrottledProgress& step, const QString& path) {
            // The headers are made while the server reads the items, sent ahead.
            const QList<std::pair<qint64, QString>> headers = orderTexts(orders, step, orderHeader);
            Rows items = readItems(context.db, company);
            tellOrdersRead(ordersRead, headers, path);
            const QHash<qint64, QStringList> blocks = itemsByOrder(items, step, itemBlock);
            for (int lines = 0; lines < headers.size(); ++lines) {
                step.step(lines);
                const auto& [number, header] = headers[lines];
                out.write(header);
                for (const QString& block : blocks.value(number))
                    out.write(block);
                out.endLine();
                written.insert(number);
            }
        },
        itemsQuery(company));
    if (result.written)
        result.orders = written;
    return result;
}

ExportResult writeRemessaVeiculo(DispatchContext& context, const QString& folder)
{
    ExportResult result =
        writeFromDatabase(context,
                          folder,
                          QStringLiteral("REMESSA_VEICULO"),
                          QStringLiteral("veículos"),
                          {dispatch_queries::remessaVeiculo(), {}},
                          [](Rows& rows, DispatchTextWriter& out, ThrottledProgress& step, const QString&) {
                              writeEachRow(rows, out, step, vehicleLine);
                          });
    return endFile(context, result, generated);
}

ExportResult
writeRoadnetPedidos(DispatchContext& context, const QString& folder, int company, const OrdersRead& ordersRead)
{
    ExportResult result;
    try {
        Rows orders = openQuery(context.db, remessaPedidoQuery(company));
        makeFolder(folder);
        const QDate today = context.db.DataHoraServidor().date();
        context.db.sendAhead(itemsQuery(company).sql, itemsQuery(company).params);
        // The items' file is staged first, so that it gets its name first: the planner looks for the orders,
        // and they come only once their items are there.
        TextTarget itemFile(context, dailyName(folder, QStringLiteral("Produto"), today));
        TextTarget orderFile(context, dailyName(folder, QStringLiteral("Pedido"), today));
        result.path = orderFile.intended();
        startProgress(context.progress, orders.size(), result.path, "Gerando arquivo ");
        context.progress.repaint();
        ThrottledProgress step(context.progress);
        // The order lines are made while the server reads the items, sent ahead; each item line ends with
        // its running number, given as it is written.
        const QList<std::pair<qint64, QString>> lines = orderTexts(orders, step, roadnetOrderLine);
        Rows itemRows = readItems(context.db, company);
        tellOrdersRead(ordersRead, lines, result.path);
        const QHash<qint64, QStringList> items = itemsByOrder(itemRows, step, roadnetItemLine);
        int runningNumber = 1;
        for (int written = 0; written < lines.size(); ++written) {
            step.step(written);
            const auto& [number, line] = lines[written];
            orderFile.out().writeLine(line);
            for (const QString& item : items.value(number))
                itemFile.out().writeLine(item + QString::number(runningNumber++));
            result.orders.insert(number);
        }
        // The items first: the planner looks for the orders, and they come only once their items are there.
        result.companions << itemFile.publish();
        try {
            result.path = orderFile.publish();
        } catch (...) {
            if (!context.files)
                QFile::remove(result.companions.first()); // the pair goes out whole or not at all
            result.companions.clear();
            throw;
        }
        result.written = true;
    } catch (const std::exception& e) {
        result.orders.clear();
        context.ui.error(errorMessage(QStringLiteral("pedidos"), e));
    }
    return result;
}

ExportResult writeRoadnetProdutos(DispatchContext& context, const QString& folder)
{
    ExportResult result = writeFromDatabase(
        context,
        folder,
        QStringLiteral("REMESSA_PRODUTO"),
        QStringLiteral("produtos"),
        {dispatch_queries::cargaInicialProduto(), {}},
        [](Rows& rows, DispatchTextWriter& out, ThrottledProgress& step, const QString&) {
            writeEachRow(rows, out, step, [](const Row& row) -> QString {
                return text(row, "CODIGO_PRODUTO") + QLatin1Char(';') + text(row, "DESCRICAO") + QLatin1Char(';');
            });
        });
    return endFile(context, result, generated);
}

ExportResult
writeLayout1Orders(DispatchContext& context, const QString& folder, const QList<TPedidoRoteirizador>& orders)
{
    QStringList lines;
    for (const TPedidoRoteirizador& order : orders)
        lines << order.FIdCliente + order.FNumeroPedido + order.FPedidoInativo + order.FPeso + order.FVolume;
    return writeLayout1File(context, folder, QStringLiteral("PED"), QStringLiteral("pedidos"), lines);
}

ExportResult
writeLayout1Clients(DispatchContext& context, const QString& folder, const QList<TClienteRoteirizador>& clients)
{
    QStringList lines;
    for (const TClienteRoteirizador& client : clients)
        lines << client.FId + client.FNome + client.FEndereco + client.FCidade + client.FEstado + client.FCep +
                     client.FTelefone + client.FFax;
    return writeLayout1File(context, folder, QStringLiteral("CLI"), QStringLiteral("clientes"), lines);
}

} // namespace routing::dispatch_files
