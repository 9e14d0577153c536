#pragma once

#include "shell/widgets/tf_single_form5.h"

namespace routing {

class Database;
class Ui;

// The routing integration screen: company, period, the order lists and the initial load.
class TF_IntegracaoPedidosRoteirizacao : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_IntegracaoPedidosRoteirizacao(Database& db, Ui& ui, QWidget* parent = nullptr);

private:
    Database& m_db;
    Ui& m_ui;
};

} // namespace routing
