#pragma once

#include "sefaz/core/sefaz_answer.h"
#include "shell/core/error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace routing {

class Database;
class HttpTransport;
struct HttpRequest;
struct HttpResponse;

// The user cancelled the check while the manager answered: nothing more is written, and no dispatch follows.
class SefazCancelled : public Error {
public:
    SefazCancelled();
};

enum class TTipoDocumentoConsulta { tdCNPJ, tdIE, tdCPF };

// Consults a client's state registration through the host's electronic-document manager, keeping
// the answers for a day in VALTO.CACHE_CADASTRO.
class TF_SEFAZ {
public:
    enum Resultado {
        Ativo = 0,
        Inativo = 1,
        SemWebservice = 2, // the state has no registration service (never answered by the manager today)
        SemResposta = -1,  // SEFAZ answered, but without a usable status
        NaoConsultado = 9  // SEFAZ was not reached: no manager settings, no connection, a manager error
    };

    TF_SEFAZ(Database& db, HttpTransport& transport);
    ~TF_SEFAZ();

    // 1 not active, 0 active, -1 no usable answer from SEFAZ, 9 SEFAZ not reached.
    int ConsultaCNPJ(const QString& cnpj, const QString& uf, double codigoEmpresa);
    // Fills the answer record; never throws for a communication problem (the reason goes to MotivoRetorno).
    void ConsultaCadastroSefaz(const QString& cnpj, const QString& uf, TXMLCadastro& answer);

    const TXMLCadastro& XMLCadastro() const { return m_answer; }

    // Begins the consults of documents: the manager's settings are read once, the day's kept answers in
    // one statement, and the others are asked of the manager, a few at a time, on a thread of their own
    // while the caller works on the answers already come.
    void beginConsults(const QList<std::pair<QString, QString>>& documents);

    // One consult's outcome: ConsultaCNPJ's result and the answer record.
    struct Consulta {
        int resultado = SemResposta;
        TXMLCadastro cadastro;
    };
    // Consults each (CNPJ, state) once, as ConsultaCNPJ does, keyed by chave(), waiting for the answers
    // the consults begun hold (the documents are begun now unless beginConsults() named them all); the new
    // answers are kept in one statement. onDocument is told of each document as its answer is read. A
    // document whose result could not be worked out is left out. A cancel throws SefazCancelled before
    // anything of these documents is kept.
    QHash<QString, Consulta>
    ConsultaVarios(const QList<std::pair<QString, QString>>& documents,
                   const std::function<void(const QString& cnpj, const QString& uf)>& onDocument = {});
    static QString chave(const QString& cnpj, const QString& uf);
    // The manager's registration query address (no query) for the session's company, and whether the query
    // carries a login; none without settings.
    struct ManagerAddress {
        QUrl url;
        bool withLogin = false;
    };
    std::optional<ManagerAddress> managerAddress();

    // The text between the first opening and the first closing tag of that name; empty unless both occur.
    static QString GetValueTag(const QString& tag, const QString& xml);
    static bool FindString(const QString& substring, const QString& text);
    // HTML and XML character entities made into characters.
    static QString decodeEntities(const QString& text);

private:
    struct ManagerSettings;
    struct Batch;
    void startConsult(const QString& cnpj);
    // ConsultaCNPJ's result from the answer record, choosing among several registrations.
    int resultOfAnswer(const QString& cnpj);
    std::optional<ManagerSettings> managerSettings();
    static void noSettings(TXMLCadastro& answer);
    QHash<QString, QString> cachedAnswers(const QList<std::pair<QString, QString>>& documents);
    // The manager's answer, or a null text with the reason in the record when it could not be asked.
    QString ownAnswer(const HttpResponse& response,
                      const ManagerSettings& settings,
                      const QString& cnpj,
                      const QString& uf,
                      TXMLCadastro& answer);
    void fillFromAnswer(const QString& xml, TXMLCadastro& answer);
    static bool isCacheable(const QString& xml);
    static HttpRequest managerRequest(const ManagerSettings& settings, const QString& cnpj, const QString& uf);
    // The answer's text, or a null text with the reason in the record when none came.
    static QString answerText(const HttpResponse& response, TXMLCadastro& answer);
    // The answer when it is the asked document's; otherwise a null text, the consult failed with the reason.
    QString checkedAnswer(const QString& xml, const QString& cnpj, const QString& uf, TXMLCadastro& answer);
    void cacheAnswers(const QList<std::pair<QString, QString>>& documents, const QStringList& answers);
    void fillFromRegistration(const QString& registration, TXMLCadastro& answer);
    void lookUpCity(const QString& registration, TXMLCadastro& answer);
    QString clientRegistration(const QString& cnpj);

    Database& m_db;
    HttpTransport& m_transport;
    TXMLCadastro m_answer;
    TTipoDocumentoConsulta m_tipoDocumento = TTipoDocumentoConsulta::tdCNPJ;
    QString m_documento;
    int m_resultado = SemResposta;
    bool m_reached = false;
    std::unique_ptr<Batch> m_batch;
};

} // namespace routing
