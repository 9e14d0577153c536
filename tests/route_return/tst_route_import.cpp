// Roadnet and PathFind route files imported into the host database stand-in: the rows a clean run
// leaves, the inconsistencies and messages of a rejected one (and that nothing of it stays), the
// failures, the toll expense, the polylines, the monitoring layout and the analysis.

#include "route_return/core/return_import.h"
#include "shell/core/database.h"
#include "shell/core/progress.h"
#include "shell/core/windows1252.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using namespace routing::route_return;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

// Text placed at 1-based positions of a line of the given length.
QString fixedLine(const QList<std::pair<int, QString>>& fields, int length)
{
    // Starts as blanks and overwrites in place: position 1 is index 0, so "120.5" at 76 fills
    // indexes 75 to 79. A text running past the end would lengthen the line, and one too wide for
    // its field would be cut into by the next.
    QString line(length, QLatin1Char(' '));
    for (const auto& [position, text] : fields)
        line.replace(position - 1, text.size(), text);
    return line;
}

// Exactly 90 characters, the only header length the import takes. The distance has positions 76 to
// 83 and the toll 84 to 90; an empty argument leaves its field blank.
QString header(const QString& plate, const QString& deliveries, const QString& km, const QString& toll)
{
    return fixedLine({{1, QStringLiteral("HEADER")}, {8, plate}, {25, deliveries}, {76, km}, {84, toll}}, 90);
}

// The stop has only positions 17 to 19 before the client's name starts at 20; the order number
// starts at 44.
QString detail(const QString& plate, const QString& stop, const QString& order, const QString& client = {})
{
    return fixedLine({{1, QStringLiteral("DETAIL")}, {8, plate}, {17, stop}, {20, client}, {44, order}}, 60);
}

// The detail line of the monitoring layout: it carries the route's identity at 10 and a point of
// interest at 87, which is made from the code so that the two can be told apart in the stored
// order.
QString monitoringDetail(const QString& code, const QString& route, const QString& stop, const QString& order)
{
    return fixedLine({{1, code},
                      {10, route},
                      {35, QStringLiteral("ABC-1234")},
                      {44, stop},
                      {71, order},
                      {87, QStringLiteral("POI-") + code}},
                     101);
}

// Each test row builds its own, so the stored rows start from the same SQL data and no run sees
// what another left.
struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    QTemporaryDir dir;

    Fixture()
    {
        // The order matters: the connection is attached, the tables are filled, and only then is
        // company 30 chosen for the session.
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/route_return/fixture.sql"));
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(30)"));
    }

    QString write(const QStringList& lines, const QString& name = QStringLiteral("rotas.txt"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // U+0081 stands for the byte 0x81, which Windows-1252 leaves undefined.
        for (const QString& line : lines) {
            // Each part between two U+0081 is encoded by itself and the raw byte 0x81 is put back
            // between them. Every line gets a CRLF, the last one too, so an empty list makes a
            // file of no bytes.
            QList<QByteArray> parts;
            for (const QString& part : line.split(QChar(0x81)))
                parts << encodeWindows1252(part);
            file.write(parts.join('\x81') + "\r\n");
        }
        return path;
    }

    // What the import showed of its progress: labels, the last position and whether it ended hidden.
    struct RecordedProgress : ProgressDisplay {
        // The final state is what counts: shown must be false again once the import has returned.
        void show() override { shown = true; }
        void hide() override { shown = false; }
        void setLabel(const QString& text) override
        {
            // Empty labels are left out so that a label's index in the list is its order among the
            // texts a user would see.
            if (!text.isEmpty())
                labels << text;
        }
        void setMaximum(int value) override { maximum = value; }
        void setPosition(int value) override { position = value; }
        void repaint() override {}
        QStringList labels;
        int maximum = 0;
        int position = 0;
        bool shown = false;
    } progress;

    // Reads the parameters anew on every call, so a test changes them with an UPDATE before it
    // imports. The result points at this fixture's progress and must not outlive it.
    ImportSettings settings(ImportMode mode = ImportMode::Import)
    {
        Rows query = db.run(QStringLiteral("SELECT * FROM valto_ven.parametros WHERE codigo_empresa = 30"));
        query.next();
        const QVariantMap parameters = query.row();
        return {30, parameters, tollExpenseType(parameters), mode, &progress};
    }

    ImportOutcome roadnet(const QStringList& lines, ImportMode mode = ImportMode::Import)
    {
        return importRoadnet(db, ui, settings(mode), write(lines));
    }

    ImportOutcome pathFind(const QStringList& lines, ImportMode mode = ImportMode::Import)
    {
        // Kept in a local because the choice of layout must come from the same parameters the
        // import is given.
        const ImportSettings s = settings(mode);
        return importPathFind(db, ui, s, write(lines), usesPathFindMonitoringLayout(s.parameters));
    }

    // The rows imports leave: returns, their manifests (M1, M2... in key order) and the orders in them.
    QStringList state()
    {
        // Turns the stored rows into short texts in a fixed order, so that one comparison covers
        // returns, manifests, orders, expenses and inconsistencies, and an unexpected row fails it
        // as well as a missing one.
        QStringList rows;
        // The last number is the size of the stored file, with -1 when no content was kept.
        Rows query = db.run(
            QStringLiteral("SELECT 'R ' || nome_arquivo || ' ' || situacao || ' ' || coalesce(length(arquivo), -1) "
                           "  FROM valto_ven.retorno_roteirizador ORDER BY id_retorno_roteirizador"));
        while (query.next())
            rows << query.value(0).toString();
        // Manifest numbers come from a sequence, so they are renamed M1, M2 and so on; the later
        // queries look the names up here and therefore must run after this one.
        QHash<qlonglong, QString> labels;
        query = db.run(QStringLiteral(
            "SELECT sequencial_romaneio, coalesce(codigo_veiculo::text, '-') || ' km' || km_final || ' p' || "
            "       valor_pedagio || ' frete' || codigo_modalidade_frete || ' ' || tipo_transporte || frete || "
            "       liberado || ' ' || coalesce(polyline_roteirizador, '-') "
            "  FROM valto_ven.romaneio WHERE id_retorno_roteirizador IS NOT NULL ORDER BY sequencial_romaneio"));
        while (query.next()) {
            // The size is read before the insertion, so the first manifest becomes M1.
            labels.insert(query.value(0).toLongLong(), QStringLiteral("M%1").arg(labels.size() + 1));
            rows << labels.value(query.value(0).toLongLong()) + QLatin1Char(' ') + query.value(1).toString();
        }
        // Leaves out the orders on manifest 900, and those without a manifest too, because a
        // comparison with NULL is not true. What remains are orders routed by an import; one whose
        // manifest has no label shows as "?".
        query = db.run(QStringLiteral(
            "SELECT p.sequencial_pedido, p.sequencial_romaneio, coalesce(p.ordem_carregamento::text, '-'), "
            "       coalesce(p.rota_monitoramento_id || '/' || p.rota_monitoramento_codigo || '/' || "
            "                p.rota_monitoramento_poi, '-'), "
            "       (SELECT string_agg(rp.placa || '@' || rp.ordem_carregamento, ',') "
            "          FROM valto_ven.retorno_roteirizador_pedido rp WHERE rp.sequencial_pedido = p.sequencial_pedido) "
            "  FROM valto_ven.pedido p WHERE p.sequencial_romaneio <> 900 ORDER BY p.sequencial_pedido"));
        while (query.next()) {
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(query.value(0).toString(),
                             labels.value(query.value(1).toLongLong(), QStringLiteral("?")),
                             query.value(2).toString(),
                             query.value(3).toString(),
                             query.value(4).toString());
        }
        // The left join keeps an expense that has no item, but its whole text is then NULL and
        // only the manifest's name is left on the row, which differs from any full one.
        query = db.run(QStringLiteral(
            "SELECT l.sequencial_romaneio, 'D eq' || l.codigo_equipamento || ' prop' || l.codigo_proprietario || "
            "       ' ent' || l.quantidade_entrega || ' km' || l.km_final || ' cat' || l.id_categoria_viagem || "
            "       ' I tipo' || i.sequencial_tipo_despesa || ' ' || i.valor_despesa || ' grupo' || "
            "       i.id_grupo_despesa || ' forn' || i.codigo_fornecedor || ' ' || i.origem || i.situacao_aprovacao "
            "  FROM valto_fro.lancamento_despesa l "
            "  LEFT JOIN valto_fro.item_lancamento_despesa i ON i.sequencial_controle = l.sequencial_controle "
            " ORDER BY l.sequencial_romaneio"));
        while (query.next())
            rows << labels.value(query.value(0).toLongLong()) + QLatin1Char(' ') + query.value(1).toString();
        // Always the last row. The fixture data holds one inconsistency already, so 1 means that
        // an import added none that stayed.
        rows << QStringLiteral("inconsistencias %1")
                    .arg(db.value(QStringLiteral("SELECT count(*) FROM valto_ven.retorno_roteirizador_inconsis"))
                             .toInt());
        return rows;
    }

    // Order, plate and message of each inconsistency as the import returned it. They come from the
    // outcome and not from the table, because a rejected run leaves none there.
    static QStringList listed(const ImportOutcome& outcome)
    {
        QStringList rows;
        for (const Inconsistency& row : outcome.inconsistencies)
            rows << QStringLiteral("%1;%2;%3").arg(row.pedido.toString(), row.placa, row.mensagem);
        return rows;
    }

    // Every message shown, in order, with its kind in front, so a second message or one of the
    // wrong kind fails the comparison.
    QStringList messages() const
    {
        QStringList texts;
        for (const ScriptedUi::Shown& shown : ui.shown)
            texts << messageKindName(shown.kind) + QStringLiteral(": ") + shown.text;
        return texts;
    }
};

// What state() gives when nothing was kept: no return, manifest, routed order or expense, just the
// inconsistency of the fixture data.
const QStringList untouched{QStringLiteral("inconsistencias 1")};

} // namespace

// An import ends in one of three ways: a positive result when it is kept, 0 when orders or plates
// were rejected, and -1 when it failed. In the last two everything is rolled back, which the tests
// check by comparing state() with untouched.
class TestRouteImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test fills the table from the _data slot of the same name and then runs the test once per
    // row, with a new fixture each time.
    void roadnet_data();
    void roadnet();
    void roadnetRejectionRollsEverythingBack();
    void progressFollowsTheLines_data();
    void progressFollowsTheLines();
    void roadnetSecondImportOfTheSameFile();
    void roadnetUnreadableFile();
    void emptyFilesAreRefused_data();
    void emptyFilesAreRefused();
    void pathFind_data();
    void pathFind();
    void pathFindMonitoringLayout_data();
    void pathFindMonitoringLayout();
    void analysisWritesNothing();
    void aManifestNumberWithoutItsManifestIsNoManifest();
    void resequencingFailureAfterTheCommit();
};

void TestRouteImport::roadnet_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("state");

    const QStringList imported{QStringLiteral("information: Arquivo importado com sucesso!")};
    const QStringList rejected{QStringLiteral("error: ") + rejectedMessage};
    // The first line of a route sets the manifest's distance: 12,5 becomes 12.50 and the 99 on the
    // next line is not used. Blanks around fields, a seventh field, a short date and 3003.0 are
    // all accepted, and the plate is stored as each line writes it. The size is 37 + 39 + 34
    // characters plus three line ends, 116.
    QTest::newRow("two routes, comma in the distance")
        << QStringList{QStringLiteral(" ABC-1234 ; 12,5 ;2;2026-11-20;3001;7"),
                       QStringLiteral("ABC 1234;99;1;2026-11-20;3002;7;ignored"),
                       QStringLiteral("DEF 5678;30.25;1;2026-1-2;3003.0;8")}
        << QStringList{} << imported
        << QStringList{QStringLiteral("R rotas.txt F 116"),
                       QStringLiteral("M1 50 km12.50 p0.00 frete2 PRE1 -"),
                       QStringLiteral("M2 51 km30.25 p0.00 frete2 PRE1 -"),
                       QStringLiteral("3001 M1 2 - ABC-1234@2"),
                       QStringLiteral("3002 M1 1 - ABC 1234@1"),
                       QStringLiteral("3003 M2 1 - DEF 5678@1"),
                       QStringLiteral("inconsistencias 1")};
    // Lines are grouped only while the route number stays the same, so 1, 2, 1 gives three
    // manifests, two of them for vehicle 50. Each line is 30 characters and its line end 2, hence
    // 96.
    QTest::newRow("a route number that comes back opens another manifest")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                       QStringLiteral("DEF 5678;2;1;2026-11-20;3002;2"),
                       QStringLiteral("ABC-1234;3;1;2026-11-20;3003;1")}
        << QStringList{} << imported
        << QStringList{QStringLiteral("R rotas.txt F 96"),
                       QStringLiteral("M1 50 km1.00 p0.00 frete2 PRE1 -"),
                       QStringLiteral("M2 51 km2.00 p0.00 frete2 PRE1 -"),
                       QStringLiteral("M3 50 km3.00 p0.00 frete2 PRE1 -"),
                       QStringLiteral("3001 M1 1 - ABC-1234@1"),
                       QStringLiteral("3002 M2 1 - DEF 5678@1"),
                       QStringLiteral("3003 M3 1 - ABC-1234@1"),
                       QStringLiteral("inconsistencias 1")};
    // Seven lines and six inconsistencies: 3001 is acceptable, but it is not kept either, since
    // one rejected order undoes the whole file. 3002.5 is reported as it stands and is not rounded
    // to the existing 3002.
    QTest::newRow("cancelled, rejected, routed, other company, no order")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                       QStringLiteral("ABC-1234;1;2;2026-11-20;3007;1"),
                       QStringLiteral("ABC-1234;1;3;2026-11-20;3008;1"),
                       QStringLiteral("ABC-1234;1;4;2026-11-20;3009;1"),
                       QStringLiteral("ABC-1234;1;5;2026-11-20;3101;1"),
                       QStringLiteral("ABC-1234;1;6;2026-11-20;99999;1"),
                       QStringLiteral("ABC-1234;1;7;2026-11-20;3002.5;1")}
        << QStringList{QStringLiteral("3007;ABC-1234;O pedido está cancelado ou reprovado."),
                       QStringLiteral("3008;ABC-1234;O pedido está cancelado ou reprovado."),
                       QStringLiteral("3009;ABC-1234;O pedido já está vinculado ao romaneio 900."),
                       QStringLiteral("3101;ABC-1234;O pedido não é da empresa selecionada."),
                       QStringLiteral("99999;ABC-1234;O pedido não é da empresa selecionada."),
                       QStringLiteral("3002.5;ABC-1234;O pedido não é da empresa selecionada.")}
        << rejected << untouched;
    // A plate is reported once for its route and not once per line, so the two lines of ZZZ-9999
    // give one entry; the order shown is 0 because the fault lies with the vehicle. An inactive
    // vehicle counts as not registered.
    QTest::newRow("unknown and inactive plates") << QStringList{QStringLiteral("ZZZ-9999;1;1;2026-11-20;3001;1"),
                                                                QStringLiteral("ZZZ-9999;1;2;2026-11-20;3002;1"),
                                                                QStringLiteral("GHI-0001;1;1;2026-11-20;3003;2")}
                                                 << QStringList{QStringLiteral("0;ZZZ-9999;Veículo não cadastrado."),
                                                                QStringLiteral("0;GHI-0001;Veículo não cadastrado.")}
                                                 << rejected << untouched;
    // The order is looked at before the lack of a route matters, so this is a rejection with an
    // entry in the list and not a failure.
    QTest::newRow("route number 0 first, rejected order")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3007;0")}
        << QStringList{QStringLiteral("3007;ABC-1234;O pedido está cancelado ou reprovado.")} << rejected << untouched;
    // Order 3001 could be routed, but 3007 has already been rejected by then. The file ends as
    // rejected, unlike the next case, where the same line stands alone.
    QTest::newRow("route number 0 first, order to route")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3007;5"),
                       QStringLiteral("ABC-1234;1;1;2026-11-20;3001;0")}
        << QStringList{QStringLiteral("3007;ABC-1234;O pedido está cancelado ou reprovado.")} << rejected << untouched;
    // Route number 0 opens no manifest, so a good order has nowhere to go and the import fails,
    // naming the line.
    QTest::newRow("route number 0 on the first line, order to route")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;0")} << QStringList{}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("Linha 1: o pedido 3001 não pertence a nenhuma rota (número de rota 0).")}
        << untouched;
    // A value that cannot be read is a failure: the list stays empty, the message names the line
    // and the field, and the good first line is undone with it.
    QTest::newRow("the thirtieth of February")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                       QStringLiteral("ABC-1234;1;2;2026-02-30;3002;1")}
        << QStringList{}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("Linha 2: \"2026-02-30\" não é uma data válida (data).")}
        << untouched;
    QTest::newRow("a year beyond 9999") << QStringList{QStringLiteral("ABC-1234;1;1;10000-01-01;3001;1")}
                                        << QStringList{}
                                        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                                                       QStringLiteral(
                                                           "Linha 1: \"10000-01-01\" não é uma data válida (data).")}
                                        << untouched;
    // The distance takes a decimal comma, as the first case shows; the loading order does not.
    QTest::newRow("a comma in the loading order")
        << QStringList{QStringLiteral("ABC-1234;1;1,5;2026-11-20;3001;1")} << QStringList{}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("Linha 1: \"1,5\" não é um valor numérico válido (ordem de carregamento).")}
        << untouched;
    // With only five fields the route number is read as an empty text, and the number check
    // refuses it; the line is not skipped.
    QTest::newRow("a missing field") << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001")} << QStringList{}
                                     << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                                                    QStringLiteral(
                                                        "Linha 1: \"\" não é um valor numérico válido (rota).")}
                                     << untouched;
    // The second line meets the manifest the first one has just opened in the same run, so the
    // message names a number that exists only until the rollback; the test rewrites it as M1.
    QTest::newRow("the same order twice")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                       QStringLiteral("ABC-1234;1;2;2026-11-20;3001;1")}
        << QStringList{QStringLiteral("3001;ABC-1234;O pedido já está vinculado ao romaneio M1.")} << rejected
        << untouched;
    // A line that cannot be read is an inconsistency and not a failure. It has no order or plate
    // to show, hence 0 and an empty text, and its message gives the line number.
    QTest::newRow("a line holding a NUL")
        << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                       QStringLiteral("ABC-") + QChar(0) + QStringLiteral("1234;1;2;2026-11-20;3002;1")}
        << QStringList{QStringLiteral("0;;") +
                       QStringLiteral("A linha 2 do arquivo não pôde ser lida: ela contém um caractere nulo (NUL).")}
        << rejected << untouched;
}

void TestRouteImport::roadnet()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, state);
    Fixture f;
    const ImportOutcome outcome = f.roadnet(lines);
    // The manifest's number differs between runs, so it is replaced by M1 before the comparison.
    // The full stop is part of the pattern so that a longer number beginning with the same digits
    // is not cut.
    QStringList shownList = Fixture::listed(outcome);
    // The manifest of a run that was rolled back has no row to name it by: M1 is the run's first.
    if (!outcome.inconsistencies.isEmpty() && outcome.inconsistencies.first().romaneio)
        shownList.replaceInStrings(QStringLiteral("romaneio %1.").arg(outcome.inconsistencies.first().romaneio),
                                   QStringLiteral("romaneio M1."));
    QCOMPARE(shownList, listed);
    QCOMPARE(f.messages(), messages);
    QCOMPARE(f.state(), state);
    // Works out the expected result from the other columns: a success message means 1, a failure
    // without a list means -1, and a list of inconsistencies means 0.
    const double expected = messages.first().startsWith(QLatin1String("information")) ? 1 : listed.isEmpty() ? -1 : 0;
    // Positive results are brought down to 1, as only their sign is the same from run to run.
    QCOMPARE(outcome.result > 0 ? 1.0 : outcome.result, expected);
}

// Both rows have two lines and share the same expectations: a rejected line moves the bar like an
// accepted one, and the writing is announced in either case.
void TestRouteImport::progressFollowsTheLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("imported") << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                                             QStringLiteral("DEF 5678;2;1;2026-11-20;3002;2")};
    QTest::newRow("a line rejected") << QStringList{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                                                    QStringLiteral("ABC-1234;1;2;2026-11-20;3007;1")};
}

// The lines checked move the bar; the writing is announced; the bar is gone when the import ends.
void TestRouteImport::progressFollowsTheLines()
{
    QFETCH(QStringList, lines);
    Fixture f;
    f.roadnet(lines);
    // value() gives an empty text when the label is missing, so the check fails instead of reading
    // outside the list.
    QCOMPARE(f.progress.labels.value(0), QStringLiteral("Importando o arquivo rotas.txt..."));
    QCOMPARE(f.progress.maximum, int(lines.size()));
    QCOMPARE(f.progress.position, int(lines.size()));
    QCOMPARE(f.progress.labels.value(1), QStringLiteral("Gravando os romaneios..."));
    QVERIFY(!f.progress.shown);
}

void TestRouteImport::roadnetRejectionRollsEverythingBack()
{
    Fixture f;
    // Counted beforehand because the fixture data has manifests of its own, such as number 900.
    const qlonglong manifests = f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.romaneio")).toLongLong();
    // Given values before the import, to show which of these keys the run touches and which of its
    // changes the rollback takes back.
    f.db.run(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) VALUES (1, 5), (2, 6), (3, 7)"));
    // The first order is good and the second is rejected, so there is work on 3001 to be undone:
    // its manifest, its row in the return and the removal of its old inconsistency.
    f.roadnet({QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"), QStringLiteral("ABC-1234;1;2;2026-11-20;3007;1")});
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.romaneio")).toLongLong(), manifests);
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.retorno_roteirizador_pedido")).toInt(), 0);
    // The older inconsistency of a rejected order is deleted only inside the rolled-back run.
    QCOMPARE(f.db.value(QStringLiteral("SELECT descricao_inconsistencia FROM valto_ven.retorno_roteirizador_inconsis "
                                       "WHERE sequencial_pedido = 3001"))
                 .toString(),
             QStringLiteral("Antiga"));
    // Keys 1 and 2 stay cleared, key 3 keeps what it held.
    QCOMPARE(f.db.value(QStringLiteral("SELECT string_agg(chave || ':' || numero, ',' ORDER BY chave) "
                                       "FROM valto.clausula_in"))
                 .toString(),
             QStringLiteral("3:7"));
}

void TestRouteImport::roadnetSecondImportOfTheSameFile()
{
    Fixture f;
    const QStringList lines{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                            QStringLiteral("ABC-1234;1;2;2026-11-20;3002;1")};
    QVERIFY(f.roadnet(lines).result > 0);
    // The number is read from the order because the second run's message has to quote it.
    const qlonglong manifest =
        f.db.value(QStringLiteral("SELECT sequencial_romaneio FROM valto_ven.pedido WHERE sequencial_pedido = 3001"))
            .toLongLong();
    // After a kept import key 3 holds the numbers of the orders it routed, in contrast to the
    // rejected run above, where the earlier content comes back.
    QCOMPARE(f.db.value(QStringLiteral("SELECT string_agg(chave || ':' || numero, ',' ORDER BY numero) FROM "
                                       "valto.clausula_in WHERE chave = 3"))
                 .toString(),
             QStringLiteral("3:3001,3:3002"));
    // The file itself is not what is refused: both orders are now on a manifest, and each is
    // rejected for that reason.
    const ImportOutcome second = f.roadnet(lines);
    QCOMPARE(second.result, 0.0);
    const QString routed = QStringLiteral(";ABC-1234;O pedido já está vinculado ao romaneio %1.").arg(manifest);
    QCOMPARE(Fixture::listed(second), (QStringList{QStringLiteral("3001") + routed, QStringLiteral("3002") + routed}));
    // The return opened by the second run is rolled back with it, so the first one is alone.
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.retorno_roteirizador")).toInt(), 1);
}

void TestRouteImport::roadnetUnreadableFile()
{
    Fixture f;
    // A file that cannot be opened is reported by an exception and not by an outcome, and no
    // message may be shown before it; telling the user is left to the caller.
    QVERIFY_THROWS_EXCEPTION(Error,
                             importRoadnet(f.db, f.ui, f.settings(), f.dir.filePath(QStringLiteral("none.txt"))));
    QVERIFY(f.ui.shown.isEmpty());
}

void TestRouteImport::emptyFilesAreRefused_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no bytes") << QStringList();
    // Written out this is 2 + 5 + 2 bytes, so the refusal must depend on what the lines hold and
    // not on the size of the file.
    QTest::newRow("blank lines") << QStringList{QString(), QStringLiteral("   "), QString()};
}

// Nothing to import is no import: refused, and nothing kept (no return sitting among the routed ones).
void TestRouteImport::emptyFilesAreRefused()
{
    QFETCH(QStringList, lines);
    Fixture f;
    const QString path = f.write(lines, QStringLiteral("vazio.txt"));
    // Caught by hand because the text of the message is checked too, and it must name the file
    // without its folder.
    try {
        importRoadnet(f.db, f.ui, f.settings(), path);
        QFAIL("an empty file was imported");
    } catch (const Error& e) {
        QCOMPARE(e.message(), QStringLiteral("O arquivo vazio.txt está vazio: nada foi importado."));
    }
    // The two imports differ here: Roadnet throws on an empty file, while PathFind returns -1.
    // Neither may leave a row behind.
    const ImportOutcome pathFind = importPathFind(f.db, f.ui, f.settings(), path, false);
    QCOMPARE(pathFind.result, -1.0);
    QCOMPARE(f.state(), untouched);
}

void TestRouteImport::pathFind_data()
{
    // Assignments for the UPDATE of the parameters table; whole statements may follow after
    // semicolons.
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("state");

    const QStringList imported{QStringLiteral("information: Arquivo importado com sucesso!")};
    const QStringList rejected{QStringLiteral("error: ") + rejectedMessage};
    const QString withToll = QStringLiteral("id_tipo_despesa_pedagio = 77");
    // Three deliveries, 120.5 km and a toll of 37.80. Most rows start with this header, so what
    // they store for M1 can be read from here.
    const QString h1 =
        header(QStringLiteral("ABC-1234"), QStringLiteral("3"), QStringLiteral("120.5"), QStringLiteral("37.80"));
    // A detail whose client begins with "POLY" is still a detail. Of two polylines the last is
    // kept, without the text up to the accent; where there is no accent the whole line is kept,
    // without its semicolon. The toll of 37.80 makes an expense and a toll of 0 does not. The size
    // is 2 * 92 for headers, 3 * 62 for details and 10 + 17 + 18 for polylines, 415.
    QTest::newRow("clean, with the toll expense and polylines")
        << withToll
        << QStringList{h1,
                       detail(QStringLiteral("ABC1234"),
                              QStringLiteral("2"),
                              QStringLiteral("3002"),
                              QStringLiteral("POLYANA MERCADO")),
                       detail(QStringLiteral("ABC1234"), QStringLiteral("1"), QStringLiteral("3001")),
                       QStringLiteral("POLY\u00B4abc"),
                       QStringLiteral("POLY\u00B4_p~iF~ps|U"),
                       header(
                           QStringLiteral("DEF 5678"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("0")),
                       detail(QStringLiteral("DEF5678"), QStringLiteral("1"), QStringLiteral("3003")),
                       QStringLiteral("POLY sem acento;")}
        << QStringList{} << imported
        << QStringList{QStringLiteral("R rotas.txt F 415"),
                       QStringLiteral("M1 50 km120.50 p37.80 frete2 PRE1 _p~iF~ps|U"),
                       QStringLiteral("M2 51 km8.00 p0.00 frete2 PRE1 POLY sem acento"),
                       QStringLiteral("3001 M1 1 - ABC1234@1"),
                       QStringLiteral("3002 M1 2 - ABC1234@2"),
                       QStringLiteral("3003 M2 1 - DEF5678@1"),
                       QStringLiteral("M1 D eq50 prop1 ent3 km120.50 cat4 I tipo77 37.80 grupo2 forn880 AP"),
                       QStringLiteral("inconsistencias 1")};
    // The expense is still written under the unknown type 99, but with group 0 and AA at the end,
    // where the known type 77 gives group 2 and AP.
    QTest::newRow("toll of an expense type the fleet does not have")
        << QStringLiteral("id_tipo_despesa_pedagio = 99")
        << QStringList{h1, detail(QStringLiteral("ABC1234"), QStringLiteral("1"), QStringLiteral("3001"))}
        << QStringList{} << imported
        << QStringList{QStringLiteral("R rotas.txt F 154"),
                       QStringLiteral("M1 50 km120.50 p37.80 frete2 PRE1 -"),
                       QStringLiteral("3001 M1 1 - ABC1234@1"),
                       QStringLiteral("M1 D eq50 prop1 ent3 km120.50 cat4 I tipo99 37.80 grupo0 forn880 AA"),
                       QStringLiteral("inconsistencias 1")};
    // Without a configured type the toll stays on the manifest as p37.80 and no expense row is
    // written.
    QTest::newRow("toll without an expense type")
        << QString() << QStringList{h1, detail(QStringLiteral("ABC1234"), QStringLiteral("1"), QStringLiteral("3001"))}
        << QStringList{} << imported
        << QStringList{QStringLiteral("R rotas.txt F 154"),
                       QStringLiteral("M1 50 km120.50 p37.80 frete2 PRE1 -"),
                       QStringLiteral("3001 M1 1 - ABC1234@1"),
                       QStringLiteral("inconsistencias 1")};
    // The expense needs the vehicle's owner, which an unknown plate does not have, so the import
    // fails instead of ending as a plain rejection. What was found before that is still listed,
    // the plate twice.
    QTest::newRow("toll of an unknown plate")
        << withToll
        << QStringList{header(
                           QStringLiteral("ZZZ-9999"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("5")),
                       detail(QStringLiteral("ZZZ9999"), QStringLiteral("1"), QStringLiteral("3001"))}
        << QStringList{QStringLiteral("0;ZZZ-9999;Veículo não cadastrado."),
                       QStringLiteral("0;ZZZ-9999;Veículo não cadastrado.")}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("O proprietário do veículo da placa ZZZ-9999 não pôde ser lido para a despesa de "
                                      "pedágio do romaneio M1 (veículo sem proprietário ou não cadastrado).")}
        << untouched;
    // The text is cut at the semicolon into an UPDATE and a DELETE. Both missing items are
    // reported in one run, each on its own row with order 0 and the route's plate.
    QTest::newRow("toll without travel category or supplier")
        << withToll + QStringLiteral(", id_categoria_viagem = NULL; DELETE FROM valto_mat.fornecedor")
        << QStringList{h1, detail(QStringLiteral("ABC1234"), QStringLiteral("1"), QStringLiteral("3001"))}
        << QStringList{QStringLiteral("0;ABC-1234;Não foi configurado a Categoria de Viagem no Parametros de Vendas."),
                       QStringLiteral("0;ABC-1234;Não Existe nenhuma Fornecedor vinculados a Empresa.")}
        << rejected << untouched;
    // A header opens its manifest by itself, so two headers leave two manifests and no routed
    // order. The size is 2 * 92 = 184.
    QTest::newRow("headers without details")
        << QString()
        << QStringList{h1,
                       header(
                           QStringLiteral("DEF-5678"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"))}
        << QStringList{} << imported
        << QStringList{QStringLiteral("R rotas.txt F 184"),
                       QStringLiteral("M1 50 km120.50 p37.80 frete2 PRE1 -"),
                       QStringLiteral("M2 51 km1.00 p0.00 frete2 PRE1 -"),
                       QStringLiteral("inconsistencias 1")};
    // A blank toll is not read as zero: it fails, while "0" in the other rows is accepted.
    QTest::newRow("a blank toll value")
        << QString() << QStringList{header(QStringLiteral("ABC-1234"), QStringLiteral("1"), QStringLiteral("8"), {})}
        << QStringList{}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("Linha 1: \"\" não é um valor numérico válido (valor do pedágio).")}
        << untouched;
    // All three fields are wrong, so the message shows which one is read first.
    QTest::newRow("several bad header fields: the distance is named first")
        << QString()
        << QStringList{header(
               QStringLiteral("ABC-1234"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"))}
        << QStringList{}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("Linha 1: \"y\" não é um valor numérico válido (distância).")}
        << untouched;
    QTest::newRow("a loading order that is no number")
        << QString() << QStringList{h1, detail(QStringLiteral("ABC1234"), QStringLiteral("x"), QStringLiteral("3001"))}
        << QStringList{}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("Linha 2: \"x\" não é um valor numérico válido (ordem de carregamento).")}
        << untouched;
    // One character short of 90 and one too many: the first 89 characters are kept, then none or
    // two blanks follow. The user gets two messages, an information and then the failure.
    for (int length : {89, 91}) {
        QTest::addRow("header of %d characters", length)
            << QString() << QStringList{h1.left(89) + QString(length - 89, QLatin1Char(' '))} << QStringList{}
            << QStringList{QStringLiteral(
                               "information: Não foi possível importar o arquivo!\nO arquivo selecionado não "
                               "é válido. Cabeçalho com tamanho diferente de 90"),
                           QStringLiteral("error: ") + failedMessagePrefix +
                               QStringLiteral(
                                   "O arquivo selecionado não é válido. Cabeçalho com tamanho diferente de 90")}
            << untouched;
    }
    // The NUL takes the place of the plate's first letter, so the line still has 90 characters and
    // still begins with HEADER; the NUL alone causes the failure.
    QTest::newRow("first line unreadable")
        << QString() << QStringList{QStringLiteral("HEADER ") + QChar(0) + h1.mid(8)} << QStringList{}
        << QStringList{QStringLiteral("error: ") + failedMessagePrefix +
                       QStringLiteral("A linha 1 do arquivo não pôde ser lida: ela contém um caractere nulo (NUL).")}
        << untouched;
    // Only the first word is exchanged and the length stays 90, so this cannot be the length check
    // answering.
    QTest::newRow("first line not a header")
        << QString() << QStringList{QStringLiteral("DETAIL") + h1.mid(6)} << QStringList{}
        << QStringList{QStringLiteral("information: Não foi possível importar o arquivo!\nO arquivo selecionado não é "
                                      "um arquivo de retorno. Cabeçalho não inicia como HEADER"),
                       QStringLiteral("error: ") + failedMessagePrefix +
                           QStringLiteral("O arquivo selecionado não é um arquivo de retorno. Cabeçalho não inicia "
                                          "como HEADER")}
        << untouched;
    // Both plates are listed as their headers write them, with the hyphen, and not as ABC1234 or
    // GHI0001 from the details.
    QTest::newRow("rejected order and a route without a vehicle")
        << QString()
        << QStringList{h1,
                       detail(QStringLiteral("ABC1234"), QStringLiteral("1"), QStringLiteral("3007")),
                       header(
                           QStringLiteral("GHI-0001"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("0")),
                       detail(QStringLiteral("GHI0001"), QStringLiteral("1"), QStringLiteral("3001"))}
        << QStringList{QStringLiteral("3007;ABC-1234;O pedido está cancelado ou reprovado."),
                       QStringLiteral("0;GHI-0001;Veículo não cadastrado.")}
        << rejected << untouched;
}

void TestRouteImport::pathFind()
{
    QFETCH(QString, parameters);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, state);
    Fixture f;
    // Must come before f.pathFind(), which reads the parameters when it builds its settings.
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 3"));
    if (!parameters.isEmpty()) {
        // The first piece completes the SET clause and the others run as statements of their own;
        // a value with a semicolon in it would be cut in two.
        const QStringList statements = parameters.split(QLatin1Char(';'));
        f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET ") + statements.first());
        for (const QString& statement : statements.mid(1))
            f.db.run(statement);
    }
    const ImportOutcome outcome = f.pathFind(lines);
    // 0 when nothing is listed, in which case there is no number to replace.
    const qlonglong firstManifest = outcome.inconsistencies.isEmpty() ? 0 : outcome.inconsistencies.first().romaneio;
    QStringList shownMessages = f.messages();
    // No full stop in the pattern here: in the message about the toll the number is followed by a
    // bracket.
    if (firstManifest)
        shownMessages.replaceInStrings(QStringLiteral("romaneio %1").arg(firstManifest), QStringLiteral("romaneio M1"));
    QCOMPARE(Fixture::listed(outcome), listed);
    QCOMPARE(shownMessages, messages);
    QCOMPARE(f.state(), state);
}

void TestRouteImport::pathFindMonitoringLayout_data()
{
    // One route identity per detail line, for orders 3001, 3002 and 3003 in turn.
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<double>("result");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("messages");

    const QString idRoute = QStringLiteral("Atenção, todos os pedidos devem ter o mesmo idRoute.");
    // A blank identity on the first line does not count as a different one.
    QTest::newRow("one route identity") << QStringList{{}, QStringLiteral("R-77"), QStringLiteral("R-77")} << 1.0
                                        << QStringList{}
                                        << QStringList{QStringLiteral("information: Arquivo importado com sucesso!")};
    // The three outcomes depend on where the other identity stands: in the middle the file is
    // checked to its end and rejected with 0.
    QTest::newRow("a foreign identity in the middle")
        << QStringList{QStringLiteral("R-77"), QStringLiteral("R-99"), QStringLiteral("R-77")} << 0.0
        << QStringList{QStringLiteral("3002;ABC-1234;") + idRoute}
        << QStringList{QStringLiteral("error: ") + rejectedMessage};
    // On the last line the same fault gives -1, and the message shown is the one about the
    // identity instead of the general rejection.
    QTest::newRow("a foreign identity last")
        << QStringList{QStringLiteral("R-77"), QStringLiteral("R-77"), QStringLiteral("R-99")} << -1.0
        << QStringList{QStringLiteral("3003;ABC-1234;") + idRoute} << QStringList{QStringLiteral("error: ") + idRoute};
}

void TestRouteImport::pathFindMonitoringLayout()
{
    QFETCH(QStringList, routes);
    QFETCH(double, result);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, messages);
    Fixture f;
    // These three values together make usesPathFindMonitoringLayout choose the layout with route
    // identities; they must be set before the settings are read.
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 3, "
                            "utiliza_monitoramento_viagem = 1, layout_integracao = 'P'"));
    QStringList lines{
        header(QStringLiteral("ABC-1234"), QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("0"))};
    // Orders rise while stops fall: i = 0 gives order 3001 at stop 3, i = 2 gives order 3003 at
    // stop 1. A loading order taken from the place in the file would therefore be noticed.
    for (int i = 0; i < routes.size(); ++i) {
        lines << monitoringDetail(
            QStringLiteral("C%1").arg(i + 1), routes[i], QString::number(3 - i), QString::number(3001 + i));
    }
    const ImportOutcome outcome = f.pathFind(lines);
    QCOMPARE(outcome.result > 0 ? 1.0 : outcome.result, result);
    QCOMPARE(Fixture::listed(outcome), listed);
    QCOMPARE(f.messages(), messages);
    // The first two rows of state() are the return and its one manifest, so the three orders start
    // at index 2. Order 3001 came with a blank identity and is stored with R-77, the one its
    // neighbours carry.
    if (result > 0) {
        // The loading order comes back from the server's re-sequencing: the file's stops, 3, 2, 1.
        QCOMPARE(f.state().mid(2, 3),
                 (QStringList{QStringLiteral("3001 M1 3 R-77/C1/POI-C1 ABC-1234@3"),
                              QStringLiteral("3002 M1 2 R-77/C2/POI-C2 ABC-1234@2"),
                              QStringLiteral("3003 M1 1 R-77/C3/POI-C3 ABC-1234@1")}));
    }
}

// A host without the key from orders to manifests may keep the number of a manifest that is gone: the order
// has no manifest, so it is routed.
void TestRouteImport::aManifestNumberWithoutItsManifestIsNoManifest()
{
    Fixture f;
    // With the key in place the next UPDATE would be refused, as no manifest has that number.
    f.db.run(QStringLiteral("ALTER TABLE valto_ven.pedido DROP CONSTRAINT fk_pedido_romaneio"));
    f.db.run(QStringLiteral("UPDATE valto_ven.pedido SET sequencial_romaneio = 424242 WHERE sequencial_pedido = 3001"));
    const ImportOutcome outcome = f.roadnet({QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1")});
    QVERIFY2(outcome.result > 0, qPrintable(f.messages().join('\n')));
    // Being routed is not enough: the number now on the order must belong to a manifest that
    // exists.
    QVERIFY(f.db.value(QStringLiteral("SELECT sequencial_romaneio IN (SELECT sequencial_romaneio FROM "
                                      "valto_ven.romaneio) FROM valto_ven.pedido WHERE sequencial_pedido = 3001"))
                .toBool());
}

void TestRouteImport::analysisWritesNothing()
{
    Fixture f;
    // Reading the sequences catches what state() cannot: a number drawn from a sequence is not
    // given back by a rollback, so an analysis that drew one and undid its rows would still show
    // here.
    const auto sequences = [&f] {
        return f.db
            .value(QStringLiteral("SELECT (SELECT last_value FROM valto_ven.sq_romaneio) || '/' || "
                                  "(SELECT last_value FROM valto_ven.sq_retorno_roteirizador)"))
            .toString();
    };
    const QString before = sequences();
    f.db.run(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) VALUES (1, 5), (2, 6)"));
    // One line of each kind: an order that would be accepted, one cancelled or refused, one on a
    // route without a vehicle, and one that cannot be read.
    const ImportOutcome outcome = f.roadnet({QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                                             QStringLiteral("ABC-1234;1;2;2026-11-20;3007;1"),
                                             QStringLiteral("ZZZ-1;1;1;2026-11-20;3002;2"),
                                             QStringLiteral("ZZZ-1;1;2;2026-11-20;") + QChar(0)},
                                            ImportMode::Analysis);
    QStringList analysed;
    for (const AnalysedLine& line : outcome.analysis)
        analysed << QStringList{line.rota, line.placa, line.pedido.toString(), line.ordem, line.resultado}.join(
            QLatin1Char(';'));
    // One row per line of the file, accepted or not. Order 3002 is good but fails with its route's
    // vehicle. The last line has no route number to read, so the 2 is that of the route still
    // open.
    QCOMPARE(analysed,
             (QStringList{QStringLiteral("1;ABC-1234;3001;1;Aceito"),
                          QStringLiteral("1;ABC-1234;3007;2;O pedido está cancelado ou reprovado."),
                          QStringLiteral("2;ZZZ-1;3002;1;A rota não tem veículo cadastrado."),
                          QStringLiteral("2;;;;A linha 4 do arquivo não pôde ser lida: ela contém um caractere nulo "
                                         "(NUL).")}));
    // One accepted line and three others make the "1 de 4" and the 3; the general rejection
    // message is not shown in this mode.
    QCOMPARE(f.messages(),
             QStringList{QStringLiteral("information: Análise do arquivo: 1 de 4 pedido(s) seriam importados; 3 "
                                        "inconsistência(s). Nada foi gravado.")});
    QCOMPARE(f.state(), untouched);
    QCOMPARE(sequences(), before);
    // A clean file analysed twice in one session: still nothing kept, and the same numbers shown.
    QVERIFY(f.roadnet({QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1")}, ImportMode::Analysis).result > 0);
    QCOMPARE(f.state(), untouched);
    QCOMPARE(sequences(), before);
    // Nor does a PathFind analysis with a toll expense draw the fleet's numbers.
    f.db.run(
        QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 3, id_tipo_despesa_pedagio = 77"));
    // The fleet's two sequences are watched apart from the first pair, as only a toll expense
    // would draw from them.
    const auto fleet = [&f] {
        return f.db
            .value(QStringLiteral("SELECT (SELECT last_value FROM valto_fro.sq_lancamento_despesa) || '/' || "
                                  "(SELECT last_value FROM valto_fro.sq_item_lancamento_despesa)"))
            .toString();
    };
    const QString fleetBefore = fleet();
    // A toll of 5 with expense type 77 set is what makes an import write an expense, so this
    // analysis goes down that path.
    QVERIFY(
        f.pathFind({header(QStringLiteral("ABC-1234"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("5")),
                    detail(QStringLiteral("ABC1234"), QStringLiteral("1"), QStringLiteral("3001"))},
                   ImportMode::Analysis)
            .result > 0);
    QCOMPARE(fleet(), fleetBefore);
    QCOMPARE(f.state(), untouched);
    // The scratch keys are left as they were.
    QCOMPARE(f.db.value(QStringLiteral("SELECT string_agg(chave || ':' || numero, ',' ORDER BY chave) "
                                       "FROM valto.clausula_in"))
                 .toString(),
             QStringLiteral("1:5,2:6"));
}

// The routes are imported; the user is told that the loading orders were not renumbered.
void TestRouteImport::resequencingFailureAfterTheCommit()
{
    Fixture f;
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 3"));
    // Renamed so that the call made after the import has been committed finds no function and
    // fails, without any change to the data.
    f.db.run(QStringLiteral("ALTER FUNCTION valto_ven.pkg_romaneio_ajusta_sequencia_pedidos(bigint) RENAME TO fora"));
    const ImportOutcome outcome =
        f.pathFind({header(QStringLiteral("ABC-1234"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("0")),
                    detail(QStringLiteral("ABC1234"), QStringLiteral("1"), QStringLiteral("3001"))});
    QVERIFY(outcome.result > 0);
    // The warning takes the place of the success message, while the result stays positive because
    // the routes are kept.
    QCOMPARE(f.ui.shown.size(), 1);
    QCOMPARE(f.ui.shown.first().kind, MessageKind::Warning);
    QVERIFY(f.ui.shown.first().text.startsWith(QStringLiteral("Os pedidos foram importados, mas não foi possível "
                                                              "ajustar a ordem de carregamento dos romaneios.")));
    // The return is still there after the failure, with its 92 + 62 = 154 bytes.
    QCOMPARE(f.state().first(), QStringLiteral("R rotas.txt F 154"));
}

// The imports talk to the user through the scripted ui, so the whole test runs without a display.
QTEST_GUILESS_MAIN(TestRouteImport)
#include "tst_route_import.moc"
