// Visilog's two workbooks read back with an independent reader: sheet names, titles, widths, cell
// types, the empty date cell; and the maker's questions and messages.

#include "dispatch/core/visilog_workbooks.h"
#include "shell/core/database.h"
#include "shell/core/progress.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"
#include "support/workbook_reader.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

// Writes Visilog's order and client workbooks and reads them back to compare cells, titles and
// widths. Two tests build a sheet and save it directly with writeXlsx; the others call writeOrders
// and writeClients, which choose the file name and report failures through the user interface held
// by Maker. This helper makes an order with fixed contents, so that a test varies just the number
// and the delivery time; a null time stands for an order without a delivery date.
TPedidoRastreador order(const QString& number, const QDateTime& delivery)
{
    TPedidoRastreador o;
    o.FDocumento = number;
    o.FCNPJCliente = QStringLiteral("200");
    o.FNome = QStringLiteral("Padaria São João");
    o.FDTPrevistaOperacao = delivery;
    o.FPeso = 7.9;
    o.FVolume = 19;
    o.FValor = 249;
    o.FTempoServico = 30;
    o.FEndereco = QStringLiteral("Rua das Flores, 123");
    o.FNumero = QStringLiteral("123");
    o.FCEP = QStringLiteral("01310100");
    o.FSituacaoIntegracao = QStringLiteral("E");
    return o;
}

// The reader returns the workbook as JSON, with the sheets in an array; each of these workbooks is
// checked by its first sheet.
QJsonObject firstSheet(const QString& path)
{
    return test::readWorkbook(path)[QStringLiteral("sheets")][0].toObject();
}

// Both indexes start at zero and row 0 holds the titles, so the first record is row 1.
QJsonValue cell(const QJsonObject& sheet, int row, int column)
{
    return sheet[QStringLiteral("rows")][row][column];
}

// The order of the members matters: context is built from db, ui and progress and must come after
// them, and db comes after testDb so that it is destroyed first.
struct Maker {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    NoProgress progress;
    DispatchContext context{db, ui, progress};
    QTemporaryDir dir;

    // Attaches to the test database's own connection, so changes made through testDb, such as the
    // shifted clock, are seen by the code under test.
    Maker() { db.attach(testDb.connection()); }
};

} // namespace

class TestVisilogWorkbooks : public QObject {
    Q_OBJECT

private:
    // Shared by the two tests that save directly, which use different file names. The maker tests
    // write into the folder of their own Maker.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void ordersWorkbook()
    {
        const QString path = m_dir.filePath(QStringLiteral("PED.xls"));
        // A failure to write throws, and fails the test.
        writeXlsx(path,
                  visilog::ordersSheet(
                      {order("2001", QDateTime(QDate(2026, 11, 20), QTime(0, 0))), order("2002", QDateTime())}));
        const QJsonObject sheet = firstSheet(path);
        QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("Pedidos_xls"));
        const QJsonArray titles = sheet[QStringLiteral("rows")][0].toArray();
        // Twenty-four titles mean columns 0 to 23; the checks on columns 22 and 23 depend on that
        // count.
        QCOMPARE(titles.size(), 24);
        QCOMPARE(titles[4][QStringLiteral("value")].toString(), QStringLiteral("Dt Prevista de Operacao"));
        QCOMPARE(titles[22][QStringLiteral("value")].toString(), QStringLiteral("Tipo Trans (D,I)"));
        const QJsonArray widths = sheet[QStringLiteral("widths")].toArray();
        // The cast drops the fraction that a stored width can carry: 12.7 would pass as 12.
        QCOMPARE(int(widths[0].toDouble()), 12);
        QCOMPARE(int(widths[4].toDouble()), 26);
        QCOMPARE(int(widths[23].toDouble()), 16);
        QCOMPARE(cell(sheet, 1, 0)[QStringLiteral("type")].toInt(), 1); // the order number as text
        QCOMPARE(cell(sheet, 1, 0)[QStringLiteral("value")].toString(), QStringLiteral("2001"));
        QCOMPARE(cell(sheet, 1, 2)[QStringLiteral("value")].toString(), QStringLiteral("Padaria São João"));
        // The types seen in this test are 0 for an empty cell, 1 for text, 2 for a number and 3
        // for a date. Here the delivery must be a real date cell, not a text that looks like one.
        QCOMPARE(cell(sheet, 1, 4)[QStringLiteral("type")].toInt(), 3);
        QCOMPARE(cell(sheet, 1, 4)[QStringLiteral("value")].toString(), QStringLiteral("2026-11-20T00:00:00"));
        QCOMPARE(cell(sheet, 1, 5)[QStringLiteral("type")].toInt(), 2);
        QCOMPARE(cell(sheet, 1, 5)[QStringLiteral("value")].toDouble(), 7.9);
        QCOMPARE(cell(sheet, 1, 9)[QStringLiteral("value")].toDouble(), 0.0); // "Inicio Janela" written as 0
        QCOMPARE(cell(sheet, 2, 4)[QStringLiteral("type")].toInt(), 0);       // no delivery date: empty
    }

    void clientsWorkbook()
    {
        TClienteRastreador client;
        client.FIDEntrada = QStringLiteral("I");
        client.FCNPJ = QStringLiteral("200");
        client.FNome = QStringLiteral("Padaria e Confeitaria São João");
        client.FCodRegiao = QStringLiteral("3");
        client.FDescRegiao = QStringLiteral("GRANDE SÃO PAULO");
        const QString path = m_dir.filePath(QStringLiteral("CLI.xls"));
        writeXlsx(path, visilog::clientsSheet({client}));
        const QJsonObject sheet = firstSheet(path);
        QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("Clientes_xls"));
        const QJsonArray titles = sheet[QStringLiteral("rows")][0].toArray();
        // Thirty-six titles, so 35 is the last column; checking the first and the last title
        // catches a column added or lost in between.
        QCOMPARE(titles.size(), 36);
        QCOMPARE(titles[0][QStringLiteral("value")].toString(), QStringLiteral("ID_Entrada"));
        QCOMPARE(titles[35][QStringLiteral("value")].toString(), QStringLiteral("Longitude Transp"));
        QCOMPARE(int(sheet[QStringLiteral("widths")][31].toDouble()), 21);
        QCOMPARE(cell(sheet, 1, 0)[QStringLiteral("value")].toString(), QStringLiteral("I"));
        QCOMPARE(cell(sheet, 1, 23)[QStringLiteral("value")].toString(), QStringLiteral("3"));
        // The record sets no latitude, yet the cell must hold a number rather than stay empty.
        QCOMPARE(cell(sheet, 1, 12)[QStringLiteral("type")].toInt(), 2); // latitude, a number
    }

    void makerNamesTheWorkbookAndNeverReplacesOne()
    {
        Maker m;
        // Stores the difference between the wanted time and the present one, so the server's clock
        // reads 08:30:15 at this moment and then runs on.
        m.testDb.exec(QStringLiteral("UPDATE valto.relogio_servidor SET deslocamento = "
                                     "TIMESTAMP '2026-11-20 08:30:15' - LOCALTIMESTAMP(0)"));
        const QList<TPedidoRastreador> orders{order("2001", QDateTime())};
        const ExportResult first = visilog::writeOrders(m.context, m.dir.path(), orders);
        QVERIFY(first.written);
        // The comparison stops at the minute because the clock is running: starting at second 15,
        // the write has some 45 seconds before 0830 would no longer match.
        QVERIFY2(first.path.startsWith(QStringLiteral("PED20112026_0830")) && first.path.endsWith(".xls"),
                 qPrintable(first.path));
        // The result holds a bare file name, which has to be joined to the folder before use.
        QVERIFY(QFileInfo::exists(m.dir.filePath(first.path)));

        // A workbook of that name already there (for this second and the next ones): it stays as it was,
        // and the new one takes the counter, without a question.
        const QDateTime now = m.db.DataHoraServidor();
        // Takes the names for the present second and the next two, so that the coming write meets
        // an existing file even if the clock ticks in between.
        QStringList existing;
        for (int second = 0; second < 3; ++second) {
            existing << dispatch_files::timeStampName(
                QStringLiteral("PED"), now.addSecs(second), QStringLiteral(".xls"));
            QFile file(m.dir.filePath(existing.last()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("antigo");
        }
        const ExportResult second = visilog::writeOrders(m.context, m.dir.path(), orders);
        QVERIFY(m.ui.texts(MessageKind::Confirmation).isEmpty());
        QVERIFY(second.written);
        // Chopping six characters removes _1.xls: PED20112026_083016_1.xls becomes
        // PED20112026_083016, and with .xls added it must be one of the names taken above. That
        // proves the counter was added because of a clash.
        QVERIFY2(existing.contains(second.path.chopped(6) + QStringLiteral(".xls")) && second.path.endsWith("_1.xls"),
                 qPrintable(second.path));
        // The old text is six bytes long, so a size of 6 shows that the file was neither replaced
        // nor emptied.
        for (const QString& name : std::as_const(existing))
            QCOMPARE(QFileInfo(m.dir.filePath(name)).size(), 6);
        // Opening the numbered file proves that it is a complete workbook and not just a reserved
        // name.
        QCOMPARE(test::readWorkbook(m.dir.filePath(second.path))["sheets"][0]["name"].toString(),
                 QStringLiteral("Pedidos_xls"));
    }

    void makerReportsAFolderItCannotSaveIn()
    {
        Maker m;
        // Neither nao nor the folder below it exists, so opening the file fails without any need
        // to change permissions.
        const QString missing = m.dir.filePath(QStringLiteral("nao/existe"));
        const ExportResult result = visilog::writeClients(m.context, missing, {TClienteRastreador{}});
        QVERIFY(!result.written);
        // The name is returned even when the write fails; the test needs it to rebuild the
        // expected message, since it contains the time.
        QVERIFY(result.path.startsWith(QStringLiteral("CLI")));
        const QString path = missing + '/' + result.path;
        // Comparing the whole list requires exactly one warning. The path appears twice, once from
        // the maker and once from the writer's own error, followed by the system's reason.
        QCOMPARE(m.ui.texts(MessageKind::Warning),
                 QStringList{QStringLiteral("Erro ao Salvar o arquivo no caminho ") + path +
                             QStringLiteral(" (Não foi possível criar o arquivo ") + path +
                             QStringLiteral(": No such file or directory)")});
        // The maker must not create the missing folder on its own, not even when it reports the
        // failure.
        QVERIFY(!QFileInfo::exists(missing));
    }

    void makerNeedsTheExportFolder()
    {
        Maker m;
        // An empty folder means that none is configured. This is reported as an error with the
        // shared message, unlike the warning for a folder that cannot be written to.
        const ExportResult result = visilog::writeOrders(m.context, QString(), {order("1", QDateTime())});
        QVERIFY(!result.written);
        QCOMPARE(m.ui.texts(MessageKind::Error), QStringList{dispatch_files::exportFolderMessage});
    }
};

QTEST_GUILESS_MAIN(TestVisilogWorkbooks)
#include "tst_visilog_workbooks.moc"
