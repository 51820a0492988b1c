#include "adapters/companytec/AdaptadorCompanytec.h"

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
const QString DuasCasas = QStringLiteral("###,###,##0.00");
const QString TresCasas = QStringLiteral("###,###,##0.000");

// BICO as the concentrator's 8-bit nozzle number: hexadecimal ("0A" is 10). Raises
// when it is not hexadecimal.
uint8_t numeroBico(const QString& BICO)
{
    return uint8_t(Regional::lerInteiro(QStringLiteral("$") + BICO) & 0xFF);
}

// A level price goes to the library as the digits of its shortest decimal text
// (5.999 -> 5999, 5.9 -> 59).
double precoNivel(double preco)
{
    return Regional::lerNumero(Regional::numeroGeral(preco).remove(QLatin1Char(',')));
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
            if (dll_.InicializaSerial(uint8_t(e.vPorta)) != 0) {
                dll_.Comunica();
                amb_.labelPorta.setText(QStringLiteral("CONECTADO: COM") + QString::number(e.vPorta));
            } else {
                amb_.labelPorta.setText(QStringLiteral("ERRO SERIAL"));
            }
            amb_.timer1.setInterval(IntervaloSerial);
        } else if (!e.vIP.isEmpty()) {
            try {
                dll_.FechaSocket();
            } catch (const std::exception&) {
            }
            QThread::msleep(pausaRede_.count());
            try {
                amb_.labelIP.setText(dll_.InicializaSocket(e.vIP) != 0 ? QStringLiteral("CONECTADO: ") + e.vIP
                                                                        : QStringLiteral("ERRO REDE"));
            } catch (const std::exception& x) {
                amb_.labelIP.setText(QStringLiteral("ERRO REDE ") + mensagemDe(x));
            }
            amb_.timer1.setInterval(IntervaloRede);
        }
    } catch (const std::exception& x) {
        amb_.memo1.adicionar(QStringLiteral("Erro Conexão: ") + Regional::carimbo() + QLatin1Char('-') + mensagemDe(x));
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
    CompanytecAbast lido;   // the cycle's fueling (amount 0: none)
    QString cartao;
    QString statusLeitura;
    try {
        passoComando();
        lerAbastecimento(lido, cartao);
        statusLeitura = lido.total_dinheiro == 0 ? StatusLeitura::SemAbastecimento : QString();
    } catch (const std::exception& x) {
        statusLeitura = mensagemDe(x);
        LogAutomacao::adicionar(QStringLiteral("-Erro Ler Abastecimento, ") + statusLeitura
                                + QStringLiteral(" Registro: ") + QString::number(lido.registro));
    }
    if (statusLeitura.isEmpty())
        GravarAbastecimento(amb_.dm, amb_.memo1, paraGravar(lido, cartao), PerfisAdaptador::companytec());
    StatusLeitura::registrar(statusLeitura);
    passoStatus();
}

void AdaptadorCompanytec::lerAbastecimento(CompanytecAbast& lido, QString& cartao)
{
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

    LogTela& memo1 = amb_.memo1;
    memo1.adicionar(QString());
    if (identificado) {
        memo1.adicionarComHora(QStringLiteral("- Lendo Abastec. com IDF "));
        memo1.adicionar(QStringLiteral("Cartão: ") + cartao);
    } else {
        memo1.adicionarComHora(QStringLiteral("- Lendo Abastecimento "));
    }
    memo1.adicionar(QStringLiteral("R$: ") + Regional::formatarNumero(DuasCasas, escala(lido.total_dinheiro)));
    memo1.adicionar(QStringLiteral("LT: ") + Regional::formatarNumero(TresCasas, lido.total_litros));
    memo1.adicionar(QStringLiteral("PU: ") + Regional::formatarNumero(TresCasas, escala(lido.PU)));
    memo1.adicionar(QStringLiteral("Canal: ") + lido.Canal);
    lido.data = ValidacaoData::validar(memo1, lido.data);
    memo1.adicionar(QStringLiteral("Data: ") + lido.data);
    memo1.adicionar(QStringLiteral("Hora: ") + lido.hora);
}

void AdaptadorCompanytec::passoComando()
{
    const std::optional<RegistroComando> r = amb_.dm.cdsEncerrante.pendente();
    if (!r)
        return;
    if (r->COMANDO == QLatin1String("P"))
        alterarPreco(*r);
    else if (r->COMANDO == QLatin1String("1") || r->COMANDO == QLatin1String("2"))
        alterarPrecoNivel(*r, r->COMANDO.toInt());
    else if (r->COMANDO == QLatin1String("E"))
        lerEncerrante(*r);
}

void AdaptadorCompanytec::alterarPreco(const RegistroComando& r)
{
    int codigo = 0;
    try {
        codigo = dll_.SetPrice(numeroBico(r.BICO), r.PRECO, int32_t(r.DECIMAL));
    } catch (const std::exception&) {
    }
    if (codigo == 1 && escriturarPreco_) {
        try {
            escriturarPreco_(r);
        } catch (const std::exception& x) {
            // The concentrator has the new price but the price tables do not: the
            // client learns it at once instead of waiting while every cycle repeats it.
            amb_.dm.cdsEncerrante.concluir(r, [&](RegistroComando& c) { c.RETORNO = mensagemDe(x); });
            throw;
        }
    }
    amb_.dm.cdsEncerrante.concluir(r, [&](RegistroComando& c) { c.RETORNO = textoResultadoPreco(codigo); });
}

void AdaptadorCompanytec::alterarPrecoNivel(const RegistroComando& r, int nivel)
{
    int codigo = 0;
    try {
        numeroBico(r.BICO);   // a nozzle that is not hexadecimal never reaches the library
        codigo = dll_.AlteraPrecoNivel(r.BICO, precoNivel(r.PRECO), int32_t(r.DECIMAL), nivel);
    } catch (const std::exception&) {
    }
    amb_.dm.cdsEncerrante.concluir(r, [&](RegistroComando& c) { c.RETORNO = textoResultadoPreco(codigo); });
}

void AdaptadorCompanytec::lerEncerrante(const RegistroComando& r)
{
    double valor = -1;
    try {
        for (int i = 0; i < LeiturasEncerrante && valor <= 0; ++i)
            valor = encerranteDaResposta(dll_.LeEncerrante2("L", r.BICO), valor);
        amb_.dm.cdsEncerrante.concluir(r, [&](RegistroComando& c) { c.ENCERRANTE = valor; });
    } catch (const std::exception& x) {
        amb_.dm.cdsEncerrante.concluir(r, [&](RegistroComando& c) {
            c.ENCERRANTE = valor;
            c.RETORNO = mensagemDe(x);
        });
    }
}

void AdaptadorCompanytec::passoStatus()
{
    try {
        bool algumUsavel = false;
        const DllCompanytec::Status status = dll_.LeStatus();
        QString palavra;
        for (int p = 1; p <= DllCompanytec::Posicoes; ++p) {
            palavra = palavraStatus(status[size_t(p - 1)], palavra);
            gravarStatus(p, palavra);
            algumUsavel = algumUsavel || statusUsavel(status[size_t(p - 1)]);
            if (!algumUsavel)
                ConectarCompanyTec(false);
        }
    } catch (const std::exception& x) {
        amb_.memo1.adicionarComHora(QLatin1Char('-') + mensagemDe(x));
        ConectarCompanyTec(false);
    }
}

void AdaptadorCompanytec::gravarStatus(int posicao, const QString& palavra)
{
    auto lk = amb_.dm.travar();
    Consulta& q = amb_.dm.qryUpdateStatus;
    q.fechar();
    q.definirSql(QStringLiteral("update BICOSAP  set status=") + Consulta::literal(palavra)
                 + QStringLiteral(" where POSICAO_ST_CONCENTRADOR=") + QString::number(posicao));
    q.executar();
}
