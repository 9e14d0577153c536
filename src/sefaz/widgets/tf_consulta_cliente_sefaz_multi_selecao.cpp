#include "sefaz/widgets/tf_consulta_cliente_sefaz_multi_selecao.h"

#include "net/http_transport.h"
#include "routing_screen/core/selectable_list_model.h"
#include "sefaz/core/sefaz_consult.h"
#include "shell/core/progress.h"
#include "shell/core/ui.h"
#include "shell/widgets/input_hold.h"
#include "shell/widgets/service_cancel_gate.h"
#include "ui_tf_consulta_cliente_sefaz_multi_selecao.h"

#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace routing {

namespace {

class WindowProgress : public ProgressDisplay {
public:
    WindowProgress(QLabel* label, QProgressBar* bar, Ui& ui)
        : m_label(label)
        , m_bar(bar)
        , m_ui(ui)
    {}
    void show() override {}
    void hide() override {}
    void setLabel(const QString& text) override { m_label->setText(text); }
    void setMaximum(int maximum) override { m_bar->setRange(0, std::max(0, maximum)); }
    void setPosition(int position) override { m_bar->setValue(position); }
    void repaint() override { m_ui.processEvents(); }

private:
    QLabel* m_label;
    QProgressBar* m_bar;
    Ui& m_ui;
};

QColor colourOf(const QString& name)
{
    if (name == QLatin1String("Green"))
        return QColor(0, 128, 0);
    if (name == QLatin1String("Red"))
        return QColor(255, 0, 0);
    return QColor(Qt::black);
}

} // namespace

TF_ConsultaClienteSefazMultiSelecao::TF_ConsultaClienteSefazMultiSelecao(Database& db, Ui& ui, QWidget* parent)
    : TF_Single_Form5(parent)
    , m_db(db)
    , m_dialogs(ui)
    , m_ui(std::make_unique<::Ui::TF_ConsultaClienteSefazMultiSelecao>())
    , m_transport(std::make_unique<HttpTransport>())
    , m_cancelGate(std::make_unique<ServiceCancelGate>(*m_transport, this))
    , m_consult(std::make_unique<TF_SEFAZ>(db, *m_transport))
{
    // The base class has named the window already, and setupUi only names a window without a name.
    setObjectName(QStringLiteral("TF_ConsultaClienteSefazMultiSelecao"));
    m_ui->setupUi(this);
    // The base class owns the window's layout; the content panel goes below its tool bar.
    contentLayout()->addWidget(m_ui->pnlConsulta);
    m_results = new QStandardItemModel(0, 5, this);
    m_results->setObjectName(QStringLiteral("memPedidos"));
    m_results->setHorizontalHeaderLabels({QStringLiteral("Pedido"),
                                          QStringLiteral("Cliente"),
                                          QStringLiteral("Situação Sefaz"),
                                          QStringLiteral("Bloqueado"),
                                          QStringLiteral("COR")});
    m_ui->cxGridConsultaView->setModel(m_results);
    m_ui->cxGridConsultaView->setColumnHidden(4, true);
    m_progress = std::make_unique<WindowProgress>(m_ui->lblConsulta, m_ui->pbConsulta, m_dialogs);
}

TF_ConsultaClienteSefazMultiSelecao::~TF_ConsultaClienteSefazMultiSelecao() = default;

QLabel* TF_ConsultaClienteSefazMultiSelecao::label() const
{
    return m_ui->lblConsulta;
}

bool TF_ConsultaClienteSefazMultiSelecao::gerenciaConsultaClienteSefaz(SelectableListModel& pending)
{
    if (!SefazCheck::needsCheck(pending))
        return true;
    m_pending = &pending;
    m_cancelled = false;
    m_dialogs.execModal(this);
    return !m_cancelled;
}

void TF_ConsultaClienteSefazMultiSelecao::showEvent(QShowEvent* event)
{
    TF_Single_Form5::showEvent(event);
    // The window paints first; the check then runs inside its modal loop.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] { runOperation([this] { FormShow(); }); });
}

void TF_ConsultaClienteSefazMultiSelecao::FormShow()
{
    if (!m_pending)
        return;
    m_results->removeRows(0, m_results->rowCount());
    m_ui->pbConsulta->setValue(0);
    m_ui->lblConsulta->clear();
    SefazCheck check(m_db, *m_consult);
    try {
        check.consultarDadosSefaz(*m_pending, *m_progress, [this](const SefazResultRow& row) { addRow(row); });
    } catch (const SefazCancelled& e) {
        m_cancelled = true;
        m_ui->lblConsulta->setText(e.message());
    }
    m_pending = nullptr;
}

void TF_ConsultaClienteSefazMultiSelecao::addRow(const SefazResultRow& row)
{
    QList<QStandardItem*> items;
    auto* order = new QStandardItem;
    order->setData(row.PEDIDO, Qt::DisplayRole);
    items << order << new QStandardItem(row.CLIENTE) << new QStandardItem(row.SITUACAO)
          << new QStandardItem(row.BLOQUEADO) << new QStandardItem(row.COR);
    for (QStandardItem* item : std::as_const(items))
        item->setForeground(colourOf(row.COR));
    m_results->appendRow(items);
}

} // namespace routing
