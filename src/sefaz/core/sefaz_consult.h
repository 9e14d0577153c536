#pragma once

#include <QString>

namespace routing {

class Database;
class HttpTransport;

// A SEFAZ registration answer, as much of it as the module reads.
struct TXMLCadastro {
    QString XML;
    QString SituacaoRetorno; // cStat
    QString MotivoRetorno;   // xMotivo, or why there is no answer
    QString SituacaoCadastro;
    QString Nome;
    QString Fantasia;
    QString CNPJ;
    QString IE;
    QString Endereco;
    QString Numero;
    QString Bairro;
    QString Cidade;
    QString CEP;
    QString UF;
    QString RegimeApuracao;
    QString CNAE;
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

    // 1 not active, 0 active, -1 no usable answer from SEFAZ, 9 SEFAZ not reached.
    int ConsultaCNPJ(const QString& cnpj, const QString& uf, double codigoEmpresa);
    // Fills the answer record; never throws for a communication problem (the reason goes to MotivoRetorno).
    void ConsultaCadastroSefaz(const QString& cnpj, const QString& uf, TXMLCadastro& answer);

    const TXMLCadastro& XMLCadastro() const { return m_answer; }

    // The text between the first opening and the first closing tag of that name; empty unless both occur.
    static QString GetValueTag(const QString& tag, const QString& xml);
    static bool FindString(const QString& substring, const QString& text);
    // HTML and XML character entities made into characters.
    static QString decodeEntities(const QString& text);

private:
    struct ManagerSettings;
    bool reachedSefaz() const { return m_reached; }
    QString askManager(const ManagerSettings& settings, const QString& cnpj, const QString& uf);
    void cacheAnswer(const QString& cnpj, const QString& uf, const QString& xml);
    void fillFromRegistration(const QString& registration, TXMLCadastro& answer);
    QString clientRegistration(const QString& cnpj);

    Database& m_db;
    HttpTransport& m_transport;
    TXMLCadastro m_answer;
    TTipoDocumentoConsulta m_tipoDocumento = TTipoDocumentoConsulta::tdCNPJ;
    QString m_documento;
    int m_resultado = SemResposta;
    bool m_reached = false;
};

} // namespace routing
