#include "adapters/companytec/AdaptadorCompanytec.h"

#include "adapters/LeituraNaTela.h"
#include "adapters/StatusBicos.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/ValidacaoData.h"
#include "station/uDM.h"

#include <QThread>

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

constexpr int LeiturasPorCiclo = 5;   // fuelings read in one cycle after quarantined ones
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
    return paraGravar(a, cartao);
}

}  // namespace

AdaptadorCompanytec::AdaptadorCompanytec(AmbienteAdaptador ambiente, Escrituracao escriturarPreco,
                                         QString pastaBiblioteca)
    : amb_(ambiente),
      escriturarPreco_(std::move(escriturarPreco)),
      dll_(std::move(pastaBiblioteca)),
      captura_(Fornecedor, ambiente.dm, ambiente.memo1, converter),
      motivoArquivo_(QStringLiteral(" - Leitura de abastecimentos retomada")),
      motivoLeitura_(QString())
{
}

void AdaptadorCompanytec::ConectarCompanyTec()
{
    const EstadoPosto& e = amb_.estado;
    try {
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
    } catch (const std::exception& x) {
        mostrarErroConexao(amb_.memo1, x);
    }
}

void AdaptadorCompanytec::AjustaCalendario()
{
    amb_.memo1.adicionarComHora(dll_.C_SetClock("AUTO") != 0 ? QStringLiteral("- Calendário Companytec Ajustado")
                                                             : QStringLiteral("- Calendário Companytec Não Ajustado"));
}

void AdaptadorCompanytec::ProcessarCompanyTec()
{
    const PerfilAdaptador perfil = PerfisAdaptador::companytec();
    // What earlier cycles read but could not store goes first, before anything new is read.
    const bool guardado = guardarNaMemoria();
    auto fila = captura_.gravarPendentes(perfil);
    QString statusLeitura;
    Guardado lido;
    try {
        executarComandoPendente(amb_.fila, *this, escriturarPreco_);
        // A fueling is read only once the one before it is kept; after a quarantined
        // one the next is read at once.
        statusLeitura = StatusLeitura::SemAbastecimento;
        for (int i = 0; guardado && i < LeiturasPorCiclo; ++i) {
            lido = {};
            if (!lerAbastecimento(lido))
                break;
            statusLeitura.clear();
            if (lido.id == 0) {
                naMemoria_ = lido;
                guardarNaMemoria();
                break;
            }
            if (fila == CapturaAbastecimento::Desfecho::Retido) {   // stored after the older ones
                amb_.memo1.adicionarComHora(QStringLiteral("- Abastecimento Guardado Para Gravação Posterior "));
                break;
            }
            fila = captura_.gravarPendente({lido.id, Fornecedor, lido.abast.guardado(lido.cartao), lido.abast.st_full},
                                           perfil);
            if (fila != CapturaAbastecimento::Desfecho::Quarentena)
                break;
        }
    } catch (const std::exception& x) {
        statusLeitura = mensagemDe(x);
        motivoLeitura_.falhou(QStringLiteral("-Erro Ler Abastecimento, ") + statusLeitura
                              + QStringLiteral(" Registro: ") + QString::number(lido.abast.registro));
    }
    if (statusLeitura.isEmpty() || statusLeitura == StatusLeitura::SemAbastecimento)
        motivoLeitura_.normalizou();
    registroStatus_.registrar(statusLeitura);
    passoStatus();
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
        motivoArquivo_.falhou(QStringLiteral("-Leitura de abastecimentos suspensa: ") + mensagemDe(x));
    }
    // No file takes it: the station database may.
    if (captura_.gravarDireto(dados, g.abast.st_full, PerfisAdaptador::companytec())
        == CapturaAbastecimento::Desfecho::Retido)
        return false;
    naMemoria_.reset();
    return true;
}

bool AdaptadorCompanytec::lerAbastecimento(Guardado& g)
{
    // A fueling read leaves the concentrator: read only what can be kept.
    captura_.arquivo().abrir();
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
    const bool comValor = lido.total_dinheiro != 0;   // amount 0: no fueling to store
    try {
        if (comValor)
            g.id = captura_.arquivo().guardar(Fornecedor, lido.guardado(cartao), lido.st_full);
    } catch (const std::exception&) {
        // Kept in memory; the cycle says why and reads nothing more.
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
    const QString data = ValidacaoData::validar(amb_.memo1, lido.data);
    if (data != lido.data) {
        lido.data = data;
        // A retry stores the date shown now, so a stored row is found again as a duplicate.
        if (g.id != 0) {
            try {
                captura_.arquivo().atualizar(g.id, lido.guardado(cartao));
            } catch (const std::exception& x) {
                LogAutomacao::adicionar(QLatin1Char('-') + mensagemDe(x) + QStringLiteral(" ST_FULL: ") + lido.st_full);
            }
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

void AdaptadorCompanytec::passoStatus()
{
    try {
        bool algumUsavel = false;
        const DllCompanytec::Status status = dll_.LeStatus();
        QString palavra;
        for (int p = 1; p <= DllCompanytec::Posicoes; ++p) {
            palavra = palavraStatus(status[size_t(p - 1)], palavra);
            gravarStatusBico(amb_.dm, p, palavra);
            algumUsavel = algumUsavel || statusUsavel(status[size_t(p - 1)]);
            if (!algumUsavel)
                ConectarCompanyTec();
        }
    } catch (const std::exception& x) {
        amb_.memo1.adicionarComHora(QLatin1Char('-') + mensagemDe(x));
        ConectarCompanyTec();
    }
}
