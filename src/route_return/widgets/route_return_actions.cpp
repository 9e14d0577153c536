/*
 * Carries out the routing screen's buttons for returned routes: importing them, showing a return's
 * details, deleting it and opening its stored file. The layout code picks the import path: Visilog
 * asks its service, Ravex goes to the handler given at construction, and PathFind and Roadnet read
 * a file the user picks. Each import runs through a window that is created hidden and is shown
 * only when there is something to report. The screen supplies the database, dialogs, parameters
 * and selection, and its list of routed loads is reloaded after an import or a deletion.
 */
#include "route_return/widgets/route_return_actions.h"

#include "dispatch/core/visilog_rotas_ws.h"
#include "net/http_transport.h"
#include "route_return/core/return_import.h"
#include "route_return/core/routed_loads.h"
#include "route_return/core/visilog_import.h"
#include "route_return/widgets/tf_importacao_rotas.h"
#include "route_return/widgets/tf_roteirizados_detalhes.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/error.h"
#include "shell/core/record_list_model.h"
#include "shell/core/run_journal.h"
#include "shell/core/ui.h"
#include "shell/widgets/service_cancel_gate.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <memory>

namespace routing {

const QString RouteReturnActions::question = QStringLiteral("Deseja Confirmar o Processo de Retorno?");
const QString RouteReturnActions::noCompany =
    QStringLiteral("Atenção! Selecione a empresa que deseja fazer a importação.");
const QString RouteReturnActions::fileFilter = QStringLiteral("Arquivos de Texto (*.txt *.TXT)");

namespace {

// The window shows its inconsistencies only when the run ended with some (result 0).
void showWhenRejected(TF_IntegracaoPedidosRoteirizacao& screen, QWidget& window, double result)
{
    if (result == 0)
        screen.ui().execModal(&window);
}

} // namespace

// Two results are kept apart here: the returned bool says whether the service had routes in the
// period, while result holds the import's own outcome, 0 meaning that it ended with
// inconsistencies. The caller reloads its list on true even when result is 0, since accepted
// routes commit although others are rejected.
bool RouteReturnActions::importVisilogRoutes(TF_IntegracaoPedidosRoteirizacao& screen)
{
    auto window = std::make_unique<TF_ImportacaoVisilogRotas>(
        screen.database(), screen.ui(), screen.Q_Parametros(), screen.companyKey(), &screen);
    HttpTransport transport;
    // Declared after the transport it is given, so it is destroyed first.
    const ServiceCancelGate cancelGate(transport, &screen);
    // Stays 0 if the import callback never runs, which is why the test below looks at answered
    // first.
    double result = 0;
    const bool answered = route_return::importVisilogPeriod(
        screen.database(),
        screen.ui(),
        screen.companyKey(),
        route_return::ImportMode::Import,
        [&] {
            // Settings that are missing fail the run, which is journaled by then.
            VisiLogRotasWs service(transport, VisilogSettings::fromSettings());
            return consultaRotasPeriodo(service, screen.Q_Parametros(), screen.dataInicial(), screen.dataFinal());
        },
        [&window, &result](const QString& answer, RunJournal& journal) {
            window->setJournal(&journal);
            // The journal belongs to the run and the window outlives this callback, so the pointer
            // is cleared on every way out, an exception included.
            const auto forget = qScopeGuard([&window] { window->setJournal(nullptr); });
            result = window->processaRetorno(answer);
        });
    // A vehicle not found does not stop the import; its row is shown after the success message.
    if (answered && (result == 0 || (result > 0 && window->inconsistencias().rowCount() > 0)))
        screen.ui().execModal(window.get());
    return answered;
}

void RouteReturnActions::processarRetorno(TF_IntegracaoPedidosRoteirizacao& screen)
{
    Ui& ui = screen.ui();
    if (!ui.confirm(question))
        return;
    // The range test relies on the order of the LayoutRules codes: a layout outside Visilog to
    // Roadnet ends here without a message.
    const int layout = screen.layoutCode();
    if (layout < LayoutRules::Visilog || layout > LayoutRules::Roadnet)
        return;
    // Company 0 means none is selected; the focus goes to that field so the user can choose one
    // and start again.
    if (screen.companyKey() == 0) {
        ui.information(noCompany);
        screen.focusCompany();
        return;
    }
    if (layout == LayoutRules::Ravex) {
        if (m_ravexReturn)
            m_ravexReturn(screen);
        else
            ui.information(notAvailableMessage(QStringLiteral("Processar Retorno")));
        return;
    }
    // With no active route in the period nothing was imported, so the list is left as it is.
    if (layout == LayoutRules::Visilog) {
        if (importVisilogRoutes(screen))
            screen.reopenRoutedLoads();
        return;
    }
    const QString file = ui.openFileName(QStringLiteral("Abrir"), fileFilter);
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    const QVariantMap& parameters = screen.Q_Parametros();
    const QVariant tollType = parameters.value(QStringLiteral("ID_TIPO_DESPESA_PEDAGIO"));
    double result = 0;
    if (layout == LayoutRules::PathFind) {
        // The window has the screen as parent and a unique_ptr as owner; deleting it through the
        // pointer also takes it off the parent's child list, so it is not deleted twice.
        auto window = std::make_unique<TF_ImportacaoPathFindRotas>(screen.database(), ui, parameters, &screen);
        window->setIdTipoDespesaPedagio(tollType);
        window->setProgress(&screen.progress());
        // The parameters decide which of the two PathFind file layouts is read; both calls return
        // the same kind of result.
        result = route_return::usesPathFindMonitoringLayout(parameters)
                     ? window->processaRetorno14_6(file, screen.companyKey())
                     : window->processaRetorno(file, screen.companyKey());
        showWhenRejected(screen, *window, result);
    } else {
        auto window = std::make_unique<TF_ImportacaoRoadnetRotas>(screen.database(), ui, parameters, &screen);
        window->setIdTipoDespesaPedagio(tollType);
        window->setProgress(&screen.progress());
        result = window->processaRetorno(file, screen.companyKey());
        showWhenRejected(screen, *window, result);
    }
    // Reached after a PathFind or Roadnet import whatever its result, and only once the
    // inconsistencies window, if shown, is closed.
    screen.reopenRoutedLoads();
}

void RouteReturnActions::detalhesRota(TF_IntegracaoPedidosRoteirizacao& screen)
{
    const qint64 returnKey = screen.selectedReturn();
    if (returnKey == 0)
        return;
    // Made with the screen's first use of it and released with the screen.
    auto* details = screen.findChild<TF_RoteirizadosDetalhes*>();
    if (!details)
        details = new TF_RoteirizadosDetalhes(screen.database(), &screen);
    // The window is reused between openings, so the return and layout have to be set each time
    // before it is shown.
    details->setRetorno(returnKey, screen.layoutCode());
    screen.ui().execModal(details);
}

void RouteReturnActions::excluirRota(TF_IntegracaoPedidosRoteirizacao& screen)
{
    if (screen.qryRetorno().rowCount() == 0)
        return;
    const qint64 returnKey = screen.selectedReturn();
    if (returnKey == 0)
        return;
    // The callback reloads the list and then reports whether the return is still in it, looking it
    // up by key because row positions may change with the reload.
    route_return::excluirRota(screen.database(), screen.ui(), screen.layoutCode(), returnKey, [&screen, returnKey] {
        screen.reopenRoutedLoads();
        const RecordListModel& list = screen.qryRetorno();
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.value(row, QStringLiteral("ID_RETORNO_ROTEIRIZADOR")).toLongLong() == returnKey)
                return true;
        }
        return false;
    });
}

void RouteReturnActions::visualizarArquivoRetorno(TF_IntegracaoPedidosRoteirizacao& screen)
{
    const qint64 returnKey = screen.selectedReturn();
    // Without a selection the key is 0 and the database is not asked; that case and a return
    // without a stored file both end quietly below.
    const auto file = returnKey ? route_return::storedFile(screen.database(), returnKey) : std::nullopt;
    if (!file)
        return;
    // A folder of this session's alone (mode 0700): in the shared temporary folder a name others can
    // guess could be taken first, or read.
    static const QTemporaryDir privateFolder;
    // Being static, the folder is created on first use and kept until the program ends, so the
    // opened document does not vanish when this method returns. A failed creation is not retried:
    // later calls throw too.
    if (!privateFolder.isValid())
        throw Error(QStringLiteral("Não foi possível criar a pasta temporária: %1").arg(privateFolder.errorString()));
    screen.ui().openDocument(route_return::saveStoredFile(*file, returnKey, privateFolder.path()));
}

} // namespace routing
