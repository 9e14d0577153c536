// Errors that escape a handler: the server's translation in the error window, the copy of the
// technical details, and the online accounting's inconsistencies with their window and report.

#include "shell/core/database.h"
#include "shell/core/error_translation.h"
#include "shell/core/formatting.h"
#include "shell/widgets/tf_erro.h"
#include "shell/widgets/tf_processar_contabilizacao_inconsistencia.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

// Feeds error texts to TF_Erro::Translate and checks which window opens and what it holds.
// Ordinary texts are matched against the patterns in valto.mensagem_erro and end in the error
// window, while a text with the upper-case marker CTB_ONLINE leads to the list of accounting
// inconsistencies. Fixture joins a test database, the Database attached to it and a ScriptedUi
// that records windows, messages and the clipboard. Tests for the accounting path must add their
// pending errors before calling Translate, because with none recorded no window opens.
struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    // Declared last because it is built from db and ui: members are initialised in declaration
    // order and destroyed in reverse, so both outlive the window.
    TF_Erro window{db, ui};

    Fixture()
    {
        db.attach(testDb.connection());
        // The percent signs let the pattern match anywhere in an error text, and the stored
        // message holds a real line break that the tests expect to see again.
        testDb.exec(QStringLiteral("INSERT INTO valto.mensagem_erro (padrao, mensagem) VALUES "
                                   "('%saldo insuficiente%', 'Saldo insuficiente.\nVerifique o estoque.')"));
    }

    // Adds count rows dated one day further back each, with keys NF1, NF2 and so on. The repeated
    // phrase is 28 characters long, so integer division plus one gives a text of at least the
    // wanted length: 60 becomes 3 repeats or 84 characters, 900 becomes 33 repeats or 924.
    void addAccountingErrors(int count, int descriptionLength) const
    {
        testDb.exec(QStringLiteral("INSERT INTO valto_fis.contabilizacao_pendente_erro "
                                   "(codigo_empresa, data, chave, especie, documento, mensagem) "
                                   "SELECT 1, valto.sysdate() - make_interval(days => g), 'NF' || g, 'NFE', "
                                   "'Doc ' || g, repeat('Conta contábil sem vínculo. ', :n / 28 + 1) "
                                   "FROM generate_series(1, :count) g"),
                    {{QStringLiteral("count"), count}, {QStringLiteral("n"), descriptionLength}});
    }

    // A table name cannot be a bound value, so it is joined into the statement; callers pass fixed
    // names.
    int rows(const QString& table) const
    {
        return testDb.value(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }
};

// Counts page objects by searching the raw bytes of the file. The four searches each demand a
// separator after "Page", so the "/Type /Pages" node of the page tree is not counted. A file that
// cannot be opened gives -1, which fails any minimum the caller asks for.
int pdfPages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = file.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ") +
               pdf.count("/Type /Page/"));
}

} // namespace

class TestErrorPresentation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ordinaryErrorShowsTheServersMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("known text") << "ERROR:  saldo insuficiente no item 3"
                                    << "Saldo insuficiente.\nVerifique o estoque.";
        // The accounting path is taken for CTB_ONLINE in capitals; the same word in lower case is
        // treated as an ordinary error and translated by its pattern.
        QTest::newRow("marker in lower case") << "ctb_online: saldo insuficiente"
                                              << "Saldo insuficiente.\nVerifique o estoque.";
    }
    void ordinaryErrorShowsTheServersMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Fixture f;
        f.window.Translate(text);
        QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_Erro")});
        QCOMPARE(f.window.Memo1()->toPlainText(), shown);
        // The technical text stays exactly as received, even when the window shows a translation.
        QCOMPARE(f.window.sMensagemTecnica(), text);
    }

    void unknownTextComesBackReadable()
    {
        Fixture f;
        const QString text = QStringLiteral("ERROR:  column \"xyz\" does not exist\nLINE 1: select xyz\n(42703)");
        f.window.Translate(text);
        const QString shown = f.window.Memo1()->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("column \"xyz\" does not exist")), qPrintable(shown));
        // With no pattern to match, the server's own words are shown, but without the leading
        // severity word.
        QVERIFY(!shown.startsWith(QStringLiteral("ERROR")));
    }

    void secondErrorReplacesTheFirstAndTheCopyHasBothParts()
    {
        Fixture f;
        f.window.Translate(QStringLiteral("primeiro erro"));
        f.window.Translate(QStringLiteral("ORA-20001: saldo insuficiente"));
        QCOMPARE(f.window.sMensagemTecnica(), QStringLiteral("ORA-20001: saldo insuficiente"));
        f.window.Copiarinformaestcnicas1Click();
        // The copy turns the message's line feed into a carriage return and line feed, and holds
        // nothing of the first error.
        QCOMPARE(f.ui.clipboard,
                 QStringLiteral("****** Mensagem Exibida ******\r\nSaldo insuficiente.\r\nVerifique o estoque.\r\n\r\n"
                                "****** Mensagem Técnica ******\r\nORA-20001: saldo insuficiente\r\n"));
    }

    void errorWindowIsOpaqueWithAFrame()
    {
        Fixture f;
        f.window.Translate(QStringLiteral("saldo insuficiente"));
        const QImage picture = f.window.grab().toImage();
        // The size is pinned first because the pixel positions below depend on it: the last pixel
        // of a 479 by 208 picture is at 478, 207.
        QCOMPARE(picture.size(), QSize(479, 208));
        QCOMPARE(QColor(picture.pixel(0, 0)), QColor(0x80, 0x80, 0x80));     // the frame
        QCOMPARE(QColor(picture.pixel(478, 207)), QColor(0x80, 0x80, 0x80)); // all around
        QCOMPARE(QColor(picture.pixel(400, 40)), QColor(Qt::white));         // no see-through inside
        QCOMPARE(QColor(picture.pixel(300, 150)), QColor(Qt::white));        // the text's own background
    }

    void lostConnectionStillShowsTheError()
    {
        Fixture f;
        // The text would match the stored pattern, but with the connection closed the table cannot
        // be read. The raw text therefore comes first, followed by the notice about the lost
        // connection.
        f.testDb.connection().close();
        f.window.Translate(QStringLiteral("saldo insuficiente"));
        const QString shown = f.window.Memo1()->toPlainText();
        QVERIFY(shown.startsWith(QStringLiteral("saldo insuficiente")));
        QVERIFY2(shown.contains(QStringLiteral("A conexão com o banco de dados foi perdida: nada mais pode ser lido "
                                               "nem gravado.")),
                 qPrintable(shown));
        QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_Erro")});
    }

    void accountingErrorListsTheInconsistenciesThenClearsThem()
    {
        Fixture f;
        f.addAccountingErrors(3, 60);
        int listed = -1;
        QString footer;
        // Runs while the modal window is open, so the row count and footer are read here and kept
        // for the checks after Translate returns. A window of another class leaves listed at -1.
        f.ui.onModal = [&](QWidget* window) {
            auto* accounting = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(window);
            listed = accounting ? accounting->rowCount() : -1;
            footer = window->findChild<QLabel*>(QStringLiteral("FooterEmpresa"))->text();
            return 0;
        };
        f.window.Translate(QStringLiteral("ORA-20100: CTB_ONLINE - falha na contabilização"));
        QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_ProcessarContabilizacaoInconsistencia")});
        QCOMPARE(listed, 3);
        QCOMPARE(footer, QStringLiteral("Total:3"));
        // Both the recorded inconsistencies and the pending errors must be gone afterwards,
        // otherwise the next accounting error would list them again.
        QCOMPARE(f.rows(QStringLiteral("valto_fis.inconsistencia_contabilizacao")), 0);
        QCOMPARE(f.rows(QStringLiteral("valto_fis.contabilizacao_pendente_erro")), 0);
        QVERIFY(f.window.sMensagemTecnica().isEmpty()); // the error's own text is not shown on this path
    }

    void accountingErrorWithNothingRecordedShowsNoWindow()
    {
        Fixture f;
        f.window.Translate(QStringLiteral("CTB_ONLINE"));
        QVERIFY(f.ui.modalWindows.isEmpty());
        QVERIFY(f.ui.shown.isEmpty());
    }

    void accountingWindowHeaderTexts()
    {
        Fixture f;
        f.testDb.exec(QStringLiteral("INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) "
                                     "VALUES (4, 'Comercial Paraná ltda') ON CONFLICT (codigo_empresa) DO UPDATE "
                                     "SET razao_social = excluded.razao_social"));
        // Moves the server's clock 40 days back, so a period taken from the workstation's date
        // would not match.
        f.testDb.setServerClockOffset(-40 * 86400);
        const QString day = formatDate(f.db.DataHoraServidor().date());
        {
            TF_ProcessarContabilizacaoInconsistencia window(f.db, f.ui);
            QCOMPARE(window.sEmpresaContabil(), QStringLiteral("<Todas>"));
            // No errors are recorded here, and the period starts and ends on the server's current
            // day.
            QCOMPARE(window.sPeriodoContabil(), day + QStringLiteral(" a ") + day);
        }
        // Sets the company in the database session. The window built earlier showed "<Todas>"
        // because none had been set, so a new window is needed to read the change.
        f.db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(4)"));
        TF_ProcessarContabilizacaoInconsistencia window(f.db, f.ui);
        // The expected text raises the ASCII letters only; the accented letter stays as it was
        // stored.
        QCOMPARE(window.sEmpresaContabil(), QStringLiteral("COMERCIAL PARANá LTDA"));
    }

    void reportBandsGrowAndPagesBreak()
    {
        Fixture f;
        f.addAccountingErrors(40, 900);
        // This test does not go through Translate, so it takes the steps itself and in this order:
        // record the pending errors, load them into the window, then print.
        accounting::recordInconsistencies(f.db);
        TF_ProcessarContabilizacaoInconsistencia window(f.db, f.ui);
        window.Q_Inconsistencia();
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("relatorio.pdf")));
        // A fixed time keeps the printed report independent of the day the test runs.
        window.printReport(printer, QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
        // 40 descriptions of about 900 characters need far more than one A4 page.
        QVERIFY2(pdfPages(printer.outputFileName()) >= 4,
                 qPrintable(QString::number(pdfPages(printer.outputFileName()))));
    }
};

QTEST_MAIN(TestErrorPresentation)
#include "tst_error_presentation.moc"
