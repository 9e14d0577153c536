#pragma once

#include <QDateTime>
#include <QString>

namespace routing {

class RecordListModel;

// The records a dispatch run builds from the marked rows of an order list; the writers and the ledger
// read them. Text fields are padded or cut as each planner's files need.
namespace padding {
// Blanks in front up to n characters, then the first n characters.
QString left(const QString& text, int n);
// Blanks appended up to n characters, then the first n characters.
QString right(const QString& text, int n);
// The first n characters; a shorter text stays as it is.
QString cut(const QString& text, int n);
} // namespace padding

// A number in the form "000000000.000000" with the decimal comma: 12.5 gives "000000012,500000".
QString formatFixedSix(double value);

// Order record of layout 1 and of every layout handled like PathFind.
struct TPedidoRoteirizador {
    QString FIdCliente;
    QString FNumeroPedido;
    QString FPedidoInativo;
    QString FPeso;
    QString FVolume;
    QString FSituacaoPedido;
    QString FSituacaoIntegracao;

    static TPedidoRoteirizador fromRow(const RecordListModel& list, int row);
};

// Client record of layouts 1, 3 and 5.
struct TClienteRoteirizador {
    QString FId;
    QString FNome;
    QString FEndereco;
    QString FCidade;
    QString FEstado;
    QString FCep;
    QString FTelefone;
    QString FFax;

    static TClienteRoteirizador fromRow(const RecordListModel& list, int row);
};

// Order record of layout 2 (Visilog). Fields the run does not fill stay empty or zero.
struct TPedidoRastreador {
    QString FDocumento;
    QString FCNPJCliente; // the client's code
    QString FNome;
    QString FDTRegistro;
    QDateTime FDTPrevistaOperacao; // invalid when the order has no delivery date
    double FPeso = 0;
    double FVolume = 0;
    double FValor = 0;
    double FTempoServico = 0;
    double FInicioJanela = 0;
    double FFimJanela = 0;
    QString FEndereco;
    QString FNumero;
    QString FBairro;
    QString FCidade;
    QString FEstadoUF;
    QString FCEP;
    QString FComplemento;
    QString FReferencia;
    double FLongitude = 0;
    double FLatitude = 0;
    QString FObs;
    QString FTipoTrans;
    QString FTipoOperacao;
    QString FSituacaoPedido;
    QString FSituacaoIntegracao;

    // The re-dispatch run cuts the house number to 15 characters.
    static TPedidoRastreador fromRow(const RecordListModel& list, int row, bool redispatch);
};

// Client record of layout 2 (Visilog).
struct TClienteRastreador {
    QString FIDEntrada; // "I" inclusion, "A" alteration
    QString FCNPJ;      // the client's code
    QString FNome;
    QString FEndereco;
    QString FNumero;
    QString FReferencia;
    QString FBairro;
    QString FCidade;
    QString FEstadoUF;
    QString FCEP;
    QString FInterface;
    QString FComplemento;
    double FLatitude = 0;
    double FLongitude = 0;
    QString FTipoTransp;
    QString FDTRegistro;
    double FInicioJanela = 0;
    double FFimJanela = 0;
    double FTempoServico = 0;
    QString FCodSetor;
    QString FDescSetor;
    QString FCodSubSetor;
    QString FDescSubSetor;
    QString FCodRegiao;
    QString FDescRegiao;
    QString FObs;
    QString FEndereTransp;
    QString FNumTransp;
    QString FCepTransp;
    QString FBairroTransp;
    QString FCidadeTransp;
    QString FEstadoUFTransp;
    QString FComplemTransp;
    QString FNomeTransp;
    double FLatitudeTransp = 0;
    double FLongitudeTransp = 0;
    QString FSituacaoIntegracao;

    static TClienteRastreador fromRow(const RecordListModel& list, int row, const QString& idEntrada, bool redispatch);
};

// Order record of layout 5 (Roadnet); its files come from the database, the ledger reads this.
struct TPedidoRoadnet {
    QString FNumeroPedido;
    QString FCodigoCliente;
    QString FCodigoRepresentante;
    QString FNomeRepresentante;
    double FPeso = 0;
    double FQuantidade = 0;
    double FValor = 0;
    QString FDataEntrega;
    QString FSituacaoPedido;
    QString FSituacaoIntegracao;

    static TPedidoRoadnet fromRow(const RecordListModel& list, int row);
};

} // namespace routing
