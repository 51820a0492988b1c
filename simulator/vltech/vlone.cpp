// Stand-in for the VLTech concentrator library VLOne, on the concentrator simulator.
// Same eight functions, buffer and string layouts as the vendor's library, and as
// strict: a closed port answers every call with failure, and a wrong maximum length,
// a read buffer whose length byte is not 0 or an unknown channel fail too.
//
// The scenario's "vltech" object may hold:
//   "abrePorta": [0, 0, 1]     results of VL_AbrePorta call by call (then 1)
//   "lerDataHora": [1, 0]      results of VL_LerDataHora call by call (then 0)
//   "dataHora": "15/03/24 10:20:00"  the clock text (default: the concentrator's clock)
//   "acertaDataHora": 0        result of VL_AcertaDataHora
//   "dadosAtuais": {"02": "..."}  the current-data string of a channel, verbatim
// A fueling entry of "abastecimentos" may add "textoVLTech" (the string, verbatim),
// or "valido", "tipoBomba", "encerranteInicial", "cliente" to the values it is built
// from. Whether VL_MudarPrecoBomba takes effect is the scenario's next price result
// ("resultadosPreco", 1 = takes effect). "falhas" names calls that answer failure
// ("retorno") or raise ("excecao").
#include "base/CodigoPagina.h"
#include "simulator/Simulador.h"

#include <QJsonArray>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>

#if defined(_WIN32)
#define VLONE_EXPORTA extern "C" __declspec(dllexport)
#else
#define VLONE_EXPORTA extern "C" __attribute__((visibility("default")))
#endif
#if defined(_WIN32) && !defined(_WIN64)
#define VLONE_CHAMADA __stdcall
#else
#define VLONE_CHAMADA
#endif

using simulador::Concentrador;

namespace {

constexpr int32_t MaximoBuffer = 255;
constexpr int32_t Ok = 0;
constexpr int32_t Falhou = 1;

// What the library keeps between calls: the port and the fueling handed out last.
struct EstadoVLOne {
    explicit EstadoVLOne(Concentrador& c)
    {
        const QJsonObject s = c.cenario().value("vltech").toObject();
        for (const QJsonValue v : s.value("abrePorta").toArray())
            abrePorta.push_back(v.toInt());
        for (const QJsonValue v : s.value("lerDataHora").toArray())
            lerDataHora.push_back(v.toInt());
        dataHora = s.value("dataHora").toString();
        acertaDataHora = s.value("acertaDataHora").toInt(Ok);
        dadosAtuais = s.value("dadosAtuais").toObject();
    }

    bool aberta = false;
    bool lido = false;   // a fueling was handed out and not deleted since
    std::deque<int> abrePorta;
    std::deque<int> lerDataHora;
    QString dataHora;
    int acertaDataHora = Ok;
    QJsonObject dadosAtuais;
};

EstadoVLOne& estado(Concentrador& c)
{
    return c.anexo<EstadoVLOne>();
}

int proximo(std::deque<int>& resultados, int padrao)
{
    if (resultados.empty())
        return padrao;
    const int r = resultados.front();
    resultados.pop_front();
    return r;
}

// A call that needs the open port and, for a read, a buffer as the library requires it.
bool podeLer(Concentrador& c, const char* funcao, const uint8_t* buffer, int32_t maximo)
{
    if (c.simularFalha(funcao) || !estado(c).aberta)
        return false;
    return buffer != nullptr && maximo == MaximoBuffer;
}

void escrever(uint8_t* buffer, const QString& texto)
{
    const QByteArray b = CodigoPagina::codificar(texto).left(MaximoBuffer);
    buffer[0] = uint8_t(b.size());
    std::memcpy(buffer + 1, b.constData(), size_t(b.size()));
}

// The channel's two-digit code, the simulator's nozzle key.
QString codigoCanal(uint8_t canal)
{
    return QStringLiteral("%1").arg(canal, 2, 10, QLatin1Char('0'));
}

QString digitos(double valor, double escala, int largura)
{
    return QStringLiteral("%1").arg(std::llround(valor * escala), largura, 10, QLatin1Char('0')).right(largura);
}

QString texto(const QString& t, int largura, QChar preenchimento = QLatin1Char('0'))
{
    return t.right(largura).rightJustified(largura, preenchimento);
}

// "dd/mm/yy hh:mm:ss" from the fueling's "dd/mm/yyyy" and "hh:mm".
QString dataHoraAbast(const simulador::Abastecimento& a)
{
    const QString data = a.data.size() == 10 ? a.data.left(6) + a.data.right(2) : a.data;
    return data + QLatin1Char(' ') + a.hora + QStringLiteral(":00");
}

// The fueling string: type, channel, sequence, validity, amount, volume, unit price,
// start and end totalizers, attendant, customer, date and time.
QString stringAbastecimento(const simulador::Abastecimento& a)
{
    const QJsonObject& o = a.proprio;
    if (o.contains("textoVLTech"))
        return o.value("textoVLTech").toString();
    const double inicial = o.contains("encerranteInicial") ? o.value("encerranteInicial").toDouble()
                                                           : a.encerrante - a.litros;
    return texto(o.value("tipoBomba").toString(QStringLiteral("01")), 2) + texto(a.bico, 2)
           + digitos(a.registro % 1000, 1, 3) + texto(o.value("valido").toString(QStringLiteral("00")), 2, QLatin1Char(' '))
           + digitos(a.valor, 100, 8) + digitos(a.litros, 1000, 8) + digitos(a.precoUnitario, 1000, 4)
           + digitos(inicial, 100, 10) + digitos(a.encerrante, 100, 10) + texto(a.cartao, 10)
           + texto(o.value("cliente").toString(), 10) + dataHoraAbast(a);
}

// The current-data string: authorisation, state, error count, amount, volume, unit
// price, totalizer, attendant, customer, fueling count.
QString stringDadosAtuais(const simulador::Bico& b)
{
    return QStringLiteral("0000000") + digitos(0, 1, 8) + digitos(0, 1, 8) + digitos(b.preco, 1000, 4)
           + digitos(b.encerrante, 100, 10) + texto({}, 10) + texto({}, 10) + texto({}, 5);
}

}  // namespace

VLONE_EXPORTA uint8_t VLONE_CHAMADA VL_AbrePorta()
{
    return simulador::usar([](Concentrador& c) {
        EstadoVLOne& e = estado(c);
        const int r = c.simularFalha("VL_AbrePorta") ? 0 : proximo(e.abrePorta, 1);
        e.aberta = r == 1;
        c.registrar(QStringLiteral("VL_AbrePorta"), {{"resultado", r}});
        return uint8_t(r);
    });
}

VLONE_EXPORTA void VLONE_CHAMADA VL_FechaPorta()
{
    simulador::usar([](Concentrador& c) {
        if (c.simularFalha("VL_FechaPorta"))
            return;
        estado(c).aberta = false;
        c.registrar(QStringLiteral("VL_FechaPorta"), {});
    });
}

VLONE_EXPORTA int32_t VLONE_CHAMADA VL_LerDataHora(uint8_t* buffer, int32_t maximo)
{
    return simulador::usar([&](Concentrador& c) {
        EstadoVLOne& e = estado(c);
        if (!podeLer(c, "VL_LerDataHora", buffer, maximo) || proximo(e.lerDataHora, Ok) != Ok)
            return Falhou;
        escrever(buffer, e.dataHora.isEmpty() ? c.agora().toString(QStringLiteral("dd/MM/yy hh:mm:ss")) : e.dataHora);
        return Ok;
    });
}

VLONE_EXPORTA int32_t VLONE_CHAMADA VL_AcertaDataHora()
{
    return simulador::usar([](Concentrador& c) {
        EstadoVLOne& e = estado(c);
        const int32_t r = c.simularFalha("VL_AcertaDataHora") || !e.aberta ? Falhou : e.acertaDataHora;
        if (r == Ok)
            c.acertarRelogio(QDateTime::currentDateTime());
        c.registrar(QStringLiteral("VL_AcertaDataHora"), {{"resultado", r}});
        return r;
    });
}

VLONE_EXPORTA void VLONE_CHAMADA VL_MudarPrecoBomba(uint8_t canal, int32_t preco)
{
    simulador::usar([&](Concentrador& c) {
        const QString codigo = codigoCanal(canal);
        const bool aplicado = !c.simularFalha("VL_MudarPrecoBomba") && estado(c).aberta && c.bico(codigo)
                              && c.resultadoPreco() == 1;
        if (aplicado)
            c.definirPreco(codigo, 0, preco / 1000.0);
        c.registrar(QStringLiteral("VL_MudarPrecoBomba"),
                    {{"canal", codigo}, {"preco", preco}, {"aplicado", aplicado ? "S" : "N"}});
    });
}

VLONE_EXPORTA int32_t VLONE_CHAMADA VL_LerDadosAtuais(uint8_t* buffer, int32_t maximo, uint8_t canal)
{
    return simulador::usar([&](Concentrador& c) {
        const simulador::Bico* b = c.bico(codigoCanal(canal));
        if (!podeLer(c, "VL_LerDadosAtuais", buffer, maximo) || buffer[0] != 0 || !b)
            return Falhou;
        const QString verbatim = estado(c).dadosAtuais.value(codigoCanal(canal)).toString();
        escrever(buffer, verbatim.isEmpty() ? stringDadosAtuais(*b) : verbatim);
        return Ok;
    });
}

VLONE_EXPORTA int32_t VLONE_CHAMADA VL_LerDadosAbast(uint8_t* buffer, int32_t maximo)
{
    return simulador::usar([&](Concentrador& c) {
        if (!podeLer(c, "VL_LerDadosAbast", buffer, maximo) || buffer[0] != 0)
            return Falhou;
        const std::optional<simulador::Abastecimento> a = c.proximo();
        if (!a)
            return Falhou;
        estado(c).lido = true;
        escrever(buffer, stringAbastecimento(*a));
        return Ok;
    });
}

VLONE_EXPORTA int32_t VLONE_CHAMADA VL_ApagaAbastMem()
{
    return simulador::usar([](Concentrador& c) {
        EstadoVLOne& e = estado(c);
        if (c.simularFalha("VL_ApagaAbastMem") || !e.aberta || !e.lido) {
            c.registrar(QStringLiteral("VL_ApagaAbastMem"), {{"resultado", Falhou}});
            return Falhou;
        }
        e.lido = false;
        const std::optional<simulador::Abastecimento> a = c.retirar();
        c.registrar(QStringLiteral("VL_ApagaAbastMem"), {{"canal", a->bico}, {"registro", a->registro}, {"resultado", Ok}});
        return Ok;
    });
}
