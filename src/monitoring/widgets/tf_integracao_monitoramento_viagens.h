#pragma once

#include "monitoring/core/integration_console.h"

#include <QWidget>
#include <memory>

class QFrame;

namespace Ui {
class TF_IntegracaoMonitoramentoViagens;
}

namespace routing {

class Database;
class HttpTransport;
class ProgressTextPane;
class ServiceCancelGate;
class Ui;

namespace monitoring {
class MonitoringSession;
}

// "Integração Monitoramento de Viagens": the screen every monitoring operation runs through, writing its
// progress lines in the pane. The routing screen drives it: panels hidden, one operation, then shown
// modally so that the user reads the lines. "Log de Integração" lists the calls that failed, to send them
// again.
class TF_IntegracaoMonitoramentoViagens : public QWidget {
    Q_OBJECT
public:
    TF_IntegracaoMonitoramentoViagens(Database& db, Ui& ui, QWidget* parent = nullptr);
    ~TF_IntegracaoMonitoramentoViagens() override;

    monitoring::MonitoringSession& session() const { return *m_session; }
    QFrame* pnlRomaneio() const;
    QFrame* pnlOperacoes() const;
    // The pane's text as the user reads it.
    QString progressText() const;

    // Start-up: the parameters of company 1, the integration code and the API in use, and the trip header
    // (not for Ravex, unless opened from invoicing).
    void FormShow();
    // "Envia Pedidos": the order in hand (vSequencialPedido) registered at Ravex.
    void btnEnviaPedidosClick();
    // "Envia Carga": the vehicle in hand (vCodigoEquipamento) registered at Ravex.
    void btnEnviaCargaClick();
    // "Processa Retorno": the routes Ravex planned become the company's manifests.
    void btnProcessaRetornoClick();
    // "Cancelar Rotas": the routes and orders of the route return in hand (vidRetornoRoteirizador) cancelled
    // at Ravex.
    void btnCancelarRotasClick();

    // The failed calls of the company, with "Reenviar".
    void btnLogIntegracaoClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Database& m_db;
    Ui& m_dialogs;
    std::unique_ptr<::Ui::TF_IntegracaoMonitoramentoViagens> m_ui;
    std::unique_ptr<HttpTransport> m_transport;
    std::unique_ptr<ServiceCancelGate> m_cancelGate;
    void openTripHeader();
    // "Envia", "Resolve" or "Cancela" for the trip in vSequencialRomaneio; the header is read again after.
    void runTripButton(const QString& actionWord);

    ProgressTextPane* m_progress;
    std::unique_ptr<monitoring::MonitoringSession> m_session;
    bool m_shown = false;
};

} // namespace routing
