#pragma once

#include "routing_screen/core/layout_rules.h"
#include "shell/widgets/tf_single_form5.h"

#include <QDate>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace Ui {
class TF_IntegracaoPedidosRoteirizacao;
}

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace routing {

class Database;
class ProgressDisplay;
class ListGrid;
class RecordListModel;
class RoutingScreenActions;
class ServiceCancelGate;
class SelectableListModel;
class Ui;

// The routing integration screen: the company and the period, the order lists (pending, inconsistent,
// sent, routed), the initial-load lists, selection, drawing and printing. Other subsystems read its
// lists and parameters through the accessors below.
class TF_IntegracaoPedidosRoteirizacao : public TF_Single_Form5 {
    Q_OBJECT
public:
    // The sub-tabs of "Pedidos", in order.
    enum PedidosTab { Pendentes, Inconsistentes, Enviados, Roteirizados };

    TF_IntegracaoPedidosRoteirizacao(Database& db, Ui& ui, QWidget* parent = nullptr);
    ~TF_IntegracaoPedidosRoteirizacao() override;

    void setActions(RoutingScreenActions* actions) { m_actions = actions; }
    Database& database() const { return m_db; }
    Ui& ui() const { return m_dialogs; }

    // Lists (with their marks and hidden columns).
    SelectableListModel& Q_Pedidos() const { return *m_pending; }
    RecordListModel& Q_PedidosInconsistente() const { return *m_inconsistent; }
    SelectableListModel& Q_PedidosEnviados() const { return *m_sent; }
    RecordListModel& qryRetorno() const { return *m_routed; }
    SelectableListModel& qryProdutos() const { return *m_products; }
    SelectableListModel& qryVeiculos() const { return *m_vehicles; }
    RecordListModel& Q_CargaIinicialCliente() const { return *m_clients; }
    ListGrid* grid(const QString& objectName) const;

    // The selected company's parameter row (empty without one) and its layout rules.
    const QVariantMap& Q_Parametros() const { return m_parameters; }
    int layoutCode() const { return m_layout.code; }
    // The company combo's key.
    int companyKey() const { return m_companyKey; }
    // Puts the focus on the company box when it can take it.
    void focusCompany();
    // The return selected on "Roteirizados" (0 when none is) and the list read again.
    qint64 selectedReturn() const;
    void reopenRoutedLoads();
    QDate dataInicial() const;
    QDate dataFinal() const;
    QDate dataInicialCarga() const;
    QDate dataFinalCarga() const;
    void setPeriod(const QDate& from, const QDate& to);
    void setInitialLoadPeriod(const QDate& from, const QDate& to);
    // The clients list read again for the company box's company and the client period in the edits.
    void CarregaClientesCarga();
    // The period of the clients list's last reload: the clients the list (and its file) holds.
    QDate clientsFrom() const { return m_clientsFrom; }
    QDate clientsTo() const { return m_clientsTo; }
    // Chooses a company as the combo's list closing on it does.
    void selectCompany(int company);

    // The progress panel at the bottom of the window.
    void showProgress(const QString& label, int maximum);
    void setProgressPosition(int position);
    void hideProgress();
    bool isProgressVisible() const;
    QLabel* progressLabel() const { return m_progressLabel; }
    // The progress panel as the long runs drive it.
    ProgressDisplay& progress();
    QProgressBar* progressBar() const { return m_progressBar; }

    // Handlers.
    void FormShow();
    void B_LocalizarClick();
    // "Histórico": the company's journal of runs of the last days.
    void B_HistoricoClick();
    void cmbEmpresaCloseUp();
    void pgPrincipalChange();
    void pgCargaInicialChange();
    void MarcaPendentes(int value);
    void InvertePendentes();
    void MarcaEnviados(int value);
    void InverteEnviados();
    // "Verificar Endereços": highlights the pending orders whose delivery address a planner cannot place,
    // the reasons as the row's tooltip.
    void VerificarEnderecos();
    // mode 0 deselect, 1 select, 2 invert; kind 1 products, 2 vehicles.
    void AtualizaSelecaoCarga(ListGrid* grid, int mode, int kind);
    void SpeedButton3Click();
    // Keeps "Visualizar Arquivo de Retorno" enabled exactly when the selected return has a stored file.
    void cxGridRotaDBTableView1CustomDrawCell();
    // The inconsistent list's page: A4 landscape, margins of 12.7 mm.
    static void preparePrinter(QPrinter& printer);
    // Lays the inconsistent list out as the print preview shows it.
    void printInconsistent(QPrinter& printer) const;
    // Closes every list (they show empty until searched again).
    void closeLists();

    // The page controls, for the other subsystems and the tests.
    QTabWidget* pgPrincipal() const { return m_pgPrincipal; }
    QTabWidget* pgPedidos() const { return m_pgPedidos; }
    QTabWidget* pgCargaInicial() const { return m_pgCargaInicial; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildToolBar();
    // Highlights the sent orders that wait too long for their manifest.
    void markWaitingOrders();
    // The .ui file's widgets: pointers, lists and icons, then each part's handlers.
    void bindForm();
    void connectOrdersTab();
    void connectRoutedTab();
    void connectInitialLoadTab();
    // The marking buttons of a bar (names ending in the suffix), and its spreadsheet button when there is a grid.
    void connectSelectionBar(const QString& suffix, const std::function<void(int)>& mark, ListGrid* spreadsheetOf);
    int selectedRoutedRow() const;
    void showReturnInconsistencies();
    void openParameters();
    void setInitialLoadTabs(bool produtos, bool veiculos, bool clientes);
    void applyLayoutVisibility();
    void applyOnceOnlyLayoutChanges();
    void exportGrid(ListGrid* grid);
    void runAction(void (RoutingScreenActions::*action)(TF_IntegracaoPedidosRoteirizacao&));
    // Runs a handler of the user's as one operation: a "Cancelar" of an earlier one no longer holds.
    void operation(const std::function<void()>& handler);

    Database& m_db;
    Ui& m_dialogs;
    std::unique_ptr<::Ui::TF_IntegracaoPedidosRoteirizacao> m_ui;
    RoutingScreenActions* m_actions = nullptr;
    SelectableListModel* m_pending;
    RecordListModel* m_inconsistent;
    SelectableListModel* m_sent;
    RecordListModel* m_routed;
    SelectableListModel* m_products;
    SelectableListModel* m_vehicles;
    RecordListModel* m_clients;
    RecordListModel* m_companies;
    QVariantMap m_parameters;
    LayoutRules m_layout = LayoutRules::forCode(0); // of the parameters last opened
    bool m_enviar = false;                          // "&Gerar" reads "Enviar" (set when shown)
    int m_companyKey = 0;
    QDate m_clientsFrom;
    QDate m_clientsTo;

    QToolButton* m_localizar = nullptr;
    QToolButton* m_gerar = nullptr;
    QToolButton* m_processarRetorno = nullptr;
    QToolButton* m_historico = nullptr;
    QToolButton* m_cargaVeiculos = nullptr;
    QPushButton* m_visualizarArq = nullptr;
    QComboBox* m_cmbEmpresa = nullptr;
    QDateEdit* m_dataInicial = nullptr;
    QDateEdit* m_dataFinal = nullptr;
    QDateEdit* m_dataInicialCarga = nullptr;
    QDateEdit* m_dataFinalCarga = nullptr;
    QTabWidget* m_pgPrincipal = nullptr;
    QTabWidget* m_pgPedidos = nullptr;
    QTabWidget* m_pgCargaInicial = nullptr;
    QFrame* m_progressPanel = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    ListGrid* m_pendingGrid = nullptr;
    ListGrid* m_inconsistentGrid = nullptr;
    ListGrid* m_sentGrid = nullptr;
    ListGrid* m_routedGrid = nullptr;
    ListGrid* m_productsGrid = nullptr;
    ListGrid* m_vehiclesGrid = nullptr;
    ListGrid* m_clientsGrid = nullptr;
    std::unique_ptr<ProgressDisplay> m_progress;
    // While a statement of the screen's work waits, the window stays painted and offers "Cancelar".
    std::unique_ptr<ServiceCancelGate> m_databaseGate;
};

} // namespace routing
