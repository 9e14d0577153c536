#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"

namespace routing {

TF_IntegracaoPedidosRoteirizacao::TF_IntegracaoPedidosRoteirizacao(Database& db, Ui& ui, QWidget* parent)
    : TF_Single_Form5(parent)
    , m_db(db)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TF_IntegracaoPedidosRoteirizacao"));
    setWindowTitle(QStringLiteral("Integração Roteirização"));
    resize(1024, 588);
    setWindowState(Qt::WindowMaximized);
}

} // namespace routing
