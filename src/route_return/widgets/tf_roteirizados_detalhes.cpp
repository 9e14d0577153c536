#include "route_return/widgets/tf_roteirizados_detalhes.h"

#include "route_return/core/return_grids.h"
#include "route_return/core/routed_loads.h"
#include "routing_screen/core/column_filter_proxy.h"
#include "routing_screen/widgets/list_grid.h"
#include "shell/core/record_list_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace routing {

TF_RoteirizadosDetalhes::TF_RoteirizadosDetalhes(Database& db, QWidget* parent)
    : TF_Single_Form5(parent)
    , m_db(db)
    , m_caption(new QLabel(this))
    , m_picture(new QLabel(this))
    , m_manifests(new RecordListModel(this))
    , m_orders(new RecordListModel(this))
{
    setObjectName(QStringLiteral("TF_RoteirizadosDetalhes"));
    setWindowTitle(QStringLiteral("Pedidos Detalhes"));
    setWindowFlag(Qt::Window);
    setWindowState(Qt::WindowMaximized);
    m_caption->setObjectName(QStringLiteral("lblRetorno"));
    m_manifests->setObjectName(QStringLiteral("qryRomaneios"));
    m_orders->setObjectName(QStringLiteral("qryPedidos"));
    m_manifestsGrid =
        new ListGrid(QStringLiteral("cxGridRomaneios"), m_manifests, route_return::grids::manifests(false), this);
    m_ordersGrid = new ListGrid(QStringLiteral("cxGridPedidos"), m_orders, route_return::grids::orders(false), this);
    m_picture->setObjectName(QStringLiteral("imgRota"));
    m_picture->setAlignment(Qt::AlignCenter);
    contentLayout()->addWidget(m_caption);
    contentLayout()->addWidget(m_manifestsGrid, 1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(m_ordersGrid, 1);
    lower->addWidget(m_picture);
    contentLayout()->addLayout(lower, 2);
    for (ListGrid* grid : {m_manifestsGrid, m_ordersGrid})
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_manifestsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        showOrdersOfSelectedManifest();
    });
}

void TF_RoteirizadosDetalhes::setRetorno(qint64 returnKey, int layout)
{
    m_returnKey = returnKey;
    m_layout = layout;
}

void TF_RoteirizadosDetalhes::showEvent(QShowEvent* event)
{
    TF_Single_Form5::showEvent(event);
    FormShow();
}

void TF_RoteirizadosDetalhes::FormShow()
{
    const bool ravex = m_layout == 4;
    m_caption->setText(QStringLiteral("Retorno: ") + QString::number(m_returnKey));
    route_return::loadManifests(m_db, m_returnKey, *m_manifests);
    route_return::loadOrders(m_db, m_returnKey, *m_orders);
    m_drawings = route_return::routeDrawings(m_db, m_returnKey);
    m_manifestsGrid->setDefinition(route_return::grids::manifests(ravex));
    m_ordersGrid->setDefinition(route_return::grids::orders(ravex));
    if (m_manifests->rowCount() > 0)
        m_manifestsGrid->setCurrentIndex(m_manifestsGrid->model()->index(0, 0));
    showOrdersOfSelectedManifest();
}

// The second level of the grid: the orders linked to the manifest row by SEQUENCIAL_ROMANEIO.
void TF_RoteirizadosDetalhes::showOrdersOfSelectedManifest()
{
    const QModelIndex current = m_manifestsGrid->currentIndex();
    const int manifestColumn = m_manifests->fieldIndex(QStringLiteral("SEQUENCIAL_ROMANEIO"));
    const int orderColumn = m_orders->fieldIndex(QStringLiteral("SEQUENCIAL_ROMANEIO"));
    if (orderColumn < 0)
        return;
    QString manifest = QStringLiteral("-");
    if (current.isValid()) {
        const int row = m_manifestsGrid->filter()->mapToSource(current).row();
        manifest = m_manifests->data(m_manifests->index(row, manifestColumn), Qt::DisplayRole).toString();
    }
    m_ordersGrid->filter()->setColumnFilter(orderColumn, manifest);
    showPicture(
        current.isValid()
            ? m_manifests->value(m_manifestsGrid->filter()->mapToSource(current).row(), manifestColumn).toLongLong()
            : 0);
}

void TF_RoteirizadosDetalhes::showPicture(qint64 manifest)
{
    m_picture->clear();
    for (const route_return::RouteDrawing& drawing : std::as_const(m_drawings)) {
        if (drawing.manifest == manifest)
            m_picture->setPixmap(QPixmap::fromImage(route_return::drawRoute(drawing, QSize(600, 400))));
    }
}

} // namespace routing
