/*
 * Runs the site check to its end, gathering what it reports in a list, and then shows that list in
 * a modal dialog. The dialog works only from the finished list: it renders one line per finding
 * and a tally by level, and checks nothing again while open.
 */
#include "doctor/widgets/site_check_window.h"

#include "shell/core/ui.h"
#include "ui_site_check_window.h"

#include <QFontDatabase>
#include <QPushButton>
#include <algorithm>

namespace routing {

SiteCheckWindow::SiteCheckWindow(const QList<site_check::Finding>& findings, routing::Ui& ui, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<::Ui::SiteCheckWindow>())
{
    // Creates the widgets, so it has to come before any other use of m_ui.
    m_ui->setupUi(this);
    m_ui->memoDiagnostico->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QStringList lines;
    for (const site_check::Finding& finding : findings)
        lines << site_check::lineOf(finding);
    m_ui->memoDiagnostico->setPlainText(lines.join(QLatin1Char('\n')));
    const auto count = [&findings](site_check::Level level) {
        return std::count_if(findings.cbegin(), findings.cend(), [level](const auto& f) { return f.level == level; });
    };
    // OK findings count only in the total: ten findings with one error and two warnings read "10
    // verificações: 1 com erro, 2 com aviso."
    m_ui->lblResumo->setText(QStringLiteral("%1 verificações: %2 com erro, %3 com aviso.")
                                 .arg(findings.size())
                                 .arg(count(site_check::Level::Error))
                                 .arg(count(site_check::Level::Warning)));
    // ui is captured by reference, so it must outlive the dialog.
    connect(m_ui->B_Copiar, &QPushButton::clicked, this, [this, &ui] {
        ui.copyToClipboard(m_ui->memoDiagnostico->toPlainText());
    });
    connect(m_ui->B_Fechar, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete ::Ui::SiteCheckWindow to delete it, and the
// header only forward-declares that type.
SiteCheckWindow::~SiteCheckWindow() = default;

void showSiteCheck(Database& db, routing::Ui& ui, int company, QWidget* parent)
{
    QList<site_check::Finding> findings;
    const site_check::Report collect = [&findings](const site_check::Finding& finding) { findings << finding; };
    site_check::checkSettingsFiles(collect);
    site_check::Request request;
    // Zero or a negative company leaves the request without one, which means every company with
    // sales parameters.
    if (company > 0)
        request.company = company;
    site_check::checkSession(db, request, collect);
    SiteCheckWindow window(findings, ui, parent);
    ui.execModal(&window);
}

} // namespace routing
