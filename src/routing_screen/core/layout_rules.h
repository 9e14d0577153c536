#pragma once

#include <QString>

namespace routing {

// What the company's layout code (the route planner it uses) changes on the routing screen.
struct LayoutRules {
    enum Code { None = 0, Generic = 1, Visilog = 2, PathFind = 3, Ravex = 4, Roadnet = 5 };

    int code = None;
    QString caption;
    // Follow every reload of the parameters.
    bool processarRetorno = false;
    bool roteirizadosTab = false;
    bool cargaInicialTab = false;
    // Applied once, when the screen is shown (only Ravex hides some).
    bool produtosTab = true;
    bool veiculosTab = true;
    bool clientesTab = true;
    bool idRavexColumn = false;
    // "&Gerar" and the vehicles' "Gerar Carga" read "Enviar" and hand over to trip monitoring.
    bool enviar = false;

    static LayoutRules forCode(int code);
};

// The initial load's questions and refusals.
inline const QString productsLoadQuestion = QStringLiteral("Deseja gerar a carga inicial dos produtos selecionados?");
inline const QString vehiclesLoadQuestion = QStringLiteral("Deseja gerar a carga inicial dos veículos selecionados?");
inline const QString noProductMarked =
    QStringLiteral("OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um registro. Por favor verifique.");
inline const QString noVehicleMarked =
    QStringLiteral("OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um veículo. Por favor verifique.");

// What an operation still to come for the company's layout says, rather than doing nothing.
inline QString notAvailableMessage(const QString& operation)
{
    return QStringLiteral("A operação \"%1\" ainda não está disponível para o layout de exportação desta empresa.")
        .arg(operation);
}

} // namespace routing
