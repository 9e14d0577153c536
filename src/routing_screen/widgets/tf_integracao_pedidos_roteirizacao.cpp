/*
 * Runs the order-routing screen: it loads order, routed-load and initial-load lists into models,
 * shows them through filtering grids and hands the longer jobs to a RoutingScreenActions provider.
 * Clicks reach a handler through operation(), which first clears an earlier cancel, or through
 * runAction() when the provider must act. The company key leads to its parameters, and these to
 * the layout rules that decide tabs, captions and button roles. Some rules follow each company
 * change; others are applied when the screen is shown. Construction has a fixed order: tool bar,
 * form, widget pointers, then connections.
 */
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"

#include "routing_screen/core/address_check.h"
#include "routing_screen/core/column_filter_proxy.h"
#include "routing_screen/core/list_print.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/core/stale_orders.h"
#include "routing_screen/widgets/date_edit.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/routing_screen_actions.h"
#include "routing_screen/widgets/tf_historico_execucoes.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/progress.h"
#include "shell/core/ui.h"
#include "shell/widgets/grid_export_view.h"
#include "shell/widgets/input_hold.h"
#include "shell/widgets/service_cancel_gate.h"
#include "ui_tf_integracao_pedidos_roteirizacao.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace routing {

namespace {

// The values are used directly as tab indexes, so both enums must keep the order of the tabs in
// the form.
enum PrincipalTab { Pedidos, CargaInicial };
enum CargaTab { Produtos, Veiculos, Clientes };

// How often a long marking lets the window repaint and handle clicks.
constexpr int repaintIntervalMs = 50;

// The progress panel seen by the long runs; repainting lets the window handle pending messages.
class ScreenProgress : public ProgressDisplay {
public:
    ScreenProgress(QWidget* panel, QLabel* label, QProgressBar* bar, Ui& ui)
        : m_panel(panel)
        , m_label(label)
        , m_bar(bar)
        , m_ui(ui)
    {}
    void show() override { m_panel->show(); }
    void hide() override { m_panel->hide(); }
    void setLabel(const QString& text) override { m_label->setText(text); }
    // A maximum of 0 gives the range 0 to 0, which Qt draws as a busy bar; a negative one is
    // treated the same way.
    void setMaximum(int maximum) override { m_bar->setRange(0, std::max(0, maximum)); }
    void setPosition(int position) override { m_bar->setValue(position); }
    void repaint() override { m_ui.processEvents(); }

private:
    QWidget* m_panel;
    QLabel* m_label;
    QProgressBar* m_bar;
    Ui& m_ui;
};

// Situations C and R are drawn in red, the others in black, a row without a situation included.
QColor sentRowColor(const RecordListModel& list, int row)
{
    const QString situation = list.value(row, QStringLiteral("SITUACAO")).toString();
    return situation == QLatin1String("C") || situation == QLatin1String("R") ? QColor(255, 0, 0) : QColor(Qt::black);
}

} // namespace

// Lists whose rows the user can mark are SelectableListModel, the others plain record lists; all
// are children of the screen and are deleted with it. The caption set here is provisional:
// FormShow() replaces it once the company's layout is known.
TF_IntegracaoPedidosRoteirizacao::TF_IntegracaoPedidosRoteirizacao(Database& db, Ui& ui, QWidget* parent)
    : TF_Single_Form5(parent)
    , m_db(db)
    , m_dialogs(ui)
    , m_ui(std::make_unique<::Ui::TF_IntegracaoPedidosRoteirizacao>())
    , m_pending(new SelectableListModel(this))
    , m_inconsistent(new RecordListModel(this))
    , m_sent(new SelectableListModel(this))
    , m_routed(new RecordListModel(this))
    , m_products(new SelectableListModel(this))
    , m_vehicles(new SelectableListModel(this))
    , m_clients(new RecordListModel(this))
    , m_companies(new RecordListModel(this))
    , m_databaseGate(std::make_unique<ServiceCancelGate>(db, this, ServiceCancelGate::Waiting::Database))
{
    setObjectName(QStringLiteral("TF_IntegracaoPedidosRoteirizacao"));
    setWindowTitle(m_layout.caption);
    resize(1024, 588);
    setWindowState(Qt::WindowMaximized);
    m_pending->setObjectName(QStringLiteral("Q_Pedidos"));
    m_inconsistent->setObjectName(QStringLiteral("Q_PedidosInconsistente"));
    m_sent->setObjectName(QStringLiteral("Q_PedidosEnviados"));
    m_routed->setObjectName(QStringLiteral("qryRetorno"));
    m_products->setObjectName(QStringLiteral("qryProdutos"));
    m_vehicles->setObjectName(QStringLiteral("qryVeiculos"));
    m_clients->setObjectName(QStringLiteral("Q_CargaIinicialCliente"));
    m_sent->setRowColor([this](int row) { return sentRowColor(*m_sent, row); });
    // Re-attaching the module closes the lists; they show empty until the next search.
    connect(&m_db, &Database::aboutToDetach, this, &TF_IntegracaoPedidosRoteirizacao::closeLists);

    buildToolBar();
    // The static layout comes from the .ui file, below the tool bar; the code gives it lists, icons and handlers.
    auto* content = new QWidget(this);
    // Creates the form's widgets. bindForm() and the connect methods below read them, the latter
    // partly by object name, so nothing of the form can be used before this call.
    m_ui->setupUi(content);
    contentLayout()->addWidget(content, 1);
    bindForm();
    connectOrdersTab();
    connectRoutedTab();
    connectInitialLoadTab();
    m_progressPanel->hide();
    // The main tab's signal is connected after the form is built, so changes made while building
    // it start no load. Returning to the orders tab shows the pending list again, whichever
    // sub-tab was left open.
    connect(m_pgPrincipal, &QTabWidget::currentChanged, this, [this](int index) {
        operation([this, index] {
            if (index == Pedidos)
                m_pgPedidos->setCurrentIndex(Pendentes); // tabPedidosShow
            else
                pgPrincipalChange();
        });
    });
    connect(
        m_pgCargaInicial, &QTabWidget::currentChanged, this, [this] { operation([this] { pgCargaInicialChange(); }); });
    m_pgPedidos->setCurrentIndex(Pendentes);
}

TF_IntegracaoPedidosRoteirizacao::~TF_IntegracaoPedidosRoteirizacao() = default;

// The diagnostics button needs no member because nothing changes it later; the other buttons are
// kept for changes of text, visibility or both, or for callers.
void TF_IntegracaoPedidosRoteirizacao::buildToolBar()
{
    m_localizar =
        addToolButton(QStringLiteral("B_Localizar"), QStringLiteral("&Localizar"), QStringLiteral("Localizar Pedidos"));
    m_localizar->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_gerar =
        addToolButton(QStringLiteral("B_Gerar"), QStringLiteral("&Gerar"), QStringLiteral("Gerar Arquivo Exportação"));
    m_gerar->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_processarRetorno = addToolButton(QStringLiteral("B_ProcessarRetorno"),
                                       QStringLiteral("&Processar Retorno"),
                                       QStringLiteral("Processar Arquivo de Retorno"));
    m_processarRetorno->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_historico = addToolButton(
        QStringLiteral("B_Historico"), QStringLiteral("&Histórico"), QStringLiteral("Histórico de Execuções"));
    m_historico->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    QToolButton* diagnostico = addToolButton(QStringLiteral("B_Diagnostico"),
                                             QStringLiteral("&Diagnóstico"),
                                             QStringLiteral("Verificar a instalação do módulo"));
    diagnostico->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    connect(diagnostico, &QToolButton::clicked, this, [this] { runAction(&RoutingScreenActions::diagnostico); });
    connect(m_localizar, &QToolButton::clicked, this, [this] { operation([this] { B_LocalizarClick(); }); });
    connect(m_historico, &QToolButton::clicked, this, [this] { operation([this] { B_HistoricoClick(); }); });
    // m_enviar is read at the click, not when connecting, so the one button follows the role that
    // applyOnceOnlyLayoutChanges() gives it when the screen is shown.
    connect(m_gerar, &QToolButton::clicked, this, [this] {
        runAction(m_enviar ? &RoutingScreenActions::enviaPedidoMonitoramento : &RoutingScreenActions::gerar);
    });
    connect(m_processarRetorno, &QToolButton::clicked, this, [this] {
        runAction(&RoutingScreenActions::processarRetorno);
    });
}

// Copies the form's widgets into the members that the other methods use, then gives each grid its
// list. It must run before the connect methods, which rely on those pointers and on the grids
// having a model.
void TF_IntegracaoPedidosRoteirizacao::bindForm()
{
    m_pgPrincipal = m_ui->pgPrincipal;
    m_pgPedidos = m_ui->pgPedidos;
    m_pgCargaInicial = m_ui->pgCargaInicial;
    m_cmbEmpresa = m_ui->cmbEmpresa;
    m_dataInicial = m_ui->edtDataInicial;
    m_dataFinal = m_ui->edtDataFinal;
    m_dataInicialCarga = m_ui->cxDtInicialCargaDados;
    m_dataFinalCarga = m_ui->cxDtFinalCargaDados;
    m_visualizarArq = m_ui->btnVisualizarArq;
    m_cargaVeiculos = m_ui->btnCargaVeiculos;
    m_progressPanel = m_ui->pnlProgressBar;
    m_progressLabel = m_ui->cxLblProgressBar;
    m_progressBar = m_ui->cxProgressBar;
    m_pendingGrid = m_ui->cxGridPendentesDBTV;
    m_inconsistentGrid = m_ui->cxGridInconsistentesDBTV;
    m_sentGrid = m_ui->cxGridEnviadosDBTV;
    m_routedGrid = m_ui->cxGridRota;
    m_productsGrid = m_ui->cxGridProdutos;
    m_vehiclesGrid = m_ui->cxGridVeiculos;
    m_clientsGrid = m_ui->cxGridClientes;
    m_pendingGrid->setList(m_pending, lists::pending());
    m_inconsistentGrid->setList(m_inconsistent, lists::inconsistent());
    m_sentGrid->setList(m_sent, lists::sent());
    m_routedGrid->setList(m_routed, lists::routed());
    m_routedGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_productsGrid->setList(m_products, lists::products());
    // Starts without the extra vehicle column; applyOnceOnlyLayoutChanges() sets the definition
    // again when the layout is known.
    m_vehiclesGrid->setList(m_vehicles, lists::vehicles(false));
    m_clientsGrid->setList(m_clients, lists::initialLoadClients());
    // The style's icons cannot be named in a .ui file.
    m_ui->SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    for (QToolButton* load : {m_ui->btnCargaProdutos, m_ui->btnCargaVeiculos, m_ui->SpeedButton2})
        load->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
}

void TF_IntegracaoPedidosRoteirizacao::connectOrdersTab()
{
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so filling the box
    // in FormShow() does not run this handler.
    connect(m_cmbEmpresa, &QComboBox::activated, this, [this] { operation([this] { cmbEmpresaCloseUp(); }); });
    connect(m_ui->SpeedButton3, &QToolButton::clicked, this, [this] { operation([this] { SpeedButton3Click(); }); });
    // The selection bar hands over a mode: 0 unmarks, 1 marks and 2 inverts. The first two go on
    // as the value to set, the third has its own method.
    connectSelectionBar(
        QStringLiteral("Pendentes"),
        [this](int mode) { mode == 2 ? InvertePendentes() : MarcaPendentes(mode); },
        m_pendingGrid);
    connect(m_ui->btnVerificarEnderecos, &QPushButton::clicked, this, [this] {
        operation([this] { VerificarEnderecos(); });
    });
    connectSelectionBar(
        QStringLiteral("Enviados"),
        [this](int mode) { mode == 2 ? InverteEnviados() : MarcaEnviados(mode); },
        m_sentGrid);
}

void TF_IntegracaoPedidosRoteirizacao::connectRoutedTab()
{
    // Pairs each button with the provider method it starts, so that one loop can connect them all.
    const QList<std::pair<QPushButton*, void (RoutingScreenActions::*)(TF_IntegracaoPedidosRoteirizacao&)>> buttons{
        {m_ui->btnDetalhesRota, &RoutingScreenActions::detalhesRota},
        {m_ui->btnExcluirRota, &RoutingScreenActions::excluirRota},
        {m_ui->btnVisualizarArq, &RoutingScreenActions::visualizarArquivoRetorno}};
    for (const auto& [button, action] : buttons)
        connect(button, &QPushButton::clicked, this, [this, action = action] { runAction(action); });
    // A view gets a new selection model when its model is set, so this connection holds just
    // because bindForm() has already called setList().
    connect(m_routedGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        cxGridRotaDBTableView1CustomDrawCell();
    });
    // A reload can change the first row, or remove the current one, without a useful row change
    // being signalled, so the button is brought up to date on reset too.
    connect(m_routed, &QAbstractItemModel::modelReset, this, [this] { cxGridRotaDBTableView1CustomDrawCell(); });
    connect(m_routedGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == m_routedGrid->sourceColumn(QStringLiteral("INCONSISTENCIAS")))
            operation([this] { showReturnInconsistencies(); });
    });
    // Sets the button's state for the still empty list, before any signal arrives.
    cxGridRotaDBTableView1CustomDrawCell();
}

// The memo's popup editor: read-only, 800 pixels wide, scroll bars both ways.
void TF_IntegracaoPedidosRoteirizacao::showReturnInconsistencies()
{
    // The double-clicked cell has become the current one, so the selected row is the row whose
    // text is shown.
    const int row = selectedRoutedRow();
    if (row < 0)
        return;
    QDialog popup(this);
    popup.setObjectName(QStringLiteral("popupInconsistencias"));
    popup.setWindowTitle(QStringLiteral("Inconsistências"));
    auto* layout = new QVBoxLayout(&popup);
    auto* text = new QPlainTextEdit(m_routed->value(row, QStringLiteral("INCONSISTENCIAS")).toString(), &popup);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(text);
    popup.resize(800, 240);
    m_dialogs.execModal(&popup);
}

// The list's current row: the one selected, else the first one shown (-1 when none is shown).
int TF_IntegracaoPedidosRoteirizacao::selectedRoutedRow() const
{
    // Index (0, 0) of the filtered model is invalid when no row is shown, which leads to -1. The
    // result is a row of m_routed, not of the view, so it can be used with m_routed->value()
    // whatever filter is set.
    QModelIndex current = m_routedGrid->currentIndex();
    if (!current.isValid())
        current = m_routedGrid->model()->index(0, 0);
    return current.isValid() ? m_routedGrid->filter()->mapToSource(current).row() : -1;
}

// Draws nothing: it enables the view-file button when the selected return has a file, and disables
// it when no row is shown.
void TF_IntegracaoPedidosRoteirizacao::cxGridRotaDBTableView1CustomDrawCell()
{
    const int row = selectedRoutedRow();
    m_visualizarArq->setEnabled(row >= 0 && m_routed->value(row, QStringLiteral("POSSUI_ARQUIVO")).toBool());
}

// 0 stands for no return selected, so callers must test for it before using the number as a key.
qint64 TF_IntegracaoPedidosRoteirizacao::selectedReturn() const
{
    const int row = selectedRoutedRow();
    return row < 0 ? 0 : m_routed->value(row, QStringLiteral("ID_RETORNO_ROTEIRIZADOR")).toLongLong();
}

void TF_IntegracaoPedidosRoteirizacao::reopenRoutedLoads()
{
    // Cleared before the query, so that a load that fails leaves an empty list instead of the rows
    // of the previous search.
    m_routed->clear();
    routing_lists::loadRoutedLoads(m_db, m_companyKey, dataInicial(), dataFinal(), *m_routed);
}

void TF_IntegracaoPedidosRoteirizacao::focusCompany()
{
    // Focus is asked for only when the box can take it, that is, when it is both visible and
    // enabled.
    if (m_cmbEmpresa->isVisible() && m_cmbEmpresa->isEnabled())
        m_cmbEmpresa->setFocus();
}

void TF_IntegracaoPedidosRoteirizacao::connectInitialLoadTab()
{
    connect(m_ui->btnCargaProdutos, &QToolButton::clicked, this, [this] {
        runAction(&RoutingScreenActions::gerarCargaProdutos);
    });
    connect(
        m_cargaVeiculos, &QToolButton::clicked, this, [this] { runAction(&RoutingScreenActions::gerarCargaVeiculos); });
    connect(m_ui->SpeedButton2, &QToolButton::clicked, this, [this] {
        runAction(&RoutingScreenActions::gerarCargaClientes);
    });
    // The two initial-load bars pass no grid, so they get no spreadsheet button; products and
    // vehicles share one marking method.
    connectSelectionBar(
        QStringLiteral("Produtos"), [this](int mode) { AtualizaSelecaoCarga(m_productsGrid, mode, 1); }, nullptr);
    connectSelectionBar(
        QStringLiteral("Veiculos"), [this](int mode) { AtualizaSelecaoCarga(m_vehiclesGrid, mode, 2); }, nullptr);
}

// Joins one group of buttons to its handler by name: suffix "Pendentes" leads to
// "btnSelecionarTodosPendentes" and so on. The results of findChild() are used without a test, so
// the form must hold a QToolButton of each such name, and renaming one there must be matched here.
void TF_IntegracaoPedidosRoteirizacao::connectSelectionBar(const QString& suffix,
                                                           const std::function<void(int)>& mark,
                                                           ListGrid* spreadsheetOf)
{
    const QList<std::tuple<QString, QStyle::StandardPixmap, int>> buttons = {
        {QStringLiteral("btnSelecionarTodos"), QStyle::SP_DialogApplyButton, 1},
        {QStringLiteral("btnDesmarcarTodos"), QStyle::SP_DialogCancelButton, 0},
        {QStringLiteral("btnInverterSelecao"), QStyle::SP_BrowserReload, 2},
    };
    for (const auto& [name, icon, mode] : buttons) {
        auto* button = findChild<QToolButton*>(name + suffix);
        button->setIcon(style()->standardIcon(icon));
        // The mode is copied into the lambda by an explicit capture, since the click comes long
        // after the loop's entry is gone.
        connect(button, &QToolButton::clicked, this, [this, mark, mode = mode] { operation([&] { mark(mode); }); });
    }
    if (!spreadsheetOf)
        return;
    // This button is looked up just for a bar that names a grid, so the other bars need none in
    // the form.
    auto* excel = findChild<QToolButton*>(QStringLiteral("btnExcel") + suffix);
    excel->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(excel, &QToolButton::clicked, this, [this, spreadsheetOf] {
        operation([this, spreadsheetOf] { exportGrid(spreadsheetOf); });
    });
}

// The display is made at the first request and then reused. It drives the same panel, label and
// bar as showProgress(), so the two ways of reporting overwrite each other if used together.
ProgressDisplay& TF_IntegracaoPedidosRoteirizacao::progress()
{
    if (!m_progress)
        m_progress = std::make_unique<ScreenProgress>(m_progressPanel, m_progressLabel, m_progressBar, m_dialogs);
    return *m_progress;
}

ListGrid* TF_IntegracaoPedidosRoteirizacao::grid(const QString& objectName) const
{
    // Gives null when no grid of that name exists, so the caller must test the result unless the
    // name is one of the form's.
    return findChild<ListGrid*>(objectName);
}

QDate TF_IntegracaoPedidosRoteirizacao::dataInicial() const
{
    return m_dataInicial->date();
}

QDate TF_IntegracaoPedidosRoteirizacao::dataFinal() const
{
    return m_dataFinal->date();
}

QDate TF_IntegracaoPedidosRoteirizacao::dataInicialCarga() const
{
    return m_dataInicialCarga->date();
}

QDate TF_IntegracaoPedidosRoteirizacao::dataFinalCarga() const
{
    return m_dataFinalCarga->date();
}

void TF_IntegracaoPedidosRoteirizacao::setPeriod(const QDate& from, const QDate& to)
{
    m_dataInicial->setDate(from);
    m_dataFinal->setDate(to);
}

void TF_IntegracaoPedidosRoteirizacao::setInitialLoadPeriod(const QDate& from, const QDate& to)
{
    m_dataInicialCarga->setDate(from);
    m_dataFinalCarga->setDate(to);
}

void TF_IntegracaoPedidosRoteirizacao::selectCompany(int company)
{
    // The company must be one of the box's entries: findData() gives -1 for another, the selection
    // is emptied and the key read back is 0. The handler is called by hand because setting the
    // index does not emit activated.
    m_cmbEmpresa->setCurrentIndex(m_cmbEmpresa->findData(company));
    cmbEmpresaCloseUp();
}

void TF_IntegracaoPedidosRoteirizacao::showProgress(const QString& label, int maximum)
{
    m_progressLabel->setText(label);
    m_progressBar->setRange(0, std::max(0, maximum));
    // Put back to 0 before the panel shows, so that the end position of the previous run is not
    // seen.
    m_progressBar->setValue(0);
    m_progressPanel->show();
}

void TF_IntegracaoPedidosRoteirizacao::setProgressPosition(int position)
{
    m_progressBar->setValue(position);
}

void TF_IntegracaoPedidosRoteirizacao::hideProgress()
{
    m_progressPanel->hide();
}

bool TF_IntegracaoPedidosRoteirizacao::isProgressVisible() const
{
    // Asks whether the panel itself was hidden, so the answer is right even while the window is
    // not on screen, when isVisible() would be false.
    return !m_progressPanel->isHidden();
}

void TF_IntegracaoPedidosRoteirizacao::showEvent(QShowEvent* event)
{
    TF_Single_Form5::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored;
    // running FormShow() then would throw away the company and period the user chose. A show made
    // by the program does start afresh.
    if (!event->spontaneous())
        operation([this] { FormShow(); });
}

// Brings the screen to its starting state. The order matters: the company key comes first,
// openParameters() derives m_layout from it, and the once-only changes read that layout.
void TF_IntegracaoPedidosRoteirizacao::FormShow()
{
    // The companies are read again at each showing, and the box is emptied before it is filled, so
    // no entry appears twice. An entry carries its company code as data, which the rest of the
    // screen reads back.
    Rows companies = m_db.run(queries::companies());
    m_companies->load(companies);
    m_cmbEmpresa->clear();
    const int code = m_companies->fieldIndex(QStringLiteral("CODIGO_EMPRESA"));
    const int text = m_companies->fieldIndex(QStringLiteral("TEXTO_EMPRESA"));
    for (int row = 0; row < m_companies->rowCount(); ++row)
        m_cmbEmpresa->addItem(m_companies->value(row, text).toString(), m_companies->value(row, code).toInt());
    // A current company missing from the list keeps the key with no text shown.
    m_companyKey = m_db.EmpresaAtual();
    m_cmbEmpresa->setCurrentIndex(m_cmbEmpresa->findData(m_companyKey));
    openParameters();

    const QDate today = m_db.DataHoraServidor().date();
    // Both periods end on the server's today: if that is 31 March, the orders' period starts on 1
    // March. The initial load reaches back 360 days.
    setPeriod(today.addDays(-30), today);
    setInitialLoadPeriod(today.addDays(-360), today);
    applyOnceOnlyLayoutChanges();
    m_pgPrincipal->setCurrentIndex(Pedidos);
    // Set here as well as in the tab handler, because choosing a main tab that is already current
    // emits no signal.
    m_pgPedidos->setCurrentIndex(Pendentes);
    hideProgress();
}

// Derives everything that depends on the company, from m_companyKey: its parameters, then the
// layout rules, then what is visible. Set the key before calling it.
void TF_IntegracaoPedidosRoteirizacao::openParameters()
{
    m_parameters = routing_lists::companyParameters(m_db, m_companyKey);
    m_layout = LayoutRules::forCode(routing_lists::layoutCode(m_parameters));
    applyLayoutVisibility();
}

// These three parts follow the company at each change, unlike the ones in
// applyOnceOnlyLayoutChanges().
void TF_IntegracaoPedidosRoteirizacao::applyLayoutVisibility()
{
    setToolButtonShown(m_processarRetorno, m_layout.processarRetorno);
    m_pgPedidos->setTabVisible(Roteirizados, m_layout.roteirizadosTab);
    m_pgPrincipal->setTabVisible(CargaInicial, m_layout.cargaInicialTab);
}

// Called from FormShow() and not from the company box, so what it sets stays put when the user
// picks another company.
void TF_IntegracaoPedidosRoteirizacao::applyOnceOnlyLayoutChanges()
{
    setWindowTitle(m_layout.caption);
    setInitialLoadTabs(m_layout.produtosTab, m_layout.veiculosTab, m_layout.clientesTab);
    m_vehiclesGrid->setDefinition(lists::vehicles(m_layout.idRavexColumn));
    // Kept apart from m_layout, which openParameters() replaces at a company change; reading
    // m_layout.enviar at the click would make the button act differently from what its text says.
    m_enviar = m_layout.enviar;
    m_gerar->setText(m_enviar ? QStringLiteral("Enviar") : QStringLiteral("&Gerar"));
    m_cargaVeiculos->setText(m_enviar ? QStringLiteral("Enviar") : QStringLiteral("Gerar Carga"));
}

void TF_IntegracaoPedidosRoteirizacao::setInitialLoadTabs(bool produtos, bool veiculos, bool clientes)
{
    // Hiding the current sub-tab moves to another one; that is no user's choice, so no list opens.
    const QSignalBlocker quiet(m_pgCargaInicial);
    // The signal blocker above must live until the last of these calls, since any of them may hide
    // the current sub-tab.
    m_pgCargaInicial->setTabVisible(Produtos, produtos);
    m_pgCargaInicial->setTabVisible(Veiculos, veiculos);
    m_pgCargaInicial->setTabVisible(Clientes, clientes);
}

void TF_IntegracaoPedidosRoteirizacao::closeLists()
{
    // The casts give the braced list a single element type, which the loop needs. m_companies is
    // left out: the box keeps its own copies of texts and codes.
    for (RecordListModel* list : {static_cast<RecordListModel*>(m_pending),
                                  m_inconsistent,
                                  static_cast<RecordListModel*>(m_sent),
                                  m_routed,
                                  static_cast<RecordListModel*>(m_products),
                                  static_cast<RecordListModel*>(m_vehicles),
                                  m_clients})
        list->clear();
}

void TF_IntegracaoPedidosRoteirizacao::cmbEmpresaCloseUp()
{
    // Caption, "Enviar" and the other once-only changes stay those of the company the screen was shown with.
    m_companyKey = m_cmbEmpresa->currentData().toInt();
    // The parameters and visible tabs change at once, but lists already loaded keep the rows of
    // the former company until they are loaded again.
    openParameters();
}

// Loads what the current tab shows. On the initial-load tab that is the clients list alone,
// whichever sub-tab is open; on the orders tab it is the list of the open sub-tab, followed by the
// routed loads.
void TF_IntegracaoPedidosRoteirizacao::B_LocalizarClick()
{
    using queries::OrderList;
    if (m_pgPrincipal->currentIndex() == CargaInicial) {
        CarregaClientesCarga();
        return;
    }
    switch (m_pgPedidos->currentIndex()) {
    case Pendentes:
        m_pending->clear();
        routing_lists::loadOrders(m_db, OrderList::Pending, m_companyKey, dataInicial(), dataFinal(), *m_pending);
        break;
    case Enviados:
        m_sent->clear();
        routing_lists::loadOrders(m_db, OrderList::Sent, m_companyKey, dataInicial(), dataFinal(), *m_sent);
        // Must come after the load: a model reset drops the row notes, and the row numbers are
        // those of the fresh rows.
        markWaitingOrders();
        break;
    case Inconsistentes:
        m_inconsistent->clear();
        routing_lists::loadOrders(
            m_db, OrderList::Inconsistent, m_companyKey, dataInicial(), dataFinal(), *m_inconsistent);
        break;
    // The routed sub-tab needs no case of its own, because its list is reloaded below for every
    // orders sub-tab.
    default:
        break;
    }
    reopenRoutedLoads();
    hideProgress();
    m_dialogs.processEvents();
}

void TF_IntegracaoPedidosRoteirizacao::markWaitingOrders()
{
    QHash<int, QString> notes;
    // The rows come back as numbers of m_sent, the same numbering that setRowNotes() expects, so
    // neither the filter nor the sorting of the view matters here.
    const QHash<int, QDateTime> waiting = stale_orders::waitingRows(m_db, *m_sent, stale_orders::staleDays());
    for (auto row = waiting.cbegin(); row != waiting.cend(); ++row)
        notes.insert(row.key(), stale_orders::note(row.value()));
    m_sent->setRowNotes(notes);
}

// Checks the delivery addresses of the whole pending list, including rows the grid's filter hides
// and rows not marked. The problems are found by order number and then turned back into notes on
// rows.
void TF_IntegracaoPedidosRoteirizacao::VerificarEnderecos()
{
    const int column = m_pending->fieldIndex(QStringLiteral("SEQUENCIAL_PEDIDO"));
    if (m_pending->rowCount() == 0 || column < 0) {
        m_dialogs.information(
            QStringLiteral("Não há pedidos pendentes na lista para verificar: localize-os primeiro."));
        return;
    }
    // Holds one entry per row, in row order, so that orders.at(row) below is the order of that
    // same row. Skipping a row here would shift the notes onto wrong orders.
    QList<qint64> orders;
    orders.reserve(m_pending->rowCount());
    for (int row = 0; row < m_pending->rowCount(); ++row)
        orders << m_pending->value(row, column).toLongLong();
    const QHash<qint64, QStringList> problems = address_check::byOrder(address_check::check(m_db, orders));
    QHash<int, QString> notes;
    for (int row = 0; row < m_pending->rowCount(); ++row) {
        const auto found = problems.constFind(orders.at(row));
        // An order that fills several rows gets its note on each of them. Several problems of one
        // order become the lines of a single tooltip.
        if (found != problems.constEnd())
            notes.insert(row, found->join(QLatin1Char('\n')));
    }
    // Set even when there are no notes, so that the highlights of an earlier check disappear once
    // its problems are solved.
    m_pending->setRowNotes(notes);
    if (notes.isEmpty())
        m_dialogs.information(
            QStringLiteral("Os endereços de entrega dos %1 pedidos pendentes podem ser localizados pelo "
                           "roteirizador.")
                .arg(m_pending->rowCount()));
    else
        m_dialogs.warning(
            QStringLiteral("%1 de %2 pedidos pendentes têm problemas no endereço de entrega: estão destacados "
                           "na lista, com o motivo na dica da linha.")
                .arg(notes.size())
                .arg(m_pending->rowCount()));
}

void TF_IntegracaoPedidosRoteirizacao::CarregaClientesCarga()
{
    // The box may have no selection when the current company is not among its entries; the key
    // then stands in for it.
    const int company = m_cmbEmpresa->currentIndex() >= 0 ? m_cmbEmpresa->currentData().toInt() : m_companyKey;
    m_clients->clear();
    // The period is remembered with the rows, since the user may change the date edits after the
    // search without loading again.
    m_clientsFrom = dataInicialCarga();
    m_clientsTo = dataFinalCarga();
    routing_lists::loadInitialLoadClients(m_db, company, m_clientsFrom, m_clientsTo, *m_clients);
}

void TF_IntegracaoPedidosRoteirizacao::pgPrincipalChange()
{
    if (m_pgPrincipal->currentIndex() != CargaInicial)
        return;
    // For this layout the vehicles sub-tab is hidden on each entry. The test uses the rules of the
    // company now chosen, while the sub-tabs were otherwise set when the screen was shown.
    if (m_layout.code == LayoutRules::Roadnet)
        setInitialLoadTabs(true, false, true);
    // Called directly because entering the main tab does not change the inner one, whose own
    // signal therefore stays silent.
    pgCargaInicialChange();
}

void TF_IntegracaoPedidosRoteirizacao::pgCargaInicialChange()
{
    const int tab = m_pgCargaInicial->currentIndex();
    // Products and vehicles load when their sub-tab is first seen. While a list is open, coming
    // back does not reload it, which would reset the user's marks. Clients are not loaded here, as
    // they need a search.
    if (tab == Produtos && !m_products->isOpen())
        routing_lists::loadProducts(m_db, *m_products);
    else if (tab == Veiculos && !m_vehicles->isOpen())
        routing_lists::loadVehicles(m_db, *m_vehicles);
}

void TF_IntegracaoPedidosRoteirizacao::B_HistoricoClick()
{
    TF_HistoricoExecucoes window(m_db, m_companyKey, this);
    // The window reads nothing by itself, so this first search fills it with its default period
    // before it opens. It lives on the stack and must therefore be run modally.
    window.localizar();
    m_dialogs.execModal(&window);
}

void TF_IntegracaoPedidosRoteirizacao::MarcaPendentes(int value)
{
    // The grid's own filtered model is passed beside the list, so the marking can go by the rows
    // in view; value is 1 to mark or 0 to unmark.
    routing_lists::markShownRows(*m_pending, *m_pendingGrid->model(), value);
}

void TF_IntegracaoPedidosRoteirizacao::InvertePendentes()
{
    // -1 asks for inversion, the same code that applyMarks() uses.
    routing_lists::markShownRows(*m_pending, *m_pendingGrid->model(), -1);
}

void TF_IntegracaoPedidosRoteirizacao::MarcaEnviados(int value)
{
    routing_lists::markShownRows(*m_sent, *m_sentGrid->model(), value);
}

void TF_IntegracaoPedidosRoteirizacao::InverteEnviados()
{
    routing_lists::markShownRows(*m_sent, *m_sentGrid->model(), -1);
}

// Marks, unmarks or inverts the rows the grid shows, with progress on the panel. Rows hidden by
// the filter keep their marks, because the loop walks the filtered model and translates each row
// to its place in the list.
void TF_IntegracaoPedidosRoteirizacao::AtualizaSelecaoCarga(ListGrid* grid, int mode, int kind)
{
    Q_UNUSED(kind); // products and vehicles both map the grid's rows straight onto their list
    // Indexed by mode, so the order must stay: 0 unmarks, 1 marks, 2 inverts.
    static const QStringList labels = {QStringLiteral("Desmarcando registros..."),
                                       QStringLiteral("Selecionando registros..."),
                                       QStringLiteral("Invertendo seleção de registros...")};
    // The cast is unchecked: a grid passed here must hold a SelectableListModel, as the products
    // and vehicles grids do.
    auto* list = static_cast<SelectableListModel*>(grid->list());
    const QAbstractItemModel* shown = grid->model();
    // The position set below is the row index, so 200 rows run from 0 to 199; an empty grid would
    // give -1 and is held at 0.
    showProgress(labels.value(mode), std::max(0, shown->rowCount() - 1));
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    const auto finish = [this] {
        m_progressLabel->clear();
        hideProgress();
    };
    try {
        // Marks are applied in batches, each time the window gets a chance to repaint the progress.
        const int value = mode == 2 ? -1 : mode;
        QList<int> batch;
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        for (int i = 0; i < shown->rowCount(); ++i) {
            batch << grid->filter()->mapToSource(shown->index(i, 0)).row();
            m_progressBar->setValue(i);
            if (sinceRepaint.elapsed() >= repaintIntervalMs) {
                // Applied before events are handled, so the repaint already shows these marks.
                // Clearing the batch afterwards matters for inversion, where applying a row twice
                // would undo it.
                list->applyMarks(batch, value);
                batch.clear();
                m_dialogs.processEvents();
                sinceRepaint.restart();
            }
        }
        // Marks the rows gathered since the last repaint, which in a short run is all of them. An
        // empty batch does nothing.
        list->applyMarks(batch, value);
    } catch (const std::exception& e) {
        // The panel is taken down before the message opens, so no half-filled bar stays behind it.
        // Batches applied before the error keep their marks.
        finish();
        m_dialogs.error(QStringLiteral("Ocorreu o seguinte erro: ") + errorText(e));
        return;
    }
    finish();
}

void TF_IntegracaoPedidosRoteirizacao::exportGrid(ListGrid* grid)
{
    // Counts the rows of the list, not those the filter leaves, so a grid with every row filtered
    // out still goes to the export.
    if (grid->list()->rowCount() > 0)
        ExportaGridExcel(m_dialogs, *grid);
}

void TF_IntegracaoPedidosRoteirizacao::runAction(
    void (RoutingScreenActions::*action)(TF_IntegracaoPedidosRoteirizacao&))
{
    // The member pointer selects the operation and the call stays virtual, so a method the
    // provider does not override falls to the empty default.
    if (m_actions)
        operation([&] { (m_actions->*action)(*this); });
}

void TF_IntegracaoPedidosRoteirizacao::operation(const std::function<void()>& handler)
{
    runOperation([&] {
        // Cleared before each handler, so that a cancel asked for during an earlier operation does
        // not end this one at its first query.
        m_db.resetCancel();
        handler();
    });
}

void TF_IntegracaoPedidosRoteirizacao::SpeedButton3Click()
{
    // Tests the list, not the filtered grid, while the print itself takes the filtered rows.
    if (m_inconsistent->rowCount() == 0) {
        m_dialogs.information(QStringLiteral("ATENÇÃO! Não existem dados inconsistentes visíveis para a impressão"));
        return;
    }
    auto* printer = new QPrinter(QPrinter::HighResolution);
    preparePrinter(*printer);
    auto* preview = new QPrintPreviewDialog(printer, this);
    preview->setObjectName(QStringLiteral("dxComponentPrinter1Preview"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // The preview does not own a printer passed to it, and this method returns while the preview
    // is still open. So the printer lives on the heap and is deleted when the dialog, which
    // deletes itself on closing, is destroyed.
    connect(preview, &QObject::destroyed, [printer] { delete printer; });
    // Emitted whenever the preview needs its pages, for example after a change of page setup, so
    // each time the grid is read as it then stands.
    connect(preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printInconsistent(*p); });
    // Without a window manager "maximised" means nothing: the window takes the screen's size itself.
    if (const QScreen* display = screen())
        preview->setGeometry(display->availableGeometry());
    preview->setWindowState(Qt::WindowMaximized);
    preview->show();
}

void TF_IntegracaoPedidosRoteirizacao::preparePrinter(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
}

void TF_IntegracaoPedidosRoteirizacao::printInconsistent(QPrinter& printer) const
{
    // The columns the grid shows, in its order, at the widths the user gave them.
    const QHeaderView* header = m_inconsistentGrid->horizontalHeader();
    QList<PrintColumn> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // The width is asked for by logical column, the number the model uses too; the visual
        // position serves just to walk the columns from left to right.
        if (!m_inconsistentGrid->isColumnHidden(logical))
            columns << PrintColumn{logical, m_inconsistentGrid->columnWidth(logical)};
    }
    // The painter's origin is the printable area's corner.
    const QSize area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    QPainter painter(&printer);
    // The scale is in device dots per millimetre: at 1200 dots per inch, 1200 / 25.4 is about
    // 47.2. The filtered model is passed, so the print holds the rows the grid shows, and the
    // callback starts a new page when the painting asks for one.
    paintList(painter,
              QRect(QPoint(0, 0), area),
              printer.resolution() / 25.4,
              *m_inconsistentGrid->model(),
              columns,
              [&printer] { printer.newPage(); });
}

} // namespace routing
