#pragma once

#include "route_return/core/route_picture.h"
#include "shell/widgets/tf_single_form5.h"

#include <memory>

class QLabel;

namespace Ui {
class TF_RoteirizadosDetalhes;
}

namespace routing {

class Database;
class RecordListModel;

// "Pedidos Detalhes": the manifests of a route return and, below, the orders of the manifest selected,
// as they stand now, beside a picture of that manifest's route. The "ID Ravex" columns show for layout
// 4 only.
class TF_RoteirizadosDetalhes : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_RoteirizadosDetalhes(Database& db, QWidget* parent);
    ~TF_RoteirizadosDetalhes() override;

    // The return to show; the lists are read when the window is shown.
    void setRetorno(qint64 returnKey, int layout);
    void FormShow();

    RecordListModel& qryRomaneios() const { return *m_manifests; }
    RecordListModel& qryPedidos() const { return *m_orders; }
    // The picture of the selected manifest's route.
    QLabel* routePicture() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showOrdersOfSelectedManifest();
    void showPicture(qint64 manifest);

    std::unique_ptr<::Ui::TF_RoteirizadosDetalhes> m_ui;
    Database& m_db;
    qint64 m_returnKey = 0;
    int m_layout = 0;
    QList<route_return::RouteDrawing> m_drawings;
    RecordListModel* m_manifests;
    RecordListModel* m_orders;
};

} // namespace routing
