#include "adapters/companytec/AdaptadorCompanytec.h"

#include "adapters/LeituraNaTela.h"
#include "adapters/StatusBicos.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "base/Temporizador.h"
#include "station/Abastecimento.h"
#include "station/ValidacaoData.h"
#include "station/uDM.h"

#include <QLabel>
#include <QThread>

namespace {

constexpr int IntervaloSerial = 3000;
constexpr int IntervaloRede = 10000;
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

// A fueling whose texts or price no store can ever take: trying it again is useless.
bool gravavel(const CompanytecAbast& a)
{
    try {
        Regional::lerData(a.data);
        Regional::lerHora(a.hora);
        Regional::lerHora(a.tempo);
    } catch (const std::exception&) {
        return false;
    }
    return a.PU != 0;
}

QString descricao(const CompanytecAbast& a)
{
    return QStringLiteral(" Registro: ") + QString::number(a.registro) + QStringLiteral(" ST_FULL: ") + a.st_full;
}

}  // namespace

AdaptadorCompanytec::AdaptadorCompanytec(AmbienteAdaptador ambiente, Escrituracao escriturarPreco,
                                         QString pastaBiblioteca)
    : amb_(ambiente), escriturarPreco_(std::move(escriturarPreco)), dll_(std::move(pastaBiblioteca))
{
}

void AdaptadorCompanytec::ConectarCompanyTec(bool COMANDO)
{
    Q_UNUSED(COMANDO);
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
            amb_.labelPorta.setText(legendaSerial(aberta, e.vPorta));
            amb_.timer1.setInterval(IntervaloSerial);
        } else if (!e.vIP.isEmpty()) {
            try {
                dll_.FechaSocket();
            } catch (const std::exception&) {
            }
            QThread::msleep(pausaRede_.count());
            try {
                amb_.labelIP.setText(legendaRede(dll_.InicializaSocket(e.vIP) != 0, e.vIP));
            } catch (const std::exception& x) {
                amb_.labelIP.setText(QStringLiteral("ERRO REDE ") + mensagemDe(x));
            }
            amb_.timer1.setInterval(IntervaloRede);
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
    amb_.estado.Funcionando = true;
    // What earlier cycles read but could not store goes first, before anything new is read.
    const bool emDia = gravarPendentes();
    Guardado lido;   // the cycle's fueling (amount 0: none)
    QString statusLeitura;
    try {
        executarComandoPendente(amb_.dm.cdsEncerrante, *this, escriturarPreco_);
        lerAbastecimento(lido);
        statusLeitura = lido.abast.total_dinheiro == 0 ? StatusLeitura::SemAbastecimento : QString();
    } catch (const std::exception& x) {
        statusLeitura = mensagemDe(x);
        LogAutomacao::adicionar(QStringLiteral("-Erro Ler Abastecimento, ") + statusLeitura
                                + QStringLiteral(" Registro: ") + QString::number(lido.abast.registro));
    }
    if (statusLeitura.isEmpty()) {
        bool gravado = false;
        if (emDia)
            gravado = gravarGuardado(lido);
        else   // kept, and stored after the older ones
            amb_.memo1.adicionarComHora(QStringLiteral("- Abastecimento Guardado Para Gravação Posterior "));
        if (!gravado && lido.id == 0)
            naMemoria_.append(lido);
    }
    StatusLeitura::registrar(statusLeitura);
    passoStatus();
}

bool AdaptadorCompanytec::gravarPendentes()
{
    QList<Guardado> fila;
    bool arquivoLido = true;
    try {
        for (const AbastecimentosPendentes::Pendente& p : pendentes_.pendentes()) {
            Guardado g;
            g.id = p.id;
            try {
                g.abast = CompanytecAbast::deGuardado(p.dados, g.cartao);
            } catch (const std::exception& x) {
                LogAutomacao::adicionar(QStringLiteral("-Abastecimento Pendente Descartado, ") + mensagemDe(x)
                                        + QStringLiteral(" ST_FULL: ") + p.textoBruto);
                esquecer(g);
                continue;
            }
            fila.append(g);
        }
    } catch (const std::exception&) {
        arquivoLido = false;   // the reading step reports the file
    }
    const auto tentar = [this](const Guardado& g) {
        amb_.memo1.adicionarComHora(QStringLiteral("- Gravando Abastecimento Pendente Canal: ") + g.abast.Canal
                                    + QStringLiteral(" Registro: ") + QString::number(g.abast.registro));
        return gravarGuardado(g);
    };
    for (const Guardado& g : fila)
        if (!tentar(g))
            return false;
    while (!naMemoria_.isEmpty()) {
        if (!tentar(naMemoria_.front()))
            return false;
        naMemoria_.removeFirst();
    }
    return arquivoLido;
}

bool AdaptadorCompanytec::gravarGuardado(const Guardado& g)
{
    const ResultadoGravacao r =
        GravarAbastecimento(amb_.dm, amb_.memo1, paraGravar(g.abast, g.cartao), PerfisAdaptador::companytec());
    if (!r.resolvido()) {
        const bool recusado = !gravavel(g.abast);
        LogAutomacao::adicionar((recusado ? QStringLiteral("-Abastecimento Não Gravado e Descartado, ")
                                          : QStringLiteral("-Abastecimento Não Gravado, Fica Pendente: "))
                                + r.erro + descricao(g.abast));
        if (!recusado)
            return false;
    }
    esquecer(g);
    return true;
}

void AdaptadorCompanytec::esquecer(const Guardado& g)
{
    if (g.id == 0)   // only in memory: its caller lets it go
        return;
    try {
        pendentes_.remover(g.id);
    } catch (const std::exception& x) {
        // Tried again next cycle, where the duplicate check finds it stored.
        LogAutomacao::adicionar(QLatin1Char('-') + mensagemDe(x) + descricao(g.abast));
    }
}

void AdaptadorCompanytec::lerAbastecimento(Guardado& g)
{
    // A fueling read leaves the concentrator: read only what can be kept.
    pendentes_.abrir();
    CompanytecAbast& lido = g.abast;
    QString& cartao = g.cartao;
    const bool identificado = amb_.estado.vIdentFid;
    if (identificado) {
        const CompanytecAbastFid fid = dll_.LeAbastecimentoFid2();
        if (fid.abast.Canal == SemCanal)
            return;
        fid.copiarPara(lido, cartao);
    } else {
        lido = dll_.LeAbastecimento();
        if (lido.Canal == SemCanal)
            return;
    }
    if (lido.total_dinheiro != 0) {
        try {
            g.id = pendentes_.guardar(lido.guardado(cartao), lido.st_full);
        } catch (const std::exception& x) {
            LogAutomacao::adicionar(QLatin1Char('-') + mensagemDe(x) + descricao(lido));
        }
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
                pendentes_.atualizar(g.id, lido.guardado(cartao));
            } catch (const std::exception& x) {
                LogAutomacao::adicionar(QLatin1Char('-') + mensagemDe(x) + descricao(lido));
            }
        }
    }
    mostrarDataHora(amb_.memo1, lido.data, lido.hora);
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
                ConectarCompanyTec(false);
        }
    } catch (const std::exception& x) {
        amb_.memo1.adicionarComHora(QLatin1Char('-') + mensagemDe(x));
        ConectarCompanyTec(false);
    }
}
