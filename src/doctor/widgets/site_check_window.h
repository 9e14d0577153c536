#pragma once

#include "doctor/core/site_check.h"

#include <QDialog>
#include <memory>

namespace Ui {
class SiteCheckWindow;
}

namespace routing {

class Database;
class Ui;

// "Diagnóstico": the site check's lines for the screen's company, with a copy for whoever looks after the site.
class SiteCheckWindow : public QDialog {
    Q_OBJECT
public:
    SiteCheckWindow(const QList<site_check::Finding>& findings, routing::Ui& ui, QWidget* parent = nullptr);
    ~SiteCheckWindow() override;

private:
    std::unique_ptr<::Ui::SiteCheckWindow> m_ui;
};

// Runs the site check of the company on the screen's session (the settings files, the database, the
// company's folder and services, the monitoring service, the clocks) and shows its lines.
void showSiteCheck(Database& db, routing::Ui& ui, int company, QWidget* parent);

} // namespace routing
