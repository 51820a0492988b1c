// Stand-in for the Companytec concentrator library, on the concentrator simulator.
// Same functions, argument and result types and record layouts as the vendor's
// library, so the binding cannot tell them apart.
#include "base/CodigoPagina.h"
#include "simulator/Simulador.h"

#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#define COMPANYTEC_EXPORTA extern "C" __declspec(dllexport)
#else
#define COMPANYTEC_EXPORTA extern "C" __attribute__((visibility("default")))
#endif
#if defined(_WIN32) && !defined(_WIN64)
#define COMPANYTEC_CHAMADA __stdcall
#else
#define COMPANYTEC_CHAMADA
#endif

using simulador::Concentrador;
using simulador::Falha;

namespace {

// Record sizes and the offsets that differ between the plain and the identified record.
constexpr int TamanhoAbast = 144;
constexpr int TamanhoAbastFid = 208;
constexpr int TamanhoStatus = 48;
constexpr int TamanhoResposta = 256;
struct Cauda {
    int registro, encerrante, integridade, checksum;
};
constexpr Cauda caudaAbast{120, 128, 136, 137};
constexpr Cauda caudaAbastFid{152, 160, 168, 169};
constexpr int offsetCartaoFid = 170;

template <class T>
void gravar(uint8_t* buffer, int offset, T valor)
{
    qToLittleEndian<T>(valor, buffer + offset);
}

// A length-prefixed 8-bit text of at most 'maximo' characters.
void gravarTexto(uint8_t* buffer, int offset, int maximo, const QString& texto)
{
    const QByteArray b = CodigoPagina::codificar(texto).left(maximo);
    buffer[offset] = uint8_t(b.size());
    std::memcpy(buffer + offset + 1, b.constData(), size_t(b.size()));
}

QString textoCurto(const uint8_t* texto)
{
    return CodigoPagina::decodificar(QByteArray(reinterpret_cast<const char*>(texto + 1), texto[0]));
}

// The fields up to offset 116, laid out alike in both records.
void gravarCabeca(uint8_t* b, const simulador::Abastecimento& a)
{
    b[0] = uint8_t(a.resultado);
    gravar<qint64>(b, 8, std::llround(a.valor * 10000));
    gravar<double>(b, 16, a.litros);
    gravar<qint64>(b, 24, std::llround(a.precoUnitario * 10000));
    gravarTexto(b, 32, 8, a.duracao);
    gravarTexto(b, 41, 2, a.bico);
    gravarTexto(b, 44, 10, a.data);
    gravarTexto(b, 55, 5, a.hora);
    gravarTexto(b, 61, 55, a.textoBruto);
}

void gravarCauda(uint8_t* b, const Cauda& c, const simulador::Abastecimento& a)
{
    gravar<qint32>(b, c.registro, a.registro);
    gravar<double>(b, c.encerrante, a.encerrante);
    b[c.integridade] = uint8_t(a.integridade);
    b[c.checksum] = uint8_t(a.checksum);
}

// A call that needs the open link fails without it, as when the scenario makes it fail.
bool semLink(Concentrador& c, const char* funcao)
{
    return c.simularFalha(funcao) || !c.linkAberto();
}

// Hands out the next stored fueling into 'b'; "00" in Canal when none is stored or the
// link is closed (then the fueling stays stored).
void lerAbastecimento(uint8_t* b, int tamanho, const char* funcao, const Cauda& cauda, bool comCartao)
{
    std::memset(b, 0, size_t(tamanho));
    gravarTexto(b, 41, 2, QStringLiteral("00"));
    simulador::usar([&](Concentrador& c) {
        if (semLink(c, funcao)) {
            c.registrar(QLatin1String(funcao), {{"resultado", 0}});
            return;
        }
        const std::optional<simulador::Abastecimento> a = c.retirar();
        if (!a)
            return;
        gravarCabeca(b, *a);
        gravarCauda(b, cauda, *a);
        if (comCartao)
            gravarTexto(b, offsetCartaoFid, TamanhoAbastFid - offsetCartaoFid - 1, a->cartao);
        c.registrar(QLatin1String(funcao), {{"registro", a->registro}, {"canal", a->bico}});
    });
}

// The totalizer reply: "(", the nozzle code, ten digits (eight integer, two decimal
// places of litres), a two-hex-digit checksum of what precedes it, ")". Characters 6
// to 13 are the lower six integer digits and the two decimals.
QString respostaEncerrante(const QString& bico, double encerrante)
{
    QString r = QStringLiteral("(%1%2").arg(bico.left(2), 2, QLatin1Char('0'))
                    .arg(std::llround(encerrante * 100) % 10000000000LL, 10, 10, QLatin1Char('0'));
    int soma = 0;
    for (const QChar ch : r)
        soma += ch.unicode();
    return r + QStringLiteral("%1)").arg(soma % 256, 2, 16, QLatin1Char('0')).toUpper();
}

// Opens the link when 'valido' (the argument is one a port or an address can be) and
// the scenario lets it; a failed open leaves the link closed.
uint8_t abrirLink(const char* funcao, const char* nome, const QString& valor, bool valido)
{
    return simulador::usar([&](Concentrador& c) {
        const int r = c.simularFalha(funcao) || !valido ? 0 : c.resultadoConexao();
        if (r != 0)
            c.abrirLink();
        else
            c.fecharLink();
        c.registrar(QLatin1String(funcao), {{nome, valor}, {"resultado", r}});
        return uint8_t(r);
    });
}

void fecharLink(const char* funcao)
{
    simulador::usar([&](Concentrador& c) {
        if (c.simularFalha(funcao))
            return;
        c.fecharLink();
        c.registrar(QLatin1String(funcao), {});
    });
}

// Price result codes.
constexpr int ErroString = 0;
constexpr int BicoInvalido = 2;
constexpr int ModoInvalido = 3;

// The decimal places a price can have.
bool decimaisValidas(int32_t decimais)
{
    return decimais >= 1 && decimais <= 4;
}

// 'nivel' 0 is the plain price (SetPrice), 1 or 2 a level (AlteraPrecoNivel, the price's
// digits at 'decimais' places).
uint8_t mudarPreco(const char* funcao, const QString& bico, double preco, int32_t decimais, int32_t nivel)
{
    return simulador::usar([&](Concentrador& c) {
        const bool emNivel = QLatin1String(funcao) == QLatin1String("AlteraPrecoNivel");
        int r;
        if (semLink(c, funcao) || !decimaisValidas(decimais))
            r = ErroString;
        else if (!c.bico(bico))
            r = BicoInvalido;
        else if (emNivel && nivel != 1 && nivel != 2)
            r = ModoInvalido;
        else
            r = c.resultadoPreco();
        if (r == 1)
            c.definirPreco(bico, nivel, emNivel ? preco / std::pow(10.0, decimais) : preco);
        if (!emNivel)
            c.registrar(QLatin1String(funcao), {{"bico", bico}, {"preco", preco}, {"decimais", decimais}, {"resultado", r}});
        else
            c.registrar(QLatin1String(funcao), {{"bico", bico}, {"preco", preco}, {"decimais", decimais},
                                                {"nivel", nivel}, {"resultado", r}});
        return uint8_t(r);
    });
}

}  // namespace

COMPANYTEC_EXPORTA uint8_t COMPANYTEC_CHAMADA InicializaSerial(uint8_t porta)
{
    return abrirLink("InicializaSerial", "porta", QString::number(porta), porta != 0);
}

COMPANYTEC_EXPORTA uint8_t COMPANYTEC_CHAMADA Comunica()
{
    return simulador::usar([](Concentrador& c) {
        const int r = semLink(c, "Comunica") ? 0 : 1;
        c.registrar(QStringLiteral("Comunica"), {{"resultado", r}});
        return uint8_t(r);
    });
}

COMPANYTEC_EXPORTA int32_t COMPANYTEC_CHAMADA FechaSerial()
{
    fecharLink("FechaSerial");
    return 0;
}

COMPANYTEC_EXPORTA uint8_t COMPANYTEC_CHAMADA InicializaSocket(const char* ip)
{
    const QString endereco = ip ? CodigoPagina::decodificar(QByteArray(ip)) : QString();
    return abrirLink("InicializaSocket", "ip", endereco, !endereco.trimmed().isEmpty());
}

COMPANYTEC_EXPORTA void COMPANYTEC_CHAMADA FechaSocket()
{
    fecharLink("FechaSocket");
}

COMPANYTEC_EXPORTA uint8_t COMPANYTEC_CHAMADA C_SetClock(const char* modo)
{
    return simulador::usar([&](Concentrador& c) {
        const QString m = modo ? QString::fromLatin1(modo) : QString();
        const int r = semLink(c, "C_SetClock") || m != QLatin1String("AUTO") ? 0 : c.resultadoRelogio();
        if (r != 0)
            c.acertarRelogio(QDateTime::currentDateTime());
        c.registrar(QStringLiteral("C_SetClock"), {{"modo", m}, {"resultado", r}});
        return uint8_t(r);
    });
}

COMPANYTEC_EXPORTA uint8_t COMPANYTEC_CHAMADA SetPrice(uint8_t bico, double preco, int32_t decimais)
{
    return mudarPreco("SetPrice", Concentrador::codigoBico(bico), preco, decimais, 0);
}

COMPANYTEC_EXPORTA uint8_t COMPANYTEC_CHAMADA AlteraPrecoNivel(const char* bico, double preco, int32_t decimais,
                                                               int32_t nivel)
{
    return mudarPreco("AlteraPrecoNivel", bico ? CodigoPagina::decodificar(QByteArray(bico)) : QString(), preco,
                      decimais, nivel);
}

// Mode "L" (litres) on a nozzle the concentrator has; anything else gets no reply.
COMPANYTEC_EXPORTA void COMPANYTEC_CHAMADA LeEncerrante2(uint8_t* resposta, const char* modo, const uint8_t* bico)
{
    std::memset(resposta, 0, TamanhoResposta);
    simulador::usar([&](Concentrador& c) {
        const QString m = modo ? QString::fromLatin1(modo) : QString();
        const QString codigo = bico ? textoCurto(bico) : QString();
        QString texto;
        if (!semLink(c, "LeEncerrante2") && m == QLatin1String("L")) {
            if (const simulador::Bico* b = c.bico(codigo)) {
                const std::optional<QString> roteiro = c.respostaEncerrante();
                texto = roteiro ? *roteiro : respostaEncerrante(codigo, b->encerrante);
            }
        }
        gravarTexto(resposta, 0, TamanhoResposta - 1, texto);
        c.registrar(QStringLiteral("LeEncerrante2"), {{"modo", m}, {"bico", codigo}, {"resposta", texto}});
    });
}

COMPANYTEC_EXPORTA void COMPANYTEC_CHAMADA LeAbastecimento(uint8_t* registro)
{
    lerAbastecimento(registro, TamanhoAbast, "LeAbastecimento", caudaAbast, false);
}

COMPANYTEC_EXPORTA void COMPANYTEC_CHAMADA LeAbastecimentoFid2(uint8_t* registro)
{
    lerAbastecimento(registro, TamanhoAbastFid, "LeAbastecimentoFid2", caudaAbastFid, true);
}

COMPANYTEC_EXPORTA void COMPANYTEC_CHAMADA LeStatus(uint8_t* status)
{
    std::memset(status, 0, TamanhoStatus);
    simulador::usar([&](Concentrador& c) {
        // A concentrator that does not answer looks like every position failing.
        const bool semResposta = semLink(c, "LeStatus");
        for (int p = 1; p <= Concentrador::Posicoes; ++p)
            status[p - 1] = semResposta ? uint8_t(simulador::EstadoPosicao::Falha)
                                        : uint8_t(c.codigoStatus(p).value_or(int(c.estado(p))));
    });
}
