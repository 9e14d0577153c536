// The three entry points the host binds by name, and the trip monitoring screen's that routing-host's --trip
// opens. Everything else in the library stays hidden.

#include "dispatch/widgets/dispatch_actions.h"
#include "doctor/widgets/site_check_window.h"
#include "monitoring/core/monitoring_session.h"
#include "monitoring/widgets/monitoring_actions.h"
#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"
#include "route_return/widgets/route_return_actions.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "sefaz/widgets/tf_consulta_cliente_sefaz_multi_selecao.h"
#include "shell/core/ui.h"
#include "shell/widgets/module.h"
#include "version/version.h"

#include <QApplication>
#include <cstdint>
#include <dlfcn.h>

namespace {

// What the screen's buttons start: the dispatch's, the route return's and, with the Ravex layout, trip
// monitoring's.
class ModuleActions : public routing::DispatchActions {
public:
    using DispatchActions::DispatchActions;
    void processarRetorno(routing::TF_IntegracaoPedidosRoteirizacao& screen) override
    {
        m_returns.processarRetorno(screen);
    }
    void detalhesRota(routing::TF_IntegracaoPedidosRoteirizacao& screen) override { m_returns.detalhesRota(screen); }
    void excluirRota(routing::TF_IntegracaoPedidosRoteirizacao& screen) override { m_returns.excluirRota(screen); }
    void visualizarArquivoRetorno(routing::TF_IntegracaoPedidosRoteirizacao& screen) override
    {
        m_returns.visualizarArquivoRetorno(screen);
    }

    void diagnostico(routing::TF_IntegracaoPedidosRoteirizacao& screen) override
    {
        routing::showSiteCheck(screen.database(), screen.ui(), screen.companyKey(), &screen);
    }

    void enviaPedidoMonitoramento(routing::TF_IntegracaoPedidosRoteirizacao& screen) override
    {
        m_monitoring.enviaPedidoMonitoramento(screen);
    }
    void gerarCargaVeiculos(routing::TF_IntegracaoPedidosRoteirizacao& screen) override
    {
        if (screen.layoutCode() == routing::LayoutRules::Ravex)
            m_monitoring.gerarCargaVeiculos(screen);
        else
            DispatchActions::gerarCargaVeiculos(screen);
    }

private:
    routing::MonitoringActions m_monitoring;
    routing::RouteReturnActions m_returns{
        [this](routing::TF_IntegracaoPedidosRoteirizacao& screen) { m_monitoring.processaRetorno(screen); }};
};

routing::Module& module()
{
    routing::Module& module = routing::Module::instance();
    // What the screen's buttons start; one set serves every screen the module opens.
    static ModuleActions actions([](routing::TF_IntegracaoPedidosRoteirizacao& screen) {
        routing::TF_ConsultaClienteSefazMultiSelecao check(screen.database(), screen.ui(), &screen);
        return check.gerenciaConsultaClienteSefaz(screen.Q_Pedidos());
    });
    module.setScreenFactory([](routing::Module& m) -> QWidget* {
        auto* screen = new routing::TF_IntegracaoPedidosRoteirizacao(m.database(), m.ui());
        screen->setActions(&actions);
        return screen;
    });
    return module;
}

// The host's log says which module it loaded, and from where: what a site is asked first about a fault.
void logVersion()
{
    Dl_info self{};
    const bool found = dladdr(reinterpret_cast<void*>(&logVersion), &self) != 0 && self.dli_fname;
    qInfo("routing: módulo de integração roteirização %s carregado de %s",
          routing::versionLabel().c_str(),
          found ? self.dli_fname : "?");
}

// Loading the library creates the shared objects, as the host expects, when it already runs a GUI.
void createOnLoad()
{
    logVersion();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        module();
}
Q_CONSTRUCTOR_FUNCTION(createOnLoad)

} // namespace

#define ROUTING_EXPORT extern "C" __attribute__((visibility("default")))

// Errors propagate to the host as exceptions of the call (routing::Error, a std::exception).
ROUTING_EXPORT void DBSync(void*, void* handle, void*)
{
    module().DBSync(handle);
}

ROUTING_EXPORT void Ex_F_IntegracaoPedidosRoteirizacao(void*, intptr_t modal)
{
    module().openScreen((modal & 0xFF) != 0);
}

// routing-host's trip option: the monitoring screen in its trip mode for a trip of the company, modally.
// No screen of the module opens it.
ROUTING_EXPORT void Ex_F_IntegracaoMonitoramentoViagens(void*, int company, double trip)
{
    routing::Module& instance = module();
    routing::TF_IntegracaoMonitoramentoViagens screen(instance.database(), instance.ui());
    screen.session().vCodigoEmpresa = company;
    screen.session().vSequencialRomaneio = trip;
    instance.ui().execModal(&screen);
}

ROUTING_EXPORT void LibExit()
{
    routing::Module::release();
}
