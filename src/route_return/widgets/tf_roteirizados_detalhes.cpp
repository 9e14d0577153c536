/*
 * Shows one route return as two linked grids and a picture: its manifests, the orders of the
 * manifest selected, and that manifest's drawn route. setRetorno only stores the key and the
 * layout, so it has to come before the window is shown; FormShow then reads both lists and the
 * drawings. From there on a change of manifest reads nothing more: it sets a filter on the orders
 * already loaded and picks the drawing with the same manifest key.
 */
#include "route_return/widgets/tf_roteirizados_detalhes.h"

#include "route_return/core/return_grids.h"
#include "route_return/core/routed_loads.h"
#include "routing_screen/core/column_filter_proxy.h"
#include "routing_screen/widgets/list_grid.h"
#include "shell/core/record_list_model.h"
#include "ui_tf_roteirizados_detalhes.h"

#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace routing {

TF_RoteirizadosDetalhes::TF_RoteirizadosDetalhes(Database& db, QWidget* parent)
    : TF_Single_Form5(parent)
    , m_ui(std::make_unique<::Ui::TF_RoteirizadosDetalhes>())
    , m_db(db)
    , m_manifests(new RecordListModel(this))
    , m_orders(new RecordListModel(this))
{
    // Named here: the base has named the window already, so the form's name does not apply.
    setObjectName(QStringLiteral("TF_RoteirizadosDetalhes"));
    // A widget with a parent is drawn inside it unless it carries the Window flag, and the
    // maximized state has a meaning for top-level windows only.
    setWindowFlag(Qt::Window);
    setWindowState(Qt::WindowMaximized);
    m_ui->setupUi(this);
    // The base lays the window out already (tool bar above): the form's content goes below the bar.
    contentLayout()->addWidget(m_ui->conteudo);
    m_manifests->setObjectName(QStringLiteral("qryRomaneios"));
    m_orders->setObjectName(QStringLiteral("qryPedidos"));
    m_ui->cxGridRomaneios->setList(m_manifests, route_return::grids::manifests(false));
    m_ui->cxGridPedidos->setList(m_orders, route_return::grids::orders(false));
    for (ListGrid* grid : {m_ui->cxGridRomaneios, m_ui->cxGridPedidos})
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // This binds to the selection model the grid has at this moment, so it must stay after
    // setList; a grid given another selection model later would no longer report its row changes
    // here.
    connect(m_ui->cxGridRomaneios->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        showOrdersOfSelectedManifest();
    });
}

// Defined here, where the generated form class is complete: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
TF_RoteirizadosDetalhes::~TF_RoteirizadosDetalhes() = default;

QLabel* TF_RoteirizadosDetalhes::routePicture() const
{
    return m_ui->imgRota;
}

void TF_RoteirizadosDetalhes::setRetorno(qint64 returnKey, int layout)
{
    m_returnKey = returnKey;
    m_layout = layout;
}

void TF_RoteirizadosDetalhes::showEvent(QShowEvent* event)
{
    // Qt can also send a show event when a minimized window is restored, so the load that follows
    // must bear being repeated.
    TF_Single_Form5::showEvent(event);
    FormShow();
}

void TF_RoteirizadosDetalhes::FormShow()
{
    const bool ravex = m_layout == 4;
    m_ui->lblRetorno->setText(QStringLiteral("Retorno: ") + QString::number(m_returnKey));
    route_return::loadManifests(m_db, m_returnKey, *m_manifests);
    route_return::loadOrders(m_db, m_returnKey, *m_orders);
    m_drawings = route_return::routeDrawings(m_db, m_returnKey);
    m_ui->cxGridRomaneios->setDefinition(route_return::grids::manifests(ravex));
    m_ui->cxGridPedidos->setDefinition(route_return::grids::orders(ravex));
    if (m_manifests->rowCount() > 0)
        m_ui->cxGridRomaneios->setCurrentIndex(m_ui->cxGridRomaneios->model()->index(0, 0));
    // Called explicitly because currentRowChanged does not fire when there are no manifests or the
    // current row stays the same, and the orders and picture must still follow the new data.
    showOrdersOfSelectedManifest();
}

// The second level of the grid: the orders linked to the manifest row by SEQUENCIAL_ROMANEIO.
void TF_RoteirizadosDetalhes::showOrdersOfSelectedManifest()
{
    const QModelIndex current = m_ui->cxGridRomaneios->currentIndex();
    const int manifestColumn = m_manifests->fieldIndex(QStringLiteral("SEQUENCIAL_ROMANEIO"));
    const int orderColumn = m_orders->fieldIndex(QStringLiteral("SEQUENCIAL_ROMANEIO"));
    if (orderColumn < 0)
        return;
    // An empty text would remove the filter and show the orders of every manifest. The dash keeps
    // the filter on, and no manifest number reads as a dash, so no selection gives an empty orders
    // grid.
    QString manifest = QStringLiteral("-");
    if (current.isValid()) {
        // The grid's index counts rows as sorted and filtered; mapToSource turns it into the row
        // of the underlying list. The manifest is taken as shown text because the filter compares
        // shown text.
        const int row = m_ui->cxGridRomaneios->filter()->mapToSource(current).row();
        manifest = m_manifests->data(m_manifests->index(row, manifestColumn), Qt::DisplayRole).toString();
    }
    m_ui->cxGridPedidos->filter()->setColumnFilter(orderColumn, manifest);
    showPicture(current.isValid()
                    ? m_manifests->value(m_ui->cxGridRomaneios->filter()->mapToSource(current).row(), manifestColumn)
                          .toLongLong()
                    : 0);
}

void TF_RoteirizadosDetalhes::showPicture(qint64 manifest)
{
    // Cleared first so that a manifest without a drawing, or key 0 for no selection, does not keep
    // the previous route's picture.
    m_ui->imgRota->clear();
    for (const route_return::RouteDrawing& drawing : std::as_const(m_drawings)) {
        if (drawing.manifest == manifest)
            m_ui->imgRota->setPixmap(QPixmap::fromImage(route_return::drawRoute(drawing, QSize(600, 400))));
    }
}

} // namespace routing
