#pragma once
#include "adapters/BibliotecaVendedor.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The vendor's library declares the standard convention on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define COMPANYTEC_CHAMADA __stdcall
#else
#define COMPANYTEC_CHAMADA
#endif

// A fueling as the Companytec library's record CompanytecAbast (144 bytes) holds it,
// texts decoded from the 8-bit code page and cut to their widths.
struct CompanytecAbast {
    static constexpr int Tamanho = 144;

    uint8_t value = 0;            // the record's result flag
    int64_t total_dinheiro = 0;   // amount x 10,000
    double total_litros = 0;
    int64_t PU = 0;               // unit price x 10,000
    QString tempo;                // duration, max 8
    QString Canal;                // nozzle code, max 2; "00" = no fueling
    QString data;                 // "dd/mm/yyyy", max 10
    QString hora;                 // "hh:mm", max 5
    QString st_full;              // raw record, max 55
    int32_t registro = 0;
    double Encerrante = 0;        // totalizer after the fueling
    uint8_t integridade = 0;
    uint8_t checksum = 0;

    static CompanytecAbast ler(const uint8_t* registro);   // Tamanho bytes
    QString rastro() const;   // how the call trace shows the record

    // The fueling with its card as it waits to be stored (JSON, every field), and back.
    // The way back raises Erro on data that is no such fueling.
    QByteArray guardado(const QString& cartao) const;
    static CompanytecAbast deGuardado(const QByteArray& dados, QString& cartao);
};

// The identified record CompanytecAbastFid (208-byte buffer): the same fields at
// partly other offsets, and the attendant's card.
struct CompanytecAbastFid {
    static constexpr int Tamanho = 208;

    CompanytecAbast abast;
    QString cartaoFrentista;

    static CompanytecAbastFid ler(const uint8_t* registro);   // Tamanho bytes
    QString rastro() const;
    // The rest of the cycle works on the plain record; the card is kept apart.
    void copiarPara(CompanytecAbast& plano, QString& cartao) const;
};

// Companytec's position status code -> the word written to BICOSAP; a code outside
// the table repeats the previous position's word (empty for position 1).
QString palavraStatus(int codigo, const QString& anterior);
// Whether the code is one of the table's usable states (every one but "Falha").
bool statusUsavel(int codigo);
// SetPrice / AlteraPrecoNivel result code -> the command's RETORNO.
QString textoResultadoPreco(int codigo);

// The Companytec concentrator library COMPANYTEC (COMPANYTEC.dll, libCOMPANYTEC.so),
// loaded at the first call from a folder (the executable's by default). A missing
// library or function raises Erro; an error the library raises passes through.
class DllCompanytec {
public:
    static constexpr int Posicoes = 42;
    using Status = std::array<uint8_t, 48>;

    explicit DllCompanytec(QString pasta = {});   // empty = the executable's folder
    ~DllCompanytec();

    uint8_t InicializaSerial(uint8_t porta);
    uint8_t Comunica();
    int32_t FechaSerial();
    uint8_t InicializaSocket(const QString& ip);
    void FechaSocket();
    uint8_t C_SetClock(const QByteArray& modo);
    uint8_t SetPrice(uint8_t bico, double preco, int32_t decimais);
    uint8_t AlteraPrecoNivel(const QString& bico, double preco, int32_t decimais, int32_t nivel);
    // The totalizer reply text (empty when the library gave none).
    QString LeEncerrante2(const QByteArray& modo, const QString& bico);
    CompanytecAbast LeAbastecimento();
    CompanytecAbastFid LeAbastecimentoFid2();
    Status LeStatus();

private:
    // The library's function 'nome' as a pointer of type F.
    template <class F>
    F funcao(const char* nome);

    BibliotecaVendedor biblioteca_;
};
