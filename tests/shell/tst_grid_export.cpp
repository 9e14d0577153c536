// Exporting a grid to a spreadsheet file: the file dialog's answers, the formats by extension, and
// what lands in the file (every row, visible columns in their order, typed values).

#include "shell/core/error.h"
#include "shell/widgets/grid_export_view.h"
#include "support/scripted_ui.h"
#include "support/workbook_reader.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using routing::test::ScriptedUi;

namespace {

// Three columns: a text, a number and a date; the grid hides none, moves the date first.
struct Grid {
    // Starts with no rows and three columns. The model is declared before the view, so the view is
    // destroyed first and does not outlive its model.
    QStandardItemModel model{0, 3};
    QTableView view;

    // Row i gets the weight 1234.5 + i and the date 1 + i December 2026, so tests can compute the
    // expected cells from the row number. More than 31 rows would run past the end of the month
    // and give invalid dates.
    Grid(int rows = 3)
    {
        model.setHorizontalHeaderLabels({QStringLiteral("Cliente"), QStringLiteral("Peso"), QStringLiteral("Emissão")});
        for (int i = 0; i < rows; ++i) {
            auto* name = new QStandardItem(QStringLiteral("Padaria São José %1").arg(i));
            auto* weight = new QStandardItem;
            // Stored as a double, and the date below as a QDate, because the export can only write
            // typed cells if the model holds typed values.
            weight->setData(1234.5 + i, Qt::EditRole);
            auto* date = new QStandardItem;
            date->setData(QDate(2026, 12, 1 + i), Qt::EditRole);
            model.appendRow({name, weight, date});
        }
        view.setModel(&model);
        // Changes the visual order to date, client, weight. The logical column numbers in the
        // model stay 0, 1 and 2.
        view.horizontalHeader()->moveSection(2, 0);
    }
};

const QString done = QStringLiteral("Exportação do grid concluída.");

} // namespace

class TestGridExport : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class, so they use different file names; a name already on disk
    // would bring up the replace question.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void writesEveryRowTypedInTheGridsColumnOrder_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xlsx in upper case") << "grid.XLSX";
        QTest::newRow("xls") << "grid.xls";
    }
    void writesEveryRowTypedInTheGridsColumnOrder()
    {
        QFETCH(QString, fileName);
        Grid grid;
        // Takes the logical index, so this hides the client column although the date is now shown
        // first. Date and weight remain, in that order.
        grid.view.setColumnHidden(0, true);
        grid.view.selectRow(1); // selection does not limit the export
        ScriptedUi ui;
        const QString path = m_dir.filePath(fileName);
        // Queues the answer the scripted file dialog will give. With nothing queued the dialog
        // counts as cancelled.
        ui.fileNames << path;
        ExportaGridExcel(ui, grid.view);
        QCOMPARE(ui.fileDialogTitles, QStringList{QStringLiteral("Exportar dados do grid")});
        QCOMPARE(ui.texts(MessageKind::Information), QStringList{done});

        const QJsonArray rows = test::readWorkbook(path)[QStringLiteral("sheets")][0][QStringLiteral("rows")].toArray();
        // Three data rows and the header, although just one row is selected.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0][0][QStringLiteral("value")].toString(), QStringLiteral("Emissão"));
        QCOMPARE(rows[0][1][QStringLiteral("value")].toString(), QStringLiteral("Peso"));
        QCOMPARE(rows[0].toArray().size(), 2);
        for (int i = 0; i < 3; ++i) {
            const QJsonArray row = rows[i + 1].toArray();
            // The cell type is checked beside the value, since a date or number written as plain
            // text could still read correctly.
            QCOMPARE(row[0][QStringLiteral("type")].toInt(), 3);
            QCOMPARE(row[0][QStringLiteral("value")].toString(),
                     QDate(2026, 12, 1 + i).toString(Qt::ISODate) + "T00:00:00");
            QCOMPARE(row[1][QStringLiteral("type")].toInt(), 2);
            QCOMPARE(row[1][QStringLiteral("value")].toDouble(), 1234.5 + i);
        }
    }

    void exportFollowsTheGridsFilter()
    {
        // Five rows number the clients 0 to 4, so "José 3" matches exactly one of them.
        Grid grid(5);
        QSortFilterProxyModel filter;
        filter.setSourceModel(&grid.model);
        filter.setFilterKeyColumn(0);
        filter.setFilterFixedString(QStringLiteral("José 3"));
        grid.view.setModel(&filter);
        ScriptedUi ui;
        ui.fileNames << m_dir.filePath(QStringLiteral("filtered.xlsx"));
        ExportaGridExcel(ui, grid.view);
        const QJsonArray rows = test::readWorkbook(m_dir.filePath(
            QStringLiteral("filtered.xlsx")))[QStringLiteral("sheets")][0][QStringLiteral("rows")]
                                    .toArray();
        // The header and the one row the filter lets through; exporting from the source model
        // would give 6.
        QCOMPARE(rows.size(), 2);
    }

    void unsupportedExtensionIsRefused()
    {
        Grid grid;
        ScriptedUi ui;
        const QString path = m_dir.filePath(QStringLiteral("grid.csv"));
        ui.fileNames << path;
        try {
            ExportaGridExcel(ui, grid.view);
            // Reached only if the export did not throw, which would mean the extension had been
            // accepted.
            QFAIL("exported");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Extensão de arquivo não suportada!"));
        }
        QVERIFY(!QFile::exists(path));
        QVERIFY(ui.texts(MessageKind::Information).isEmpty());
    }

    void existingFileIsReplacedOnlyOnYes_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("No keeps the file") << false;
        QTest::newRow("Yes replaces it") << true;
    }
    void existingFileIsReplacedOnlyOnYes()
    {
        QFETCH(bool, answer);
        Grid grid;
        // Gives each data row its own file, existing-0.xlsx for No and existing-1.xlsx for Yes, so
        // one run cannot disturb the other.
        const QString path = m_dir.filePath(QStringLiteral("existing-%1.xlsx").arg(answer));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        ScriptedUi ui;
        ui.fileNames << path;
        ui.confirmAnswers << answer;
        ExportaGridExcel(ui, grid.view);
        QCOMPARE(ui.texts(MessageKind::Confirmation),
                 QStringList{QStringLiteral("Arquivo já existe. Deseja substituí-lo?")});
        // The old content is 3 bytes long and a workbook is far larger, so a size of 3 means the
        // file was kept. That must be the case exactly when the answer was No.
        QCOMPARE(QFileInfo(path).size() == 3, !answer);
        QCOMPARE(ui.texts(MessageKind::Information), answer ? QStringList{done} : QStringList());
    }

    void cancellingTheDialogDoesNothing()
    {
        Grid grid;
        ScriptedUi ui;
        ExportaGridExcel(ui, grid.view);
        // The list of shown messages is empty: neither a success message nor an error follows a
        // cancelled dialog.
        QVERIFY(ui.shown.isEmpty());
    }
};

QTEST_MAIN(TestGridExport)
#include "tst_grid_export.moc"
