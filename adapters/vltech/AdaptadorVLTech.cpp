#include "adapters/vltech/AdaptadorVLTech.h"

#include "adapters/LeituraNaTela.h"
#include "adapters/vltech/CorrecaoVLTech.h"
#include "adapters/vltech/FormatosVLTech.h"
#include "base/Erro.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/ValidacaoData.h"
#include "station/uDM.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

constexpr int UmSegundo = 1000;
constexpr int LeiturasDataHora = 3;
constexpr int LeiturasAtuais = 6;
const QString ErroPreco = QStringLiteral("Erro ao alterar preco");

// BICO as the library's 8-bit channel. Raises when it is not a number.
uint8_t canalDe(const QString& BICO)
{
    return uint8_t(Regional::lerInteiro(BICO) & 0xFF);
}

// A price as whole thousandths, through its shortest decimal text: raises when the
// price has more than three decimals (4.5995).
int32_t milesimos(double preco)
{
    return Regional::lerInteiro(Regional::numeroGeral(preco * 1000));
}

// The values GravarAbastecimento stores for a VLTech fueling.
AbastecimentoLido paraGravar(const TAbastecimento& a, const QString& cartao)
{
    AbastecimentoLido g;
    g.bico = a.nBico;
    g.valor = a.nValor;
    g.litros = a.nVolume;
    g.precoUnitario = a.nPPU;
    g.data = Regional::soData(a.DTDataHora.date());
    g.hora = Regional::horaDoDia(a.DTDataHora.time());
    g.tempo = Regional::horaDoDia(QTime::currentTime());
    int registro = 0;
    g.registro = Regional::tentarLerInteiro(a.Sequencial, registro) ? registro : 0;
    g.textoBruto = a.st_full;
    g.cartao = cartao;
    g.encerrante = a.nEF;
    g.encerranteDesconhecido = CorrecaoVLTech::encerranteRefeito(a);
    return g;
}

QString cartaoDe(const TAbastecimento& a)
{
    return a.idFunc.rightJustified(16, QLatin1Char('0'));
}

// The kept form: the raw string, read again when the fueling is sent back, and its
// fields as received.
QByteArray guardado(const TAbastecimento& a, bool identificado)
{
    const QJsonObject o{{"st_full", a.st_full},     {"identificado", identificado}, {"TipoBomba", a.TipoBomba},
                        {"nBico", a.nBico},         {"Sequencial", a.Sequencial},   {"AbastValido", a.AbastValido},
                        {"Valor", a.Valor},         {"Volume", a.Volume},           {"PPU", a.PPU},
                        {"EI", a.EI},               {"EF", a.EF},                   {"idFunc", a.idFunc},
                        {"idClie", a.idClie},       {"DataHora", a.DataHora}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

AdaptadorVLTech::AdaptadorVLTech(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, QString pastaBiblioteca)
    : CicloAdaptador(ambiente, std::move(escriturarPreco), QStringLiteral("VLTECH"),
                     [this](const QByteArray& dados) { return converter(dados); }),
      dll_(std::move(pastaBiblioteca)),
      esperar_([](int ms) { QThread::msleep(ulong(ms)); })
{
}

void AdaptadorVLTech::abrirLink()
{
    dll_.VL_FechaPorta();
    esperar_(UmSegundo);
    uint8_t aberta = dll_.VL_AbrePorta();
    esperar_(UmSegundo);
    if (aberta == 0)
        aberta = dll_.VL_AbrePorta();
    esperar_(UmSegundo);
    if (aberta == 0)
        aberta = dll_.VL_AbrePorta();
    amb_.estado.LabelPorta = aberta == 1 ? QStringLiteral("Conectado") : QStringLiteral("Desconectado");
    if (aberta != 1)
        return;
    BufferVLOne relogio;
    for (int i = 0; i < LeiturasDataHora; ++i)
        if (dll_.VL_LerDataHora(relogio) == 0)
            break;
    amb_.memo1.adicionar(QStringLiteral("Data/Hora VLOne: ") + relogio.texto());
}

bool AdaptadorVLTech::lerAbastecimento()
{
    EstadoPosto& estado = amb_.estado;
    estado.AbInvalido.clear();
    TAbastecimento& a = abast_;
    a = {};
    cartao_.clear();
    irrecuperavel_.clear();
    lido_ = false;
    bool corrigido = false;   // read and repaired to the end
    std::exception_ptr erro;
    try {
        corrigido = ValidarAbastecimentoVLTech(a) == 0;
        if (a.nValor > 0) {
            cartao_ = cartaoDe(a);
            mostrar(a, cartao_);
            return true;
        }
    } catch (const AbastecimentoIrrecuperavel& x) {
        irrecuperavel_ = x.mensagem();
        return true;
    } catch (const std::exception&) {
        erro = std::current_exception();
    }

    // A fueling that stays without an amount: an invalid one marked for deletion and a
    // valid one (it would come back every cycle and hold up every later fueling) are
    // deleted. An error before any fueling was read stays the reading's error.
    if (lido_ && !(a.nValor > 0)) {
        if (CorrecaoVLTech::validade(a) != 0) {
            if (estado.AbInvalido == QLatin1String("S"))
                apagarComRegistro(CorrecaoVLTech::InvalidoApagado, a);
            return false;
        }
        if (corrigido) {
            apagarComRegistro(CorrecaoVLTech::SemValorApagado, a);
            return false;
        }
    }
    if (erro)
        std::rethrow_exception(erro);
    return false;
}

CapturaAbastecimento::Desfecho AdaptadorVLTech::gravarLido(CapturaAbastecimento::Desfecho)
{
    const bool identificado = amb_.estado.vIdentFid;
    const auto valores = [&]() -> AbastecimentoLido {
        if (!irrecuperavel_.isEmpty())
            throw AbastecimentoIrrecuperavel(irrecuperavel_);
        return paraGravar(abast_, identificado ? cartao_ : QString());
    };
    const auto apagar = [this] { return dll_.VL_ApagaAbastMem() == 0; };
    return captura_.gravarRetido(guardado(abast_, identificado), abast_.st_full, perfil(), apagar, valores);
}

PerfilAdaptador AdaptadorVLTech::perfil()
{
    return PerfisAdaptador::vltech({});
}

AbastecimentoLido AdaptadorVLTech::converter(const QByteArray& dados)
{
    const QJsonObject o = QJsonDocument::fromJson(dados).object();
    TAbastecimento a;
    lerAbastecimentoVLTech(o.value("st_full").toString(), a, [this](const TAbastecimento& parcial) {
        return precoManual(parcial);
    });
    CorrecaoVLTech::corrigir(a);
    if (!(a.nValor > 0))
        throw AbastecimentoIrrecuperavel(QStringLiteral("Abastecimento sem valor"));
    return paraGravar(a, o.value("identificado").toBool() ? cartaoDe(a) : QString());
}

int32_t AdaptadorVLTech::ValidarAbastecimentoVLTech(TAbastecimento& a)
{
    QString texto;
    const int32_t r = dll_.VL_LerDadosAbast(texto);
    if (r != 0)
        return r;
    lido_ = true;
    lerAbastecimentoVLTech(texto, a, [this](const TAbastecimento& parcial) { return precoManual(parcial); });
    if (CorrecaoVLTech::corrigir(a))
        amb_.estado.AbInvalido = QStringLiteral("S");
    return 0;
}

int32_t AdaptadorVLTech::LerDadosAtuaisVLTech(uint8_t canal, TEncerrantes& e)
{
    QString texto;
    const int32_t r = dll_.VL_LerDadosAtuais(canal, texto);
    if (r == 0)
        lerDadosAtuaisVLTech(texto, e);
    return r;
}

double AdaptadorVLTech::precoManual(const TAbastecimento& a)
{
    Tdm& dm = amb_.dm;
    QString ultimo;   // the unit price of the channel's last stored fueling, as text
    double venda = 0;
    {
        auto lk = dm.travar();
        Consulta& q = dm.sqltemp;
        q.fechar();
        q.definirSql(QStringLiteral(" select top 1 PRECO_UNITARIO from BICOSABAST  where CANAL = :CANAL order by id desc "));
        q.texto(QStringLiteral("CANAL"), a.nBico);
        q.abrir();
        if (!q.campoTexto(QStringLiteral("PRECO_UNITARIO")).isEmpty())
            ultimo = Regional::numeroGeral(q.campoReal(QStringLiteral("PRECO_UNITARIO")));
        q.fechar();
        q.definirSql(QStringLiteral("select p.valor_venda from BICOS b join produtos p on p.id = b.CODIGO "
                                    "where b.NRBICO_CONCENTRADOR = :CANAL"));
        q.texto(QStringLiteral("CANAL"), a.nBico);
        q.abrir();
        venda = q.campoReal(QStringLiteral("valor_venda"));
    }
    // The channel's last price; without one (or at zero), the fueling's own price, then
    // its product's. None of them above zero: this fueling can never be stored.
    double preco = 0;
    if (ultimo.isEmpty() || !Regional::tentarLerNumero(ultimo, preco))
        preco = 0;
    if (!(preco > 0) && a.nValor > 0 && a.nVolume > 0)
        preco = TruncarDecimais(3, a.nValor / a.nVolume);
    if (!(preco > 0))
        preco = venda;
    if (!(preco > 0))
        throw AbastecimentoIrrecuperavel(QStringLiteral("Sem preço unitário para o canal %1: nenhum abastecimento "
                                                        "gravado, valor ou volume zerado e nenhum produto com preço")
                                             .arg(a.nBico));
    CorrecaoVLTech::registrar(CorrecaoVLTech::PpuManual, a.st_full);
    return preco;
}

void AdaptadorVLTech::mostrar(const TAbastecimento& a, const QString& cartao)
{
    LogTela& memo1 = amb_.memo1;
    mostrarAbastecimento(memo1, {QStringLiteral("- Lendo Abastecimento VLTech "), cartao, a.nValor, a.nVolume, a.nPPU, a.nBico});
    // The stored date comes from DTDataHora: the validation changes only what is shown.
    const QString data = ValidacaoData::validar(memo1, a.DataHora);
    mostrarDataHora(memo1, data, data);
}

void AdaptadorVLTech::apagarComRegistro(const QString& regra, const TAbastecimento& a)
{
    try {
        CorrecaoVLTech::registrar(regra, a.st_full);
        dll_.VL_ApagaAbastMem();
    } catch (const std::exception&) {
    }
}

void AdaptadorVLTech::lerComTentativas(uint8_t canal, TEncerrantes& e)
{
    for (int i = 0; i < LeiturasAtuais; ++i) {
        if (LerDadosAtuaisVLTech(canal, e) == 0)
            return;
        esperar_(UmSegundo);
    }
}

ComandosConcentrador::ResultadoPreco AdaptadorVLTech::alterarPreco(const RegistroComando& r)
{
    try {
        const uint8_t canal = canalDe(r.BICO);
        const int32_t pedido = milesimos(r.PRECO);
        dll_.VL_MudarPrecoBomba(canal, pedido);
        TEncerrantes lido;
        lerComTentativas(canal, lido);
        // Success shows only in the price the nozzle reads back; one that is no whole
        // number of thousandths is no confirmation either.
        if (milesimos(lido.nPPU) == pedido)
            return {QStringLiteral(" none"), true};
    } catch (const std::exception&) {
    }
    return {ErroPreco, false};
}

QString AdaptadorVLTech::alterarPrecoNivel(const RegistroComando&, int)
{
    return {};   // never asked: the concentrator has no price levels
}

void AdaptadorVLTech::lerEncerrante(const RegistroComando& r, double& valor)
{
    TEncerrantes e;
    lerComTentativas(canalDe(r.BICO), e);
    valor = e.nEncerrante;
}
