// The whole dispatch, as a user runs it, on the database of 1,000,000 generated orders: the routing CLI
// dispatching about 1,000 and 10,000 pending orders of a PathFind and a Roadnet company, without and
// with the SEFAZ check (against routing-sim), and the same 10,000-order dispatch from the screen,
// offscreen. Each run is measured against PostgreSQL alone producing the same file rows and recording
// them with one set-based ledger statement, in the same run (the medians of three pairs); the statements
// each run sends are counted from the server's log. Every run is undone afterwards, so the database
// stays as generated.
//
// Needs the PG* variables (bench/run sets them) and ROUTING_BENCH_SERVER_LOG, the server's log file.

#include "bench_support.h"
#include "dispatch/core/dispatch_queries.h"
#include "dispatch/widgets/dispatch_actions.h"
#include "net/background_requests.h"
#include "net/http_transport.h"
#include "routing_screen/core/order_queries.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/terminal_ui.h"
#include "support/sim_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

using namespace routing;

namespace {

QTextStream out(stdout);

struct Period {
    QDate from;
    QDate to;
    int orders = 0;
};

struct Measure {
    double ms = 0;
    int asked = 0;
    int statements = 0;
    int requests = 0;
    int dispatched = 0;
    double peakMb = 0;
};

const QDate lastDay(2100, 12, 31);

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString pendingSql(Database& db, int company)
{
    const QString kind =
        routing_lists::companyParameters(db, company).value(QStringLiteral("ROTEIRIZAR_PEDIDOS_FILTRO")).toString();
    return queries::orderList(queries::OrderList::Pending, queries::dateColumnForKind(kind.trimmed()));
}

QVariantMap pendingParams(int company, const QDate& from, const QDate& to)
{
    return {{QStringLiteral("CODIGO_EMPRESA"), company},
            {QStringLiteral("DATA_INICIAL"), from.startOfDay()},
            {QStringLiteral("DATA_FINAL"), to.startOfDay()}};
}

// The last days whose pending orders add up to at least the wanted number.
Period periodHolding(Database& db, int company, int wanted)
{
    const QString kind =
        routing_lists::companyParameters(db, company).value(QStringLiteral("ROTEIRIZAR_PEDIDOS_FILTRO")).toString();
    const QString column = queries::dateColumnForKind(kind.trimmed()).section(QLatin1Char('.'), -1);
    Rows days = db.run(QStringLiteral("SELECT CAST(P.%1 AS date), count(*) FROM VALTO_VEN.PEDIDO P "
                                      "WHERE P.SEQUENCIAL_PEDIDO IN (SELECT SEQUENCIAL_PEDIDO FROM (%2) q) "
                                      "GROUP BY 1 ORDER BY 1 DESC")
                           .arg(column, pendingSql(db, company)),
                       pendingParams(company, QDate(1900, 1, 1), lastDay));
    Period period;
    while (days.next() && period.orders < wanted) {
        period.from = days.value(0).toDate();
        if (!period.to.isValid())
            period.to = period.from;
        period.orders += days.value(1).toInt();
    }
    return period;
}

double explainMs(Database& db, const QString& sql, const QVariantMap& params = {})
{
    const QJsonArray plan =
        QJsonDocument::fromJson(
            db.value(QStringLiteral("EXPLAIN (ANALYZE, FORMAT JSON) ") + sql, params).toString().toUtf8())
            .array();
    return plan.first().toObject().value(QStringLiteral("Execution Time")).toDouble();
}

// PostgreSQL alone: the rows of the layout's files for the period's pending orders, and one set-based
// ledger statement recording them (undone).
double baselineMs(Database& db, int layout, int company, const Period& period)
{
    db.LimpaClausulaIn(1);
    db.run(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) SELECT 1, SEQUENCIAL_PEDIDO FROM (%1) q")
               .arg(pendingSql(db, company)),
           pendingParams(company, period.from, period.to));
    const QVariantMap company_{{QStringLiteral("CODIGO_EMPRESA"), company}};
    double ms = explainMs(db, dispatch_queries::remessaCliente(), company_) +
                explainMs(db, dispatch_queries::remessaPedido(), company_) +
                explainMs(db, dispatch_queries::remessaItensPedido(), company_);
    if (layout == 3)
        ms += explainMs(db, dispatch_queries::remessaProduto(), company_);
    Database::Transaction undo(db);
    // The ledger rows and, with them, when the orders went out ("Enviados" tells those that wait too long).
    ms += explainMs(db,
                    QStringLiteral("WITH E AS (INSERT INTO VALTO_MAT.INTEGRACAO_PEDIDO_ENVIO (SEQUENCIAL_PEDIDO, "
                                   "ENVIADO_EM) SELECT NUMERO, VALTO.SYSDATE() FROM VALTO.CLAUSULA_IN WHERE CHAVE = 1 "
                                   "ON CONFLICT (SEQUENCIAL_PEDIDO) DO UPDATE SET ENVIADO_EM = EXCLUDED.ENVIADO_EM) "
                                   "INSERT INTO VALTO_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, "
                                   "SITUACAO_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO) "
                                   "SELECT NEXTVAL('VALTO_VEN.SQ_PEDIDO_INTEGRACAO'), NUMERO, 'L', 'E', 'arquivo' "
                                   "FROM VALTO.CLAUSULA_IN WHERE CHAVE = 1 ON CONFLICT (SEQUENCIAL_PEDIDO) DO UPDATE "
                                   "SET SITUACAO_INTEGRACAO = 'E', NOME_ARQUIVO = 'arquivo'"));
    return ms;
}

// The pending list's query as the first one of a new session, as the command line meets it: the new
// server process reads every page and catalogue entry it needs for the first time.
double listInNewSessionMs(int company, const Period& period)
{
    const QString name = QStringLiteral("bench-new-session");
    double ms = 0;
    {
        Database fresh;
        fresh.attach(openConnection(QString(), name));
        startHostSession(fresh, company);
        ms = explainMs(fresh, pendingSql(fresh, company), pendingParams(company, period.from, period.to));
        fresh.detach();
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return ms;
}

// Takes note of what a run changes and puts it back afterwards.
class Undo {
public:
    Undo(Database& db, int company, const QString& folder)
        : m_db(db)
        , m_company(company)
        , m_folder(folder)
    {
        m_db.run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS bench_saved (pedido bigint, situacao text)"));
        m_db.run(QStringLiteral("TRUNCATE bench_saved"));
        m_db.run(QStringLiteral("INSERT INTO bench_saved SELECT sequencial_pedido, situacao_sintegra "
                                "FROM valto_ven.pedido WHERE codigo_empresa = :c"),
                 {{QStringLiteral("c"), company}});
        m_occurrence = m_db.value(QStringLiteral("SELECT COALESCE(max(sequencial_ocorrencia_cliente), 0) "
                                                 "FROM valto_fin.ocorrencia_cliente"))
                           .toLongLong();
        m_block = m_db.value(QStringLiteral("SELECT COALESCE(max(id_historico_bloqueio), 0) "
                                            "FROM valto_fin.historico_bloqueio_cliente"))
                      .toLongLong();
    }
    ~Undo()
    {
        m_db.run(QStringLiteral("DELETE FROM valto_ven.pedido_integracao WHERE nome_arquivo LIKE :f"),
                 {{QStringLiteral("f"), QString(m_folder + QStringLiteral("%"))}});
        m_db.run(QStringLiteral("UPDATE valto_ven.pedido p SET situacao_sintegra = s.situacao FROM bench_saved s "
                                "WHERE p.sequencial_pedido = s.pedido "
                                "AND p.situacao_sintegra IS DISTINCT FROM s.situacao"));
        m_db.run(QStringLiteral("DELETE FROM valto_fin.ocorrencia_cliente WHERE sequencial_ocorrencia_cliente > :o"),
                 {{QStringLiteral("o"), m_occurrence}});
        m_db.run(QStringLiteral("DELETE FROM valto_fin.historico_bloqueio_cliente WHERE id_historico_bloqueio > :b"),
                 {{QStringLiteral("b"), m_block}});
        m_db.run(QStringLiteral("DELETE FROM valto.cache_cadastro"));
        // The module's own rows: the send times and the journal of the run (the generated data has none).
        m_db.run(QStringLiteral("TRUNCATE valto_mat.integracao_pedido_envio, valto_mat.integracao_execucao CASCADE"));
        // The rows taken back leave dead versions behind: cleared, so that each run meets the tables
        // as generated and runs compare.
        m_db.run(QStringLiteral("VACUUM ANALYZE valto_ven.pedido_integracao, valto_ven.pedido, "
                                "valto_fin.ocorrencia_cliente, valto_fin.historico_bloqueio_cliente, "
                                "valto.cache_cadastro, valto_mat.integracao_pedido_envio"));
        QDir(m_folder).removeRecursively();
    }

private:
    Database& m_db;
    int m_company;
    QString m_folder;
    qint64 m_occurrence = 0;
    qint64 m_block = 0;
};

qint64 logSize(const QString& path)
{
    return QFileInfo(path).size();
}

int statementsSince(const QString& path, qint64 offset)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return -1;
    // Simple statements, and bound ones (each execution of a prepared or unnamed statement).
    const QByteArray text = log.readAll();
    return int(text.count("LOG:  statement: ") + text.count("LOG:  execute "));
}

Measure runCli(int company, const Period& period, const QString& serverLog)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every statement is logged, to be counted; the values bound to it are not (megabytes of them, which
    // the server would spend the run's time writing).
    env.insert(QStringLiteral("PGOPTIONS"),
               QStringLiteral("-c log_statement=all -c log_parameter_max_length=0 ") +
                   qEnvironmentVariable("ROUTING_BENCH_CLI_PGOPTIONS"));
    cli.setProcessEnvironment(env);
    const qint64 offset = logSize(serverLog);
    QTemporaryFile peak;
    peak.open();
    QElapsedTimer timer;
    timer.start();
    // GNU time reports the run's peak resident memory.
    cli.start(QStringLiteral("/usr/bin/time"),
              {"-o",
               peak.fileName(),
               "-f",
               "%M",
               QCoreApplication::applicationDirPath() + QStringLiteral("/routing"),
               "--company",
               QString::number(company),
               "--yes",
               "dispatch",
               "--from",
               dateText(period.from),
               "--to",
               dateText(period.to),
               "--all"});
    if (!cli.waitForFinished(30 * 60 * 1000))
        throw std::runtime_error("the CLI did not finish");
    Measure measure;
    measure.ms = timer.nsecsElapsed() / 1e6;
    measure.peakMb = QString::fromLatin1(peak.readAll()).trimmed().toDouble() / 1024;
    const QString output = QString::fromUtf8(cli.readAllStandardOutput());
    const QRegularExpressionMatch summary =
        QRegularExpression(QStringLiteral("dispatched: (\\d+) of (\\d+) orders")).match(output);
    measure.dispatched = summary.captured(1).toInt();
    measure.asked = summary.captured(2).toInt();
    if (cli.exitCode() != 0)
        out << "    (the CLI ended with " << cli.exitCode() << ": " << output.right(400) << ")\n";
    QThread::msleep(200); // the server writes its log lines asynchronously
    measure.statements = statementsSince(serverLog, offset);
    return measure;
}

// The manager's registration query of every company of the benchmark at routing-sim.
void pointManagerAt(Database& db, const QList<int>& companies, int port)
{
    for (int company : companies)
        db.run(QStringLiteral("INSERT INTO valto_nfe.parametros (codigo_empresa, edoc_host, edoc_porta, edoc_grupo, "
                              "edoc_usuario, edoc_senha) VALUES (:c, '127.0.0.1', :p, 'BENCH', 'bench', 'bench') "
                              "ON CONFLICT (codigo_empresa) DO UPDATE SET edoc_porta = :p"),
               {{QStringLiteral("c"), company}, {QStringLiteral("p"), port}});
}

void setCheck(Database& db, bool on)
{
    db.run(QStringLiteral("UPDATE valto_ven.categoria_pedido SET consulta_sit_cliente_sefaz = :v"),
           {{QStringLiteral("v"), on ? 1 : 0}});
}

// The time of one registration query to routing-sim, HTTP alone, sent as the check sends them (a few
// under way at once, on a thread of their own).
double httpMsPerRequest(const test::SimRunner& sim, int inFlight = 4)
{
    HttpTransport transport;
    HttpRequest request;
    QUrl url = sim.url(QStringLiteral("/ManagerAPIWeb/nfe/conscad"));
    url.setQuery(QStringLiteral("grupo=BENCH&cnpj=1&CNPJConsCad=11222333000181&UF=SP"));
    request.url = url;
    request.headers = {{"encode", "true"}, {"cnpj", "1"}, {"grupo", "BENCH"}};
    request.user = QStringLiteral("bench");
    request.password = QStringLiteral("bench");
    const QList<HttpRequest> requests(1000, request);
    QElapsedTimer timer;
    timer.start();
    BackgroundRequests background(requests, inFlight, transport);
    for (int i = 0; i < requests.size(); ++i) {
        const HttpResponse response = background.take(i);
        if (!response.ok())
            throw std::runtime_error("routing-sim did not answer the registration query: " +
                                     response.error.toStdString());
    }
    return timer.nsecsElapsed() / 1e6 / requests.size();
}

// The longest time the event loop went without running, while the watched work goes on.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double gap = m_since.nsecsElapsed() / 1e6;
            m_longest = std::max(m_longest, gap);
            m_over100 += gap > 100 ? 1 : 0;
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    double longestMs()
    {
        m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
        return m_longest;
    }

    int over100() const { return m_over100; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
    int m_over100 = 0;
};

// The terminal's answers, with the window messages running as they do under the real dialogs.
class ScreenUi : public TerminalUi {
public:
    ScreenUi()
        : TerminalUi(true)
    {}
    void processEvents() override { QCoreApplication::processEvents(); }
};

void screenDispatch(Database& db, int company, const Period& period, const QString& folder)
{
    db.run(
        QStringLiteral("UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = :f WHERE codigo_empresa = :c"),
        {{QStringLiteral("f"), folder}, {QStringLiteral("c"), company}});
    ScreenUi ui;
    DispatchActions actions;
    TF_IntegracaoPedidosRoteirizacao screen(db, ui);
    screen.setActions(&actions);
    screen.show();
    screen.selectCompany(company);
    screen.setPeriod(period.from, period.to);
    screen.pgPedidos()->setCurrentIndex(TF_IntegracaoPedidosRoteirizacao::Pendentes);
    screen.B_LocalizarClick();
    const int listed = screen.Q_Pedidos().rowCount();
    screen.MarcaPendentes(1);
    const Undo undo(db, company, folder);
    db.run(QStringLiteral("SET log_min_duration_statement = 50")); // the server's log names the long statements
    QElapsedTimer timer;
    timer.start();
    StallWatch watch;
    screen.findChild<QToolButton*>(QStringLiteral("B_Gerar"))->click();
    const double ms = timer.nsecsElapsed() / 1e6;
    db.run(QStringLiteral("RESET log_min_duration_statement"));
    const int sent = db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido_integracao "
                                             "WHERE nome_arquivo LIKE :f"),
                              {{QStringLiteral("f"), QString(folder + QStringLiteral("%"))}})
                         .toInt();
    out << QStringLiteral("  screen, layout 3, %1 orders listed, %2 sent: %3 ms, longest event-loop stall %4 ms, "
                          "%5 stalls over 100 ms\n")
               .arg(listed)
               .arg(sent)
               .arg(ms, 0, 'f', 0)
               .arg(watch.longestMs(), 0, 'f', 0)
               .arg(watch.over100());
}

// This kind of machine's timings move by a quarter between runs: each run is made this many times, each
// beside a baseline measured just before it, and the medians (of the times and of the paired ratios) are
// shown.
constexpr int rounds = 3;
using Series = QList<double>;

// ROUTING_BENCH_CASES ("3:1000,5:10000,3:0"; 0 is the screen's run) picks the runs to make; all without it.
bool wantedCase(int layout, int orders)
{
    const QString cases = qEnvironmentVariable("ROUTING_BENCH_CASES");
    return cases.isEmpty() || cases.split(QLatin1Char(',')).contains(QStringLiteral("%1:%2").arg(layout).arg(orders));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString serverLog = qEnvironmentVariable("ROUTING_BENCH_SERVER_LOG");
    try {
        Database db;
        db.attach(openConnection(QString(), QStringLiteral("bench")));
        const nlohmann::ordered_json scenario = {
            {"manager", {{"user", "bench"}, {"password", "bench"}, {"grupo", "BENCH"}}},
            {"conscadDefault",
             {{"cStat", "111"},
              {"xMotivo", "Consulta cadastro com uma ocorrencia"},
              {"registrations", {{{"IE", "ISENTO"}, {"cSit", "1"}, {"xNome", "CONTRIBUINTE HABILITADO"}}}}}}};
        test::SimRunner sim(scenario);
        if (!sim.isRunning())
            throw std::runtime_error(sim.errorString().toStdString());
        // Two generated companies with tens of thousands of pending orders, one dispatching as PathFind
        // for the time of the benchmark.
        const QList<std::pair<int, int>> layouts{{3, 110}, {5, 105}};
        pointManagerAt(db, {110, 105}, sim.port());
        const double httpMs = httpMsPerRequest(sim);
        out << QStringLiteral("HTTP to routing-sim alone: %1 ms per registration query").arg(httpMs, 0, 'f', 3);
        for (int inFlight : {1, 2, 8})
            out << QStringLiteral(" (%1 under way at once: %2 ms)")
                       .arg(inFlight)
                       .arg(httpMsPerRequest(sim, inFlight), 0, 'f', 3);
        out << Qt::endl;

        const QString saved = db.value(QStringLiteral("SELECT CAST(json_agg(p) AS text) FROM valto_ven.parametros p "
                                                      "WHERE codigo_empresa IN (110, 105)"))
                                  .toString();
        for (const auto& [layout, company] : layouts)
            db.run(QStringLiteral(
                       "UPDATE valto_ven.parametros SET layout_exportacao_dados = :l WHERE codigo_empresa = :c"),
                   {{QStringLiteral("l"), layout}, {QStringLiteral("c"), company}});
        QTemporaryDir dir;
        for (const auto& [layout, company] : layouts) {
            for (int wanted : {1000, 10000}) {
                if (!wantedCase(layout, wanted))
                    continue;
                const Period period = periodHolding(db, company, wanted);
                for (bool check : {false, true}) {
                    const QString folder = dir.filePath(
                        QStringLiteral("l%1_%2_%3").arg(layout).arg(wanted).arg(check ? "sefaz" : "plain"));
                    db.run(QStringLiteral("UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = :f "
                                          "WHERE codigo_empresa = :c"),
                           {{QStringLiteral("f"), folder}, {QStringLiteral("c"), company}});
                    setCheck(db, check);
                    // Each run beside its own baseline, measured just before it: the ratios are paired.
                    QList<Measure> measures;
                    Series baseline, list, listNew, http, ratio, ratioWithList, ratioWithNewList, ratioApart,
                        ratioApartWithList;
                    for (int round = 0; round < rounds; ++round) {
                        const double base = baselineMs(db, layout, company, period);
                        const double listed =
                            explainMs(db, pendingSql(db, company), pendingParams(company, period.from, period.to));
                        const double listedNew = listInNewSessionMs(company, period);
                        // HTTP's own time is measured beside each run too: it drifts with the machine.
                        const double roundHttpMs = check ? httpMsPerRequest(sim) : 0;
                        const Undo undo(db, company, folder);
                        const int requestsBefore = int(sim.requests().size());
                        Measure m = runCli(company, period, serverLog);
                        m.requests = int(sim.requests().size()) - requestsBefore;
                        const double apart = m.ms - m.requests * roundHttpMs;
                        measures << m;
                        baseline << base;
                        list << listed;
                        listNew << listedNew;
                        http << m.requests * roundHttpMs;
                        ratio << m.ms / base;
                        ratioWithList << m.ms / (base + listed);
                        ratioWithNewList << m.ms / (base + listedNew);
                        ratioApart << apart / base;
                        ratioApartWithList << apart / (base + listed);
                    }
                    std::sort(measures.begin(), measures.end(), [](const Measure& a, const Measure& b) {
                        return a.ms < b.ms;
                    });
                    const Measure m = measures[rounds / 2];
                    out << QStringLiteral("  CLI, layout %1, %2 orders%3: %4 ms (%5 ms/order), %6 statements "
                                          "(%7/order), PostgreSQL alone %8 ms, ratio %9")
                               .arg(layout)
                               .arg(m.asked)
                               .arg(check ? QStringLiteral(" with the SEFAZ check") : QString())
                               .arg(m.ms, 0, 'f', 0)
                               .arg(m.ms / m.asked, 0, 'f', 3)
                               .arg(m.statements)
                               .arg(double(m.statements) / m.asked, 0, 'f', 3)
                               .arg(bench::median(baseline), 0, 'f', 0)
                               .arg(bench::median(ratio), 0, 'f', 2)
                        << QStringLiteral(" (with the pending list's own query, %1 ms: ratio %2)")
                               .arg(bench::median(list), 0, 'f', 0)
                               .arg(bench::median(ratioWithList), 0, 'f', 2)
                        << QStringLiteral(" (that query as a new session's first, %1 ms: ratio %2)")
                               .arg(bench::median(listNew), 0, 'f', 0)
                               .arg(bench::median(ratioWithNewList), 0, 'f', 2);
                    if (check)
                        out << QStringLiteral(", %1 queries to routing-sim (about %2 ms of HTTP), ratio without "
                                              "them %3 (with the list's query: %4)")
                                   .arg(m.requests)
                                   .arg(bench::median(http), 0, 'f', 0)
                                   .arg(bench::median(ratioApart), 0, 'f', 2)
                                   .arg(bench::median(ratioApartWithList), 0, 'f', 2);
                    out << QStringLiteral(", peak memory %1 MB").arg(m.peakMb, 0, 'f', 0);
                    out << (m.dispatched == m.asked ? QString() : QStringLiteral(" (%1 dispatched)").arg(m.dispatched))
                        << Qt::endl;
                }
            }
        }
        setCheck(db, false);
        if (wantedCase(3, 0))
            screenDispatch(db, 110, periodHolding(db, 110, 10000), dir.filePath(QStringLiteral("screen")));
        db.run(QStringLiteral(
            "UPDATE valto_ven.categoria_pedido SET consulta_sit_cliente_sefaz = "
            "CASE codigo_categoria_pedido WHEN 902 THEN 1 WHEN 904 THEN 1 WHEN 903 THEN NULL ELSE 0 END"));
        db.run(QStringLiteral("DELETE FROM valto_nfe.parametros WHERE edoc_grupo = 'BENCH'"));
        db.run(QStringLiteral("UPDATE valto_ven.parametros p SET layout_exportacao_dados = s.layout_exportacao_dados, "
                              "caminho_gravacao_arquivo_exp = s.caminho_gravacao_arquivo_exp "
                              "FROM json_populate_recordset(NULL::valto_ven.parametros, CAST(:s AS json)) s "
                              "WHERE p.codigo_empresa = s.codigo_empresa"),
               {{QStringLiteral("s"), saved}});
    } catch (const std::exception& e) {
        out << "bench failed: " << e.what() << Qt::endl;
        return 1;
    }
    return 0;
}
