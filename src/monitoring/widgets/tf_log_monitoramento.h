#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TF_LogMonitoramento;
}

namespace routing {

class Database;
class HttpTransport;
class ServiceCancelGate;
class ProgressTextPane;
class RecordListModel;
class Ui;

namespace monitoring {
class MonitoringSession;
}

// "Log de Integração do Monitoramento": the company's monitoring calls that failed, newest first, and
// "Reenviar", which runs the operation behind the selected one again for its record and shows its lines.
class TF_LogMonitoramento : public QDialog {
    Q_OBJECT
public:
    TF_LogMonitoramento(Database& db, Ui& ui, int company, QWidget* parent = nullptr);
    ~TF_LogMonitoramento() override;

    RecordListModel& list() const { return *m_list; }
    // Reads the list again (only the pending calls while "Somente pendentes" is marked).
    void carregar();
    // Selects the row of that log (false when the list does not show it).
    bool selectLog(qint64 idLog);
    void btnReenviarClick();

private:
    qint64 selectedLog() const;
    void updateButtons();

    Database& m_db;
    Ui& m_dialogs;
    std::unique_ptr<::Ui::TF_LogMonitoramento> m_ui;
    std::unique_ptr<HttpTransport> m_transport;
    std::unique_ptr<ServiceCancelGate> m_cancelGate;
    RecordListModel* m_list;
    ProgressTextPane* m_progress;
    std::unique_ptr<monitoring::MonitoringSession> m_session;
};

} // namespace routing
