#pragma once

// What the monitoring tests share: a progress pane that records its lines, the Ravex login in a settings
// file of the test's own, and the console resources of API 1 at routing-sim's Ravex paths.

#include "monitoring/core/integration_console.h"
#include "shell/core/database.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

namespace routing::test {

class RecordedPane : public monitoring::ProgressPane {
public:
    void exibirLog(const QString& texto, monitoring::LineColour cor) override
    {
        lines << monitoring::colourClass(cor) + QStringLiteral(": ") + texto;
    }
    QStringList lines;
};

// Points ROUTING_SETTINGS at a file holding the [ravex] login while it lives.
class RavexLoginSettings {
public:
    RavexLoginSettings(const QString& username, const QString& password)
    {
        const QString path = m_dir.filePath(QStringLiteral("routing.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("ravex/username"), username);
            settings.setValue(QStringLiteral("ravex/password"), password);
        }
        qputenv("ROUTING_SETTINGS", path.toLocal8Bit());
    }
    ~RavexLoginSettings() { qputenv("ROUTING_SETTINGS", m_previous); }
    RavexLoginSettings(const RavexLoginSettings&) = delete;
    RavexLoginSettings& operator=(const RavexLoginSettings&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous = qgetenv("ROUTING_SETTINGS");
};

inline void insertRavexResources(Database& db, const QString& simBaseUrl)
{
    db.run(QStringLiteral(
               "INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, stored_procedure) "
               "SELECT 1, r.nome, :base || r.caminho FROM (VALUES ('Authenticate', 'token'), "
               "('enviarGrupoReferencia', 'grupo-referencia'), ('enviarPontoReferencia', 'ponto-referencia'), "
               "('enviarProdutos', 'produto'), ('enviarPedido', 'pedido'), "
               "('enviarItensPedido', 'pedido/:id_pedido/item'), ('enviarTipoVeiculo', 'tipo-veiculo'), "
               "('localizarTransportadora', 'transportadora/cnpj/'), ('enviarVeiculo', 'veiculo')) r(nome, caminho)"),
           {{QStringLiteral("base"), QString(simBaseUrl + QStringLiteral("/ravex/api/"))}});
}

} // namespace routing::test
