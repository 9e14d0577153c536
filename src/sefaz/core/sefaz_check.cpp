#include "sefaz/core/sefaz_check.h"

#include "routing_screen/core/selectable_list_model.h"
#include "sefaz/core/sefaz_consult.h"
#include "shell/core/database.h"
#include "shell/core/progress.h"

namespace routing {

namespace {

const QString automaticConsult = QStringLiteral("Consulta Automática Sefaz");
const QString notReached = QStringLiteral("Não foi possível efetuar a consulta na Sefaz no momento da Expedição por "
                                          "problemas com conexão na Internet.");

SefazResultRow resultRow(double order, const QString& client, const char* situation, const char* colour, bool blocked)
{
    return {order,
            client,
            QString::fromUtf8(situation),
            blocked ? QStringLiteral("SIM") : QStringLiteral("NÃO"),
            QString::fromUtf8(colour)};
}

} // namespace

SefazCheck::SefazCheck(Database& db, TF_SEFAZ& consult, WorkstationClock clock)
    : m_db(db)
    , m_consult(consult)
    , m_clock(std::move(clock))
{}

bool SefazCheck::needsCheck(const SelectableListModel& pending)
{
    for (int row = 0; row < pending.rowCount(); ++row) {
        if (pending.value(row, QStringLiteral("CONSULTA_SEFAZ")).toDouble() > 0 && pending.isMarked(row))
            return true;
    }
    return false;
}

QList<SefazResultRow> SefazCheck::consultarDadosSefaz(SelectableListModel& pending,
                                                      ProgressDisplay& progress,
                                                      const std::function<void(const SefazResultRow&)>& onRow)
{
    QList<SefazResultRow> results;
    progress.setMaximum(pending.rowCount());
    for (int row = 0; row < pending.rowCount(); ++row) {
        progress.setPosition(row + 1);
        if (pending.value(row, QStringLiteral("CONSULTA_SEFAZ")).toDouble() <= 0 || !pending.isMarked(row))
            continue;
        progress.setLabel(QStringLiteral("Consultando o Pedido... ") +
                          pending.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toString());
        progress.repaint();
        const double order = pending.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toDouble();
        const QString client = pending.value(row, QStringLiteral("CODIGO_CLIENTE")).toString().rightJustified(8) +
                               QLatin1Char('-') + pending.value(row, QStringLiteral("REPRESENTANTE")).toString();
        try {
            results << checkOrder(pending, row);
        } catch (const std::exception&) {
            // What was written before the error stays; the next order is checked all the same.
            results << resultRow(order, client, "***ERRO NA CONSULTA A SEFAZ***", "Red", false);
        }
        if (onRow)
            onRow(results.last());
    }
    return results;
}

SefazResultRow SefazCheck::checkOrder(SelectableListModel& pending, int row)
{
    const auto value = [&](const char* field) { return pending.value(row, QLatin1String(field)); };
    const double order = value("SEQUENCIAL_PEDIDO").toDouble();
    const double client = value("CODIGO_CLIENTE").toDouble();
    const QString cnpj = value("CGC").toString();
    const QString clientText =
        value("CODIGO_CLIENTE").toString().rightJustified(8) + QLatin1Char('-') + value("REPRESENTANTE").toString();
    if (value("TIPO_PESSOA").toString() != QLatin1String("J")) {
        setOrderStatus(order, QStringLiteral("H"));
        return resultRow(order, clientText, "HABILITADO", "Green", false);
    }
    const int result = m_consult.ConsultaCNPJ(cnpj, value("UF").toString(), value("CODIGO_EMPRESA").toDouble());
    const QString answer = m_consult.XMLCadastro().XML;
    switch (result) {
    case TF_SEFAZ::Ativo:
        recordOccurrence(client, automaticConsult, cnpj, answer);
        setOrderStatus(order, QStringLiteral("H"));
        return resultRow(order, clientText, "HABILITADO", "Green", false);
    case TF_SEFAZ::Inativo:
        recordOccurrence(client, automaticConsult, cnpj, answer);
        block(client);
        setOrderStatus(order, QStringLiteral("B"));
        pending.setMark(row, false);
        return resultRow(order, clientText, "BLOQUEADO", "Red", true);
    case TF_SEFAZ::SemWebservice:
        recordOccurrence(client, automaticConsult, cnpj, answer);
        setOrderStatus(order, QStringLiteral("H"));
        return resultRow(order, clientText, "UF sem Webservice", "Green", false);
    case TF_SEFAZ::SemResposta:
        recordOccurrence(client, automaticConsult, cnpj, answer);
        setOrderStatus(order, QStringLiteral("H"));
        return resultRow(order, clientText, "ISENTO", "Green", false);
    default:
        // SEFAZ was not reached: the occurrence keeps the reason, the order is neither released nor blocked.
        recordOccurrence(
            client, notReached + QStringLiteral(" Motivo: ") + m_consult.XMLCadastro().MotivoRetorno, cnpj, answer);
        setOrderStatus(order, QStringLiteral("N"));
        return resultRow(order, clientText, "NAO CONSULTADO", "clBlack", false);
    }
}

void SefazCheck::recordOccurrence(double client, const QString& history, const QString& cnpj, const QString& answer)
{
    const bool withAnswer = !answer.isEmpty();
    const QString fileName = cnpj + m_clock().date().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".xml");
    m_db.run(
        QStringLiteral("INSERT /*PRG #9001*/ INTO VALTO_FIN.OCORRENCIA_CLIENTE (SEQUENCIAL_OCORRENCIA_CLIENTE, "
                       "CODIGO_CLIENTE, DATA, TIPO_CONSULTA, TIPO_OCORRENCIA, HISTORICO, DATA_CRIACAO, USUARIO, "
                       "NOME_ARQUIVO, ARQUIVO) VALUES (NEXTVAL('VALTO_FIN.SQ_OCORRENCIA_CLIENTE'), :CODIGO_CLIENTE, "
                       "VALTO.SYSDATE(), 'Z', 0, :HISTORICO, VALTO.SYSDATE(), CURRENT_USER, :NOME_ARQUIVO, :ARQUIVO)"),
        {{QStringLiteral("CODIGO_CLIENTE"), client},
         {QStringLiteral("HISTORICO"), history.left(4000)},
         {QStringLiteral("NOME_ARQUIVO"), withAnswer ? QVariant(fileName) : QVariant(QMetaType::fromType<QString>())},
         {QStringLiteral("ARQUIVO"), withAnswer ? QVariant(answer) : QVariant(QMetaType::fromType<QString>())}});
}

void SefazCheck::block(double client)
{
    m_db.run(
        QStringLiteral("INSERT INTO VALTO_FIN.HISTORICO_BLOQUEIO_CLIENTE (ID_HISTORICO_BLOQUEIO, DATA, MOTIVO, TIPO, "
                       "CODIGO_CLIENTE, USUARIO, TIPO_MOTIVO) VALUES "
                       "(NEXTVAL('VALTO_FIN.SQ_HISTORICO_BLOQUEIO_CLIENTE'), VALTO.SYSDATE(), "
                       "'NEGATIVADO - INATIVO NA SEFAZ', 'B', :CODIGO_CLIENTE, CURRENT_USER, 7)"),
        {{QStringLiteral("CODIGO_CLIENTE"), client}});
}

void SefazCheck::setOrderStatus(double order, const QString& status)
{
    m_db.run(
        QStringLiteral("UPDATE VALTO_VEN.PEDIDO SET SITUACAO_SINTEGRA = :SITUACAO WHERE SEQUENCIAL_PEDIDO = :PEDIDO"),
        {{QStringLiteral("SITUACAO"), status}, {QStringLiteral("PEDIDO"), order}});
}

} // namespace routing
