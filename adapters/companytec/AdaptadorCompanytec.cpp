#include "adapters/companytec/AdaptadorCompanytec.h"

#include "adapters/LeituraNaTela.h"
#include "adapters/StatusBicos.h"
#include "base/Erro.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/ValidacaoData.h"
#include "station/uDM.h"

#include <QThread>

#include <utility>

namespace {

constexpr int LeiturasEncerrante = 5;
const QString SemCanal = QStringLiteral("00");   // no fueling

// BICO as the concentrator's 8-bit nozzle number: hexadecimal ("0A" is 10). Raises
// when it is not hexadecimal.
uint8_t numeroBico(const QString& BICO)
{
    return uint8_t(Regional::lerInteiro(QStringLiteral("$") + BICO) & 0xFF);
}

// A level price goes to the library as its digits at the command's decimal places
// (5.9 at 3 places -> 5900), which the library reads back with those places.
double precoNivel(double preco, int casas)
{
    return Regional::lerNumero(digitosPreco(preco, casas));
}

// The totalizer in a reply "(....." : characters 6 to 11 the integer digits and 12 to
// 13 the decimals, counting from 1; 0 when they are no number, -1 without a reply.
double encerranteDaResposta(const QString& resposta, double anterior)
{
    if (resposta.isEmpty() || resposta.front() != QLatin1Char('('))
        return anterior;
    double valor = 0;
    return Regional::tentarLerNumero(resposta.mid(5, 6) + QLatin1Char(',') + resposta.mid(11, 2), valor) ? valor : 0;
}

double escala(int64_t pontoFixo)
{
    return static_cast<double>(pontoFixo) / 10000;
}

// The values GravarAbastecimento stores for a Companytec record.
AbastecimentoLido paraGravar(const CompanytecAbast& a, const QString& cartao)
{
    AbastecimentoLido g;
    g.bico = a.Canal;
    g.pontoFixo = AbastecimentoLido::PontoFixo{a.total_dinheiro, a.PU};
    g.litros = a.total_litros;
    g.textos = AbastecimentoLido::Textos{a.data, a.hora, a.tempo};
    g.registro = a.registro;
    g.textoBruto = a.st_full;
    g.cartao = cartao;
    g.encerrante = a.Encerrante;
    g.integridade = a.integridade != 0 ? 1 : 0;
    g.checksum = a.checksum != 0 ? 1 : 0;
    g.resultado = a.value != 0 ? 1 : 0;
    return g;
}

const QString Fornecedor = QStringLiteral("COMPANYTEC");

// The kept form of a fueling back into the values to store.
AbastecimentoLido converter(const QByteArray& dados)
{
    QString cartao;
    CompanytecAbast a;
    try {
        a = CompanytecAbast::deGuardado(dados, cartao);
    } catch (const std::exception& x) {
        throw AbastecimentoIrrecuperavel(mensagemDe(x));
    }
    // Litres left the pump but the amount reads 0 or less: no row can hold it as read
    // (the storing skips an amount not above zero).
    if (a.total_dinheiro <= 0) {
        const QString valor = a.total_dinheiro == 0
                                  ? QStringLiteral("Valor zerado")
                                  : QStringLiteral("Valor negativo ") + Regional::numeroGeral(escala(a.total_dinheiro));
        throw AbastecimentoIrrecuperavel(valor + QStringLiteral(" com ") + Regional::numeroGeral(a.total_litros)
                                         + QStringLiteral(" litros"));
    }
    return paraGravar(a, cartao);
}

}  // namespace

AdaptadorCompanytec::AdaptadorCompanytec(AmbienteAdaptador ambiente, Escrituracao escriturarPreco,
                                         QString pastaBiblioteca)
    : CicloAdaptador(ambiente, std::move(escriturarPreco), Fornecedor, converter),
      dll_(std::move(pastaBiblioteca)),
      statusBicos_(ambiente.dm),
      motivoArquivo_(QStringLiteral(" - Leitura de abastecimentos retomada")),
      motivoLeitura_(QString())
{
}

void AdaptadorCompanytec::abrirLink()
{
    const EstadoPosto& e = amb_.estado;
    if (e.vPorta != 0) {
        try {
            dll_.FechaSerial();
        } catch (const std::exception&) {
        }
        const bool aberta = dll_.InicializaSerial(uint8_t(e.vPorta)) != 0;
        if (aberta)
            dll_.Comunica();
        amb_.estado.LabelPorta = legendaSerial(aberta, e.vPorta);
    } else if (!e.vIP.isEmpty()) {
        try {
            dll_.FechaSocket();
        } catch (const std::exception&) {
        }
        QThread::msleep(pausaRede_.count());
        try {
            amb_.estado.LabelIP = legendaRede(dll_.InicializaSocket(e.vIP) != 0, e.vIP);
        } catch (const std::exception& x) {
            amb_.estado.LabelIP = QStringLiteral("ERRO REDE ") + mensagemDe(x);
        }
    }
}

CapturaAbastecimento::Desfecho AdaptadorCompanytec::gravarLido(CapturaAbastecimento::Desfecho pendentes)
{
    using Desfecho = CapturaAbastecimento::Desfecho;
    if (lido_.id == 0) {   // the spool did not take it
        naMemoria_ = lido_;
        guardarNaMemoria();
        return Desfecho::Retido;
    }
    if (pendentes == Desfecho::Retido) {   // stored after the older ones
        amb_.memo1.adicionarComHora(QStringLiteral("- Abastecimento Guardado Para Gravação Posterior "));
        return Desfecho::Retido;
    }
    return captura_.gravarPendente({lido_.id, Fornecedor, lido_.abast.guardado(lido_.cartao), lido_.abast.st_full},
                                   perfil());
}

void AdaptadorCompanytec::erroDeLeitura(const QString& mensagem)
{
    motivoLeitura_.falhou(QStringLiteral("-Erro Ler Abastecimento, ") + mensagem + QStringLiteral(" Registro: ")
                          + QString::number(lido_.abast.registro));
}

bool AdaptadorCompanytec::guardarNaMemoria()
{
    if (!naMemoria_)
        return true;
    const Guardado& g = *naMemoria_;
    const QByteArray dados = g.abast.guardado(g.cartao);
    try {
        captura_.arquivo().guardar(Fornecedor, dados, g.abast.st_full);
        motivoArquivo_.normalizou();
        naMemoria_.reset();
        return true;
    } catch (const std::exception& x) {
        motivoArquivo_.falhou(QStringLiteral("-Leitura de abastecimentos suspensa: ") + mensagemDe(x)
                              + QStringLiteral("; abastecimento lido só na memória do programa ST_FULL: ")
                              + g.abast.st_full);
    }
    // No file takes it: the station database may.
    if (captura_.gravarDireto(dados, g.abast.st_full, PerfisAdaptador::companytec())
        == CapturaAbastecimento::Desfecho::Retido)
        return false;
    naMemoria_.reset();
    return true;
}

bool AdaptadorCompanytec::lerAbastecimento()
{
    lido_ = {};
    Guardado& g = lido_;
    // A fueling read leaves the concentrator: read only when a place to keep it is on
    // the disk already, so a full disk stops the reading before anything leaves.
    if (reserva_ == 0)
        reserva_ = captura_.arquivo().reservar();
    CompanytecAbast& lido = g.abast;
    QString& cartao = g.cartao;
    const bool identificado = amb_.estado.vIdentFid;
    if (identificado) {
        const CompanytecAbastFid fid = dll_.LeAbastecimentoFid2();
        if (fid.abast.Canal == SemCanal)
            return false;
        fid.copiarPara(lido, cartao);
    } else {
        lido = dll_.LeAbastecimento();
        if (lido.Canal == SemCanal)
            return false;
    }
    AbastecimentoNaTela tela;
    tela.titulo = identificado ? QStringLiteral("- Lendo Abastec. com IDF ") : QStringLiteral("- Lendo Abastecimento ");
    if (identificado)
        tela.cartao = cartao;
    tela.valor = escala(lido.total_dinheiro);
    tela.litros = lido.total_litros;
    tela.precoUnitario = escala(lido.PU);
    tela.canal = lido.Canal;
    mostrarAbastecimento(amb_.memo1, tela);
    // Kept with the date shown now, so a retry finds a stored row again as a duplicate.
    lido.data = ValidacaoData::validar(amb_.memo1, lido.data);
    // Amount and litres 0: no fueling. Amount 0 with litres is kept, and quarantined.
    const bool comValor = lido.total_dinheiro != 0 || lido.total_litros != 0;
    if (comValor) {
        // Nothing reaches the disk between the read and this write: a crash loses no
        // fueling that the concentrator already let go of.
        const qint64 lugar = std::exchange(reserva_, 0);
        try {
            captura_.arquivo().preencher(lugar, Fornecedor, lido.guardado(cartao), lido.st_full);
            g.id = lugar;
        } catch (const std::exception&) {
            // Kept in memory; the cycle says why and reads nothing more.
        }
    }
    mostrarDataHora(amb_.memo1, lido.data, lido.hora);
    return comValor;
}

ComandosConcentrador::ResultadoPreco AdaptadorCompanytec::alterarPreco(const RegistroComando& r)
{
    int codigo = 0;
    try {
        codigo = dll_.SetPrice(numeroBico(r.BICO), r.PRECO, int32_t(r.DECIMAL));
    } catch (const std::exception&) {
    }
    return {textoResultadoPreco(codigo), codigo == 1};
}

QString AdaptadorCompanytec::alterarPrecoNivel(const RegistroComando& r, int nivel)
{
    int codigo = 0;
    try {
        numeroBico(r.BICO);   // a nozzle that is not hexadecimal never reaches the library
        codigo = dll_.AlteraPrecoNivel(r.BICO, precoNivel(r.PRECO, int(r.DECIMAL)), int32_t(r.DECIMAL), nivel);
    } catch (const std::exception&) {
    }
    return textoResultadoPreco(codigo);
}

void AdaptadorCompanytec::lerEncerrante(const RegistroComando& r, double& valor)
{
    for (int i = 0; i < LeiturasEncerrante && valor <= 0; ++i)
        valor = encerranteDaResposta(dll_.LeEncerrante2("L", r.BICO), valor);
}

void AdaptadorCompanytec::lerStatusBicos()
{
    statusBicos_.publicar([this] {
        bool algumUsavel = false;
        const DllCompanytec::Status status = dll_.LeStatus();
        QString palavra;
        for (int p = 1; p <= DllCompanytec::Posicoes; ++p) {
            palavra = palavraStatus(status[size_t(p - 1)], palavra);
            statusBicos_.anotar(p, palavra);
            algumUsavel = algumUsavel || statusUsavel(status[size_t(p - 1)]);
            if (!algumUsavel)
                ConectarCompanyTec();
        }
    });
}
