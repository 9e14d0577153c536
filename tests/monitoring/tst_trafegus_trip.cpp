// The trip mode with Trafegus against routing-sim: the send with and without a delivery assistant and with a
// known and an unknown vehicle (the trip document compared with the one expected), every allowed and refused
// step of the trip's status (0 not sent, 1 scheduled, 2 effective, 3 cancelled), refusals and failed calls,
// and the trips that are not sent at all.

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring_support.h"
#include "support/scoped_settings.h"

#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using namespace routing::test;
using Json = nlohmann::ordered_json;

namespace {

// Drives the trip actions through the operation runner and checks what they leave in the pane, the
// database and the simulator's request list. A test row builds its own Fixture, which prepares the
// simulator's scenario, the settings, the resource addresses and a session on trip 960. The test
// then adjusts rows by SQL, runs an action by name and compares the pane lines, the trip's status
// and the log or the posted document. The SQL changes must come before the run they are meant to
// affect. The session's clock is held at this instant, so the planned times in the expected
// document can be literals.
const QDateTime fixedNow(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

// Builds the simulator's scenario with the login and application code in place, so a row states
// just what differs from an empty Trafegus.
Json trafegusScenario(const Json& extra)
{
    Json trafegus{{"usuario", "tf.user"}, {"senha", "tf#senha"}, {"appCode", "415"}};
    // The update is shallow: a key in extra replaces the whole value under that key, and keys it
    // lacks keep the defaults above.
    trafegus.update(extra);
    return Json{{"trafegus", trafegus}};
}

// A ready session on trip 960 with short helpers over the database, the pane and the simulator.
// The settings are a member so that they last as long as the session that runs under them.
struct Fixture : SessionFixture {
    ScopedSettings app;

    // The default code matches the appCode in the scenario. A row that passes another one changes
    // the client's setting alone, while the simulator keeps 415.
    explicit Fixture(const Json& extra = Json::object(), const QString& appCode = QStringLiteral("415"))
        : SessionFixture(trafegusScenario(extra), {QStringLiteral("trafegus.sql")})
        , app({{QStringLiteral("trafegus/app_code"), appCode}})
    {
        // Points the resources of integration 3 at this run's simulator, whose address is known
        // only at run time. The path is appended to the bound base, so "veiculo/" becomes base +
        // "/trafegus/api/veiculo/", ready for a searched value. The ":id_viagem" stands inside a
        // quoted SQL literal and is stored as text; it is not a parameter of this statement.
        db.run(QStringLiteral("INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, "
                              "stored_procedure) SELECT 3, r.nome, :base || r.caminho FROM (VALUES "
                              "('Authenticate', ''), ('BuscarVeiculo', 'veiculo/'), ('EnviarVeiculo', 'veiculo'), "
                              "('BuscarMotorista', 'motorista/'), ('EnviarMotorista', 'motorista'), "
                              "('BuscarAjudante', 'ajudante/'), ('EnviarAjudante', 'ajudante'), "
                              "('BuscarTransportador', 'transportador/'), ('EnviarTransportador', 'transportador'), "
                              "('InserirViagem', 'viagem'), ('AtualizarViagem', 'viagem/:id_viagem'), "
                              "('cancelarViagem', 'viagem/:id_viagem')) r(nome, caminho)"),
               {{QStringLiteral("base"), QString(sim.baseUrl() + QStringLiteral("/trafegus/api/"))}});
        // With the clock at 12:00 UTC on the 15th, the expected trip starts at 12:10 the same day
        // and ends at 12:00 on the 16th. The real clock would make the document differ on each
        // run.
        startSession([] { return fixedNow; });
        // The session holds the same trip number that run() passes to the operation; change both
        // together, along with the SQL in status() and setStatus().
        session->vSequencialRomaneio = 960;
    }
    bool run(const QString& action)
    {
        // Cleared first, so the lines a test compares belong to the last action, not to a send
        // that only prepared the trip.
        pane.lines.clear();
        return runOperation(*session, action, 960);
    }
    QVariant value(const QString& sql) { return db.value(sql); }
    // A null status reads as 0, so a trip never given a status and one explicitly put at 0 look
    // the same to the tests.
    int status()
    {
        return value(QStringLiteral("SELECT COALESCE(status_monitoramento, 0) FROM valto_ven.romaneio "
                                    "WHERE sequencial_romaneio = 960"))
            .toInt();
    }
    // Writes the column directly, without the session or Trafegus taking part. The simulator's
    // idea of the trip can therefore differ from the row's, which statusMachine relies on.
    void setStatus(int status)
    {
        db.run(
            QStringLiteral("UPDATE valto_ven.romaneio SET status_monitoramento = :s WHERE sequencial_romaneio = 960"),
            {{QStringLiteral("s"), status}});
    }
    // An empty method takes all Trafegus calls, searches included. The order of the simulator's
    // list is kept, so last() is the latest call.
    QList<Json> trafegusRequests(const std::string& method = {})
    {
        QList<Json> found;
        for (const Json& request : sim.requests()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. Requests to the simulator's other services are left out.
            if (request["path"].get<std::string>().rfind("/trafegus/", 0) == 0 &&
                (method.empty() || request["method"] == method))
                found << request;
        }
        return found;
    }
};

// The place keys of customer 101's delivery place, loaded first and so delivered last.
Json riverPlace()
{
    // Shared by the first delivery place and the destination, so both stay equal. The expected
    // street line ends in the middle of a word: 45 characters of street plus ",1200" make 50.
    return Json{{"vloc_descricao", "Mercado Rio Ltda"},
                {"logradouro", "Rua do Porto com um nome bem comprido para co,1200"},
                {"complemento", ""},
                {"cep", "20081000"},
                {"numero", "1200"},
                {"bairro", "Saúde"},
                {"cida_descricao_ibge", "3304557"},
                {"sigla_estado", "RJ"}};
}

// The trip type is the one part that varies: "2" with the invoices as loaded, "1" once they are
// all within SP. Amounts, codes and coordinates are expected as strings, so "80.50" and 80.5 would
// not compare equal.
Json expectedDocument(const std::string& tripType)
{
    // The same invoice list is used twice, under notas_fiscais in the delivery place and under
    // conhecimentos in the destination.
    const Json riverInvoices =
        Json::array({{{"vnfi_numero", "1502"}, {"vnfi_pedido", "7020"}, {"vnfi_valor", "80.50"}}});
    Json river = riverPlace();
    // Json::array is spelled out for the one-element lists. With bare braces nlohmann decides
    // between an object and an array from the contents, and one pair too few or too many would
    // change the type silently.
    river["conhecimentos"] =
        Json::array({{{"vlco_numero", "3002"}, {"vlco_valor", "30.00"}, {"notas_fiscais", riverInvoices}}});
    const Json bakery{
        {"vloc_descricao", "PAO DOURADO CO"},
        {"logradouro", "Rua A,10"},
        {"complemento", ""},
        {"cep", "01310100"},
        {"numero", "10"},
        {"bairro", "Bela Vista"},
        {"cida_descricao_ibge", "3550308"},
        {"sigla_estado", "SP"},
        {"conhecimentos",
         Json::array(
             {{{"vlco_numero", "3001"},
               {"vlco_valor", "45.90"},
               {"notas_fiscais",
                Json::array({{{"vnfi_numero", "1501"}, {"vnfi_pedido", "7001"}, {"vnfi_valor", "150.00"}}})}}})}};
    // Starts again from the plain place, not from river, because the destination has extra keys
    // and nests its invoices under another name.
    Json destination = riverPlace();
    destination["pais"] = "";
    destination["refe_latitude"] = "-22.897300";
    destination["refe_longitude"] = "-43.180200";
    destination["conhecimentos"] =
        Json::array({{{"vlco_numero", "3002"}, {"vlco_valor", "30.00"}, {"conhecimentos", riverInvoices}}});
    // The river place appears twice: first in locais, which follows the loading order, and again
    // as destino, the last stop. The bakery is delivered before it and so comes second in the
    // list.
    return Json{{"viagem",
                 Json::array({{{"viag_codigo_externo", "960"},
                               {"viag_ttra_codigo", tripType},
                               {"viag_pgpg_codigo", "77"},
                               {"documento_transportador", "44.555.666/0001-77"},
                               {"veiculos", Json::array({{{"placa", "ABC1D23"}}})},
                               {"motoristas", Json::array({{{"cpf_moto", "111.222.333-44"}}})},
                               {"viag_previsao_inicio", "2026-12-15T12:10:00.000Z"},
                               {"viag_previsao_fim", "2026-12-16T12:00:00.000Z"},
                               {"rota_codigo", "960"},
                               {"coordenadas", "enc0d3d~pL"},
                               {"rota_descricao", "Romaneio 960"}}})},
                {"origem",
                 {{"vloc_descricao", "Matriz Alimentos"},
                  {"logradouro", "Av. Central"},
                  {"complemento", ""},
                  {"cep", "01000-000"},
                  {"numero", "500"},
                  {"bairro", "Centro"},
                  {"cida_descricao_ibge", "São Paulo"},
                  {"sigla_estado", "SP"},
                  {"pais", "SP"}}},
                {"locais", Json::array({river, bakery})},
                {"destino", destination}};
}

} // namespace

// Qt Test pairs a slot with the _data slot of the same name and runs it once per row. The rows
// share no state, since a new Fixture is built inside the test function.
class TestTrafegusTrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void send_data();
    void send();
    void statusMachine_data();
    void statusMachine();
    void refusalsAndFailures_data();
    void refusalsAndFailures();
    void notSent_data();
    void notSent();
};

void TestTrafegusTrip::send_data()
{
    QTest::addColumn<Json>("known"); // the scenario's vehicles, drivers and carriers
    QTest::addColumn<bool>("withAssistant");
    QTest::addColumn<bool>("oneState"); // every invoice within the origin's state
    QTest::addColumn<QStringList>("lines");

    // The complete conversation when nothing is registered: vehicle, driver, assistant and carrier
    // are searched and then sent, and after them the trip is sent and made effective. The
    // comparison is exact, so order, wording and the prefix before the colon all count.
    const QStringList unknown{
        "progress: Buscando veículo",
        "progress: Veículo não encontrado, iniciando inclusão do veículo",
        "progress: Enviando veículo",
        "success: Veículo enviado com sucesso!",
        "progress: Buscando motorista",
        "progress: Motorista não encontrado, iniciando inclusão do motorista",
        "progress: Enviando Motorista",
        "success: Motorista enviado com sucesso!",
        "progress: Buscando Ajudante",
        "success: Ajudante não encontrado, iniciando inclusão do ajudante",
        "progress: Enviando ajudante",
        "success: Ajudante enviado com sucesso!",
        "progress: Buscando Transportador",
        "success: Transportador não encontrado, iniciando inclusão do transportador",
        "progress: Enviando Transportador",
        "success: Transportador enviado com sucesso!",
        "progress: Enviando Viagem",
        "success: Viagem enviado com sucesso!",
        "progress: Efetivando Viagem",
        "success: Viagem Efetivada com sucesso!",
    };
    // Records that are found give no "Enviando" line, and without an assistant there are no
    // assistant lines at all, so the carrier follows the driver directly.
    const QStringList known{
        "progress: Buscando veículo",
        "success: Veículo encontrado, iniciando atualização do veículo",
        "progress: Buscando motorista",
        "success: Motorista encontrado, iniciando atualização do motorista",
        "progress: Buscando Transportador",
        "success: Transportador encontrado",
        "progress: Enviando Viagem",
        "success: Viagem enviado com sucesso!",
        "progress: Efetivando Viagem",
        "success: Viagem Efetivada com sucesso!",
    };
    // The loaded invoices cross a state border, from SP to the river customer in RJ, so this row
    // expects trip type "2".
    QTest::newRow("unknown vehicle, with an assistant") << Json::object() << true << false << unknown;
    // The scenario's keys are bare digits, while the trip document carries the same CPF and CNPJ
    // with punctuation. A search sent with the punctuation would not match these entries.
    QTest::newRow("known vehicle, without an assistant, within one state")
        << Json{{"vehicles", {{"ABC1D23", "TV-KNOWN"}}},
                {"drivers", {{"11122233344", "TM-KNOWN"}}},
                {"carriers", {{"44555666000177", "TT-KNOWN"}}}}
        << false << true << known;
}

// The records Trafegus lacks are registered and their codes kept; the trip is inserted and made effective.
void TestTrafegusTrip::send()
{
    QFETCH(Json, known);
    QFETCH(bool, withAssistant);
    QFETCH(bool, oneState);
    QFETCH(QStringList, lines);
    Fixture f(known);
    if (!withAssistant)
        f.db.run(QStringLiteral("UPDATE valto_ven.romaneio SET codigo_ajudante1 = NULL"));
    // Changes the invoices but not the delivery places. The expected document still shows RJ for
    // the river customer together with type "1", so the type follows the invoices' state and not
    // the address.
    if (oneState)
        f.db.run(QStringLiteral("UPDATE valto_mat.nota_saida SET uf_destino = 'SP'"));
    QVERIFY(f.run(enviaAction));
    QCOMPARE(f.pane.lines, lines);
    // Envia goes through both steps, inserting the trip and making it effective, so success ends
    // at 2. The "effect refused" row further down shows it stopping at 1.
    QCOMPARE(f.status(), 2);
    QCOMPARE(f.value(QStringLiteral("SELECT id_viagem_trafegus FROM valto_ven.romaneio")).toString(),
             QStringLiteral("5001"));
    // TV-1 is the code given on registration, TV-KNOWN the one already in the scenario. Either
    // must end up in the vehicle's row, whether it was just created or merely found.
    const QString vehicleCode = known.empty() ? QStringLiteral("TV-1") : QStringLiteral("TV-KNOWN");
    QCOMPARE(f.value(QStringLiteral("SELECT id_integracao_trafegus FROM valto_fro.equipamento "
                                    "WHERE codigo_equipamento = 60"))
                 .toString(),
             vehicleCode);
    // string_agg skips nulls, so the '-' keeps an employee without a code visible. In the second
    // row the driver gets TM-KNOWN and the unused assistant stays '-'.
    QCOMPARE(f.value(QStringLiteral("SELECT string_agg(coalesce(id_motorista_trafegus, '-'), ',' ORDER BY "
                                    "codigo_funcionario) FROM valto_rh.funcionario"))
                 .toString(),
             withAssistant ? QStringLiteral("TM-1,TA-1") : QStringLiteral("TM-KNOWN,-"));

    const QList<Json> posts = f.trafegusRequests("POST");
    // The emptiness check guards last(), which must not be called on an empty list. The trip is
    // the final POST although the effecting comes after it, so that later call goes out with
    // another method.
    QVERIFY(!posts.isEmpty() && posts.last()["path"] == "/trafegus/api/viagem");
    // Both sides become plain nlohmann::json, which sorts its keys, so the order of keys does not
    // matter. The order inside arrays still does, which keeps the loading order of locais under
    // test.
    QCOMPARE(nlohmann::json::parse(posts.last()["body"].get<std::string>()),
             nlohmann::json(expectedDocument(oneState ? "1" : "2")));
    // Searches are logged as queries, with the searched value and the trip.
    QCOMPARE(f.value(QStringLiteral("SELECT string_agg(identificador || '|' || chave, ';' ORDER BY id_integracao_log) "
                                    "FROM valto_mat.integracao_log WHERE identificador LIKE '%CONSULTA'"))
                 .toString()
                 .section(';', 0, 0),
             QStringLiteral("ABC1D23 CONSULTA|960"));
}

void TestTrafegusTrip::statusMachine_data()
{
    // A row gives the action, the status before and after, the last pane line and the calls that
    // the simulator makes fail. A refused step has the same status on both sides.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<Json>("failures");

    const QString effected = QStringLiteral("success: Viagem Efetivada com sucesso!");
    const QString cancelled = QStringLiteral("success: Viagem Cancelada com sucesso!");
    QTest::newRow("Envia at 0: sent and effected") << "Envia" << 0 << 2 << effected << Json::object();
    QTest::newRow("Envia at 1: refused") << "Envia" << 1 << 1
                                         << "failure: Atenção Viagem Agendada, utilize a opção resolve!"
                                         << Json::object();
    QTest::newRow("Envia at 2: refused") << "Envia" << 2 << 2 << "failure: Atenção Viagem Enviada!" << Json::object();
    QTest::newRow("Envia at 3: refused") << "Envia" << 3 << 3 << "failure: Atenção Viagem Cancelada" << Json::object();
    QTest::newRow("Resolve at 0: refused")
        << "Resolve" << 0 << 0 << "failure: Atenção, viagem não enviada, utilize o botão Envia" << Json::object();
    QTest::newRow("Resolve at 1: effected") << "Resolve" << 1 << 2 << effected << Json::object();
    // Asking for a state already reached is reported as a note, not as a failure. "Cancela at 0"
    // below follows the same rule.
    QTest::newRow("Resolve at 2: already effective")
        << "Resolve" << 2 << 2 << "note: Atenção, viagem já efetivada na Trafegus." << Json::object();
    QTest::newRow("Resolve at 3: refused")
        << "Resolve" << 3 << 3 << "failure: Atenção Viagem Cancelada" << Json::object();
    QTest::newRow("Cancela at 0: nothing to cancel")
        << "Cancela" << 0 << 0 << "note: Atenção, viagem não enviada à Trafegus: nada a cancelar." << Json::object();
    QTest::newRow("Cancela at 1: cancelled") << "Cancela" << 1 << 3 << cancelled << Json::object();
    QTest::newRow("Cancela at 2: cancelled") << "Cancela" << 2 << 3 << cancelled << Json::object();
    QTest::newRow("Cancela at 3: refused")
        << "Cancela" << 3 << 3 << "failure: Atenção, Viagem Cancelada" << Json::object();
    // A 400 is a refusal: its body is shown unparsed after "failure: " and the trip stays
    // effective. Refused registrations differ, showing the error's text after "Falha! ".
    QTest::newRow("Cancela at 2: Trafegus refuses")
        << "Cancela" << 2 << 2 << R"(failure: {"error":"Viagem em trânsito"})"
        << Json{{"cancelar", {{"status", 400}, {"body", R"({"error":"Viagem em trânsito"})"}}}};
    // A 503 aborts the operation, so the last line is the abort and not the reason. The status
    // stays at 1, from which Resolve is an allowed step.
    QTest::newRow("Resolve at 1: Trafegus fails") << "Resolve" << 1 << 1 << "progress: Operação abortada."
                                                  << Json{{"efetivar", {{"status", 503}, {"body", "fora do ar"}}}};
}

// A trip at 1 or more was first sent (Trafegus knows it), then put at the status of the row; where Trafegus
// fails, the trip is only put there.
void TestTrafegusTrip::statusMachine()
{
    QFETCH(QString, action);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, lastLine);
    QFETCH(Json, failures);
    Fixture f(Json{{"failures", failures}});
    // A send could not get through while effecting is set to fail, so the trip's code is written
    // by hand. 5001 is the code that the simulator gives in send().
    if (!failures.empty())
        f.db.run(QStringLiteral("UPDATE valto_ven.romaneio SET id_viagem_trafegus = '5001'"));
    else if (from > 0)
        QVERIFY(f.run(enviaAction));
    f.setStatus(from);
    // The result is not checked here, because allowed and refused steps share this function; the
    // last line and the status tell them apart.
    f.run(action);
    QCOMPARE(f.pane.lines.last(), lastLine);
    QCOMPARE(f.status(), to);
}

void TestTrafegusTrip::refusalsAndFailures_data()
{
    QTest::addColumn<Json>("failures");
    QTest::addColumn<QString>("line");         // the failure's line
    QTest::addColumn<bool>("searchesCarrier"); // a refusal lets the carrier's search run
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("logged"); // the last row: identificador|status
    QTest::addColumn<bool>("done");

    // The refusal does not stop the searches that follow, so the carrier is still looked up, but
    // the trip is not sent and its status stays 0. A 4xx answer is logged as pending on the
    // client's side.
    QTest::newRow("vehicle refused") << Json{{"veiculo", {{"status", 400}, {"body", R"({"error":"Placa inválida"})"}}}}
                                     << "failure: Falha! Placa inválida" << true << 0
                                     << "Envio de Veículo Pendente INCLUSÃO|Integração Pendente (Cliente)" << false;
    // A 500 on the first search ends the run at once: the carrier is never searched, and the
    // pending row names the server's side.
    QTest::newRow("vehicle search fails")
        << Json{{"busca-veiculo", {{"status", 500}, {"body", "indisponível"}}}}
        << "failure: Atenção! Falha na Busca de Veículo - indisponível" << false << 0
        << "Busca de Veículo Pendente INCLUSÃO|Integração Pendente (Servidor)" << false;
    QTest::newRow("trip refused") << Json{{"viagem", {{"status", 400}, {"body", R"({"error":"Rota inválida"})"}}}}
                                  << "failure: Falha! Rota inválida" << true << 0
                                  << "Envio de viagem INCLUSÃO|Integração Pendente (Cliente)" << false;
    // The trip was already inserted when effecting was refused, so the status is 1 and not 0,
    // although the run as a whole reports failure.
    QTest::newRow("effect refused") << Json{{"efetivar", {{"status", 409}, {"body", R"({"error":"Fora do horário"})"}}}}
                                    << R"(failure: {"error":"Fora do horário"})" << true << 1
                                    << "Efetivando viagem Pendente INCLUSÃO|Integração Pendente (Cliente)" << false;
    // A refused assistant is reported; the trip still goes.
    QTest::newRow("assistant refused") << Json{{"ajudante", {{"status", 400}, {"body", R"({"error":"CPF inválido"})"}}}}
                                       << "failure: Falha! CPF inválido" << true << 2
                                       << "Efetivando viagem INCLUSÃO|Integração Concluida" << true;
    // An unauthorized search does not abort: the registration is still tried, as the log row of
    // the driver's sending shows. Both calls have to fail here, or the registration would go
    // through and the send would carry on.
    QTest::newRow("driver search unauthorized: registration refused")
        << Json{{"busca-motorista", {{"status", 401}, {"body", R"({"error":"Sem acesso"})"}}},
                {"motorista", {{"status", 401}, {"body", R"({"error":"Sem acesso"})"}}}}
        << "failure: Falha! Sem acesso" << true << 0
        << "Envio do Motorista Pendente INCLUSÃO|Integração Pendente (Cliente)" << false;
}

// What Trafegus refuses ends the send with its reason and a pending row (an assistant or a carrier only gives
// the reason); a failed call aborts it.
void TestTrafegusTrip::refusalsAndFailures()
{
    QFETCH(Json, failures);
    QFETCH(QString, line);
    QFETCH(bool, searchesCarrier);
    QFETCH(int, status);
    QFETCH(QString, logged);
    QFETCH(bool, done);
    // No records are listed as known, so vehicle, driver, assistant and carrier all take the
    // registration path, where these refusals occur.
    Fixture f(Json{{"failures", failures}});
    QCOMPARE(f.run(enviaAction), done);
    // The line may stand anywhere, since other lines can follow it: after a refused assistant the
    // trip is still sent. On a mismatch the whole pane is printed.
    QVERIFY2(f.pane.lines.contains(line), qPrintable(f.pane.lines.join('\n')));
    // The carrier is the last record searched before the trip, so this line marks how far the run
    // got and separates a refusal from an abort.
    QCOMPARE(f.pane.lines.contains(QStringLiteral("progress: Buscando Transportador")), searchesCarrier);
    QCOMPARE(f.status(), status);
    // The highest id is the newest log row. A null in either column would make the whole
    // concatenation null, and the comparison would fail.
    QCOMPARE(f.value(QStringLiteral("SELECT identificador || '|' || situacao FROM valto_mat.integracao_log "
                                    "ORDER BY id_integracao_log DESC LIMIT 1"))
                 .toString(),
             logged);
}

void TestTrafegusTrip::notSent_data()
{
    QTest::addColumn<QString>("appCode");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("line");

    // One message covers three causes, so the rows below each break a single condition and leave
    // the others as loaded.
    const QString noTrip =
        QStringLiteral("failure: Atenção, romaneio 960 cancelado, sem transportadora ou sem notas fiscais de saída.");
    QTest::newRow("no application code") << ""
                                         << ""
                                         << "failure: Atenção, código de aplicação da Trafegus não configurado: "
                                            "informe app_code no grupo [trafegus] do arquivo de configurações.";
    QTest::newRow("cancelled trip") << "415"
                                    << "UPDATE valto_ven.romaneio SET situacao = 'C'" << noTrip;
    QTest::newRow("no outgoing invoice") << "415"
                                         << "UPDATE valto_mat.nota_saida SET situacao = 'C'" << noTrip;
    QTest::newRow("no carrier") << "415"
                                << "UPDATE valto_ven.romaneio SET sequencial_transportadora = NULL" << noTrip;
    // A missing driver has a message of its own, separate from the check on carrier and invoices.
    QTest::newRow("no driver") << "415"
                               << "UPDATE valto_ven.romaneio SET codigo_motorista = NULL"
                               << "failure: Atenção, romaneio 960 sem motorista com CPF informado.";
}

// A trip that cannot go is refused before anything reaches Trafegus.
void TestTrafegusTrip::notSent()
{
    QFETCH(QString, appCode);
    QFETCH(QString, change);
    QFETCH(QString, line);
    Fixture f(Json::object(), appCode);
    if (!change.isEmpty())
        f.db.run(change);
    QVERIFY(!f.run(enviaAction));
    QCOMPARE(f.pane.lines.last(), line);
    // Called without a method, so a search by GET would fail the test just as a POST would.
    QVERIFY(f.trafegusRequests().isEmpty());
    QCOMPARE(f.status(), 0);
}

// Runs with a core application and no GUI, so the test needs no display; a fixture that created
// widgets would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestTrafegusTrip)
#include "tst_trafegus_trip.moc"
