/*
 * Lists the recorded accounting inconsistencies in a grid and prints them as a paged A4 report.
 * The constructor builds the window and reads the company name and the server's date;
 * Q_Inconsistencia() then has to be called to fill the list. Grid, footer total and report all
 * read that one list, so printing runs no query. The report is painted in bands from the top down,
 * the running height kept in ReportPainter.
 */
#include "shell/widgets/tf_processar_contabilizacao_inconsistencia.h"

#include "shell/core/database.h"
#include "shell/core/error_translation.h"
#include "shell/core/formatting.h"
#include "shell/core/record_list_model.h"
#include "shell/core/ui.h"
#include "ui_tf_processar_contabilizacao_inconsistencia.h"

#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace routing {

namespace {

// One column of the printed report, its width in millimetres so that the layout does not depend on
// the printer's resolution.
struct ReportColumn {
    QString title;
    QString field;
    double widthMm;
};

// Title order of the report; each detail value sits under its title.
const QList<ReportColumn>& reportColumns()
{
    // The widths add up to 197 mm; A4 is 210 mm wide and the side margins of 6.35 mm leave 197.3,
    // so a wider column must take its space from another.
    static const QList<ReportColumn> columns = {
        {QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), 16},
        {QStringLiteral("Espécie"), QStringLiteral("ESPECIE"), 18},
        {QStringLiteral("Documento"), QStringLiteral("DOCUMENTO"), 26},
        {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO_ERRO"), 92},
        {QStringLiteral("Data"), QStringLiteral("DATA"), 20},
        {QStringLiteral("Chave"), QStringLiteral("CHAVE"), 25},
    };
    return columns;
}

const QString hostLine = QStringLiteral("ERP - Integração Roteirização");

// Paints the report band by band, breaking pages before a band that would run into the footer.
class ReportPainter {
public:
    // Page size and resolution are read once here, so the printer's page layout has to be final
    // before this is built.
    ReportPainter(QPrinter& printer, QPainter& painter)
        : m_printer(printer)
        , m_painter(painter)
        , m_page(printer.pageLayout().paintRectPixels(printer.resolution()))
        , m_dotsPerMm(printer.resolution() / 25.4)
    {}

    // At 600 dots per inch a millimetre is about 23.6 dots, so 10 mm come to 236 once cut to an
    // integer.
    double mm(double value) const { return value * m_dotsPerMm; }
    int pageWidth() const { return m_page.width(); }
    // The lowest 10 mm of the printable area belong to the footer.
    int footerTop() const { return m_page.height() - int(mm(10)); }
    // Top of the next band, in dots from the top of the printable area; whoever draws a band moves
    // it on.
    int y = 0;
    int page = 1;

    // Draws nothing itself: the caller puts the footer on the old page first and the header on the
    // new one after.
    void newPage()
    {
        m_printer.newPage();
        ++page;
        y = 0;
    }

    // Starts at the current y, so a cell has to be asked for before y moves past its band.
    QRect cell(int x, int width, int height) const { return QRect(x, y, width, height); }

    QPrinter& m_printer;
    QPainter& m_painter;
    QRect m_page;
    double m_dotsPerMm;
};

QFont reportFont(int points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(Database& db,
                                                                                   Ui& ui,
                                                                                   QWidget* parent)
    : TF_Single_Form5(parent)
    , m_db(db)
    , m_dialogs(ui)
    , m_ui(std::make_unique<::Ui::TF_ProcessarContabilizacaoInconsistencia>())
{
    // The base has named the window after itself already, and the form only names a window without a name.
    setObjectName(QStringLiteral("TF_ProcessarContabilizacaoInconsistencia"));
    // The print button comes before the form's widgets: Tab and Enter move in the order the controls were made.
    QToolButton* print =
        addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"));
    connect(print, &QToolButton::clicked, this, &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    m_ui->setupUi(this);
    // The base lays the window out (its tool-bar strip above the content), so the form's widgets join its content.
    contentLayout()->addWidget(m_ui->cxGrid1DBTableView1, 1);
    contentLayout()->addWidget(m_ui->FooterEmpresa);

    // The window is the list's parent and frees it.
    m_list = new RecordListModel(this);
    m_list->setObjectName(QStringLiteral("Q_Inconsistencia"));
    m_ui->cxGrid1DBTableView1->setModel(m_list);

    // The constructor already asks the database for these, so creating the window can fail with a
    // database error.
    m_empresa = m_db.NomeEmpresa(m_db.EmpresaAtual());
    const QString today = formatDate(m_db.DataHoraServidor().date());
    // The period printed in the heading is a single day, the server's current date at both ends.
    m_periodo = today + QStringLiteral(" a ") + today;
}

// Placed where the generated form class is complete, as the unique_ptr's deletion needs.
TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::Q_Inconsistencia()
{
    Rows query = m_db.run(accounting::listSql());
    // Loaded before the columns are arranged: the field positions and header sections used below
    // come from the loaded list.
    m_list->load(query);
    // The order of this list is the order of the columns on screen, whatever order the query
    // returns them in.
    const QList<std::pair<QString, QString>> shown = {
        {QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("Empresa")},
        {QStringLiteral("DATA"), QStringLiteral("Data")},
        {QStringLiteral("CHAVE"), QStringLiteral("Chave")},
        {QStringLiteral("ESPECIE"), QStringLiteral("Espécie")},
        {QStringLiteral("DOCUMENTO"), QStringLiteral("Documento")},
        {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
    };
    QList<int> order;
    for (const auto& [field, caption] : shown) {
        m_list->setCaption(field, caption);
        order << m_list->fieldIndex(field);
    }
    QTableView* grid = m_ui->cxGrid1DBTableView1;
    // Fields the query returns beyond the listed ones stay in the model but out of sight.
    for (int column = 0; column < m_list->columnCount(); ++column)
        grid->setColumnHidden(column, !order.contains(column));
    // The current position is looked up at each step because earlier moves shift the sections.
    // With columns 0, 1, 2 and the order 2, 0, the first move gives 2, 0, 1, and column 0 is then
    // found at position 1, where it belongs.
    for (int visual = 0; visual < order.size(); ++visual)
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(order[visual]), visual);
    updateFooter();
}

int TF_ProcessarContabilizacaoInconsistencia::rowCount() const
{
    return m_list->rowCount();
}

void TF_ProcessarContabilizacaoInconsistencia::updateFooter()
{
    m_ui->FooterEmpresa->setText(QStringLiteral("Total:") + formatNumber(m_list->rowCount(), 0, true));
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // With a printer installed there is no dialog: the report goes to the printer QPrinter picks
    // by default.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        // No printer on this workstation: the report goes to a PDF file of the user's choice.
        const QString file = m_dialogs.saveFileName(
            QStringLiteral("Imprimir o relatório"), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
        if (file.isEmpty())
            return;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    }
    printReport(printer, QDateTime::currentDateTime());
}

void TF_ProcessarContabilizacaoInconsistencia::printReport(QPrinter& printer, const QDateTime& printedAt)
{
    // Size, orientation and margins come before the painter starts, so that they hold for the
    // first page and for the measurements ReportPainter takes.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(6.35, 6.35, 6.35, 19.05), QPageLayout::Millimeter);
    QPainter painter(&printer);
    ReportPainter report(printer, painter);

    const QFont titleFont = reportFont(12, true);
    const QFont headFont = reportFont(8, true);
    const QFont bodyFont = reportFont(8, false);
    // Measured against the printer: the screen's metrics would give a height far too small at its
    // resolution.
    const int line = QFontMetrics(bodyFont, &printer).height();

    // Draws from the current y and leaves it at the first row. With a line of 120 dots that is the
    // title's height plus 60, 120, 180, 120 and 40. It also leaves the bold heading font set.
    auto drawHeader = [&] {
        painter.setFont(titleFont);
        const int titleHeight = QFontMetrics(titleFont, &printer).height();
        painter.drawText(report.cell(0, report.pageWidth(), titleHeight),
                         Qt::AlignHCenter,
                         QStringLiteral("Relação Inconsistências Contabilização"));
        report.y += titleHeight + line / 2;
        painter.setFont(headFont);
        painter.drawText(
            report.cell(0, report.pageWidth(), line), Qt::AlignLeft, QStringLiteral("Empresa: ") + m_empresa);
        report.y += line;
        painter.drawText(
            report.cell(0, report.pageWidth(), line), Qt::AlignLeft, QStringLiteral("Período: ") + m_periodo);
        report.y += line + line / 2;
        int x = 0;
        for (const ReportColumn& column : reportColumns()) {
            painter.drawText(report.cell(x, int(report.mm(column.widthMm)), line), Qt::AlignLeft, column.title);
            // The rows cut each width to whole dots in the same way, which keeps the values
            // exactly under their titles.
            x += int(report.mm(column.widthMm));
        }
        report.y += line;
        painter.drawLine(0, report.y, report.pageWidth(), report.y);
        report.y += line / 3;
    };
    // Works from the fixed footer position and leaves y alone. The page number is read when it is
    // drawn, so this must run before newPage().
    auto drawFooter = [&] {
        painter.setFont(bodyFont);
        const int top = report.footerTop();
        painter.drawLine(0, top, report.pageWidth(), top);
        const QRect area(0, top + line / 3, report.pageWidth(), line);
        painter.drawText(area, Qt::AlignLeft, hostLine);
        painter.drawText(area, Qt::AlignHCenter, QStringLiteral("Emissão: ") + formatDateTime(printedAt));
        painter.drawText(area, Qt::AlignRight, QStringLiteral("Pag.: ") + QString::number(report.page));
    };

    drawHeader();
    // Set before the rows are measured; in the bold font left by the heading, texts would wrap
    // differently and the heights would be wrong.
    painter.setFont(bodyFont);
    for (int row = 0; row < m_list->rowCount(); ++row) {
        // The band grows with the description, which wraps at word boundaries.
        QList<QString> texts;
        // Starting from one line, a row whose values are all blank still takes up its space.
        int height = line;
        for (const ReportColumn& column : reportColumns()) {
            const QString text = displayText(m_list->value(row, column.field));
            texts << text;
            // The 4 dots taken off the width keep neighbouring columns apart, and the drawing
            // below takes off the same 4, so the text wraps as measured. The height of 100000 is
            // just room enough not to limit the result.
            const QRect bounds =
                painter.boundingRect(QRect(0, 0, int(report.mm(column.widthMm)) - 4, 100000), Qt::TextWordWrap, text);
            height = std::max(height, bounds.height());
        }
        // With the footer at 6000 and y at 5900, a band of 100 still fits exactly, while one of
        // 120 would reach 6020 and moves whole to the next page.
        if (report.y + height > report.footerTop()) {
            drawFooter();
            report.newPage();
            drawHeader();
            painter.setFont(bodyFont);
        }
        int x = 0;
        for (int i = 0; i < reportColumns().size(); ++i) {
            const int width = int(report.mm(reportColumns()[i].widthMm));
            painter.drawText(QRect(x, report.y, width - 4, height), Qt::TextWordWrap, texts[i]);
            x += width;
        }
        // The tallest cell sets the step, so the next row starts below the longest description.
        report.y += height;
    }
    // The loop puts a footer on a page when it leaves it, so the last page gets its own here; an
    // empty list still prints one page with heading and footer.
    drawFooter();
}

} // namespace routing
