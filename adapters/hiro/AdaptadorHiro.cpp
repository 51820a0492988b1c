/*
 * Runs the Hiro concentrator steps of the poll cycle through a TComunicacaoDelphi client that
 * fabrica_ makes anew for each operation and keeps in cliente_. lerAbastecimento holds the fueling
 * object and copies its fields into a LeituraHiro. gravarLido stores that copy and confirms the
 * same object through the current client. Price commands report "None" on success and "ERRO"
 * otherwise, and the status step writes one word per nozzle counted in BICOS.
 */
#include "adapters/hiro/AdaptadorHiro.h"

#include "adapters/LeituraNaTela.h"
#include "adapters/StatusBicos.h"
#include "adapters/hiro/CalculoHiro.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/ValidacaoData.h"
#include "station/uDM.h"


namespace {

// The number of tries per lerEncerrante call; it stops at the first reading above zero or after 5
// tries.
constexpr int LeiturasEncerrante = 5;

AbastecimentoLido converter(const QByteArray& dados)
{
    // Turns the kept bytes back into a LeituraHiro, then into the values to store.
    return LeituraHiro::deGuardado(dados).paraGravar();
}

QString textoResultado(int32_t codigo)
{
    // Any code other than Executado gives "ERRO", so alterarPreco counts only "None" as success.
    return codigo == TComunicacaoDelphi::Executado ? QStringLiteral("None") : QStringLiteral("ERRO");
}

// How many nozzles the status step polls: BICOS's count, as an 8-bit count.
int contarBicos(Tdm& dm)
{
    auto lk = dm.travar();
    Consulta& q = dm.sqlCountBicos;
    q.fechar();
    q.abrir();
    // The lock is held while the query opens and is read. quint8 keeps the low byte: a count of
    // 300 gives 44, so positions 1 to 44 are polled.
    return int(quint8(q.campoInteiro(QStringLiteral("nbicos"))));
}

}  // namespace

AdaptadorHiro::AdaptadorHiro(AmbienteAdaptador ambiente, Escrituracao escriturarPreco, FabricaComunicacao fabrica)
    : CicloAdaptador(ambiente, std::move(escriturarPreco), QStringLiteral("HIRO"), converter),
      fabrica_(std::move(fabrica)),
      statusBicos_(ambiente.dm)
{
}

TComunicacaoDelphi& AdaptadorHiro::novoCliente()
{
    // Every concentrator operation starts here, so cliente_ holds the client of the latest one,
    // which is the client gravarLido's confirmation uses.
    cliente_ = fabrica_();
    return *cliente_;
}

void AdaptadorHiro::abrirLink()
{
    const EstadoPosto& e = amb_.estado;
    if (e.vPorta != 0) {
        TComunicacaoDelphi& c = novoCliente();
        c.setPAF_ECF_COMMtimeout(true);
        // The label shows the link as up only when the test returns Comunicando.
        amb_.estado.LabelPorta = legendaSerial(c.TestarComunicacao() == TComunicacaoDelphi::Comunicando, e.vPorta);
    } else if (!e.vIP.isEmpty()) {
        TComunicacaoDelphi& c = novoCliente();
        amb_.estado.LabelIP = legendaRede(c.TestarComunicacao() == TComunicacaoDelphi::Comunicando, e.vIP);
    }
}

bool AdaptadorHiro::acertarRelogio()
{
    TComunicacaoDelphi& c = novoCliente();
    return c.SetRelogioConcentrador(CalculoHiro::textoRelogio(QDateTime::currentDateTime()))
           == TComunicacaoDelphi::Executado;
}

void AdaptadorHiro::erroDeLeitura(const QString& mensagem)
{
    amb_.memo1.adicionar(QStringLiteral("Erro: ") + mensagem);
}

ComandosConcentrador::ResultadoPreco AdaptadorHiro::alterarPreco(const RegistroComando& r)
{
    QString RETORNO;
    try {
        TComunicacaoDelphi& c = novoCliente();
        const QString preco = CalculoHiro::textoPreco(r.PRECO, r.DECIMAL);
        amb_.memo1.adicionar(QStringLiteral("ALTERAÇÃO DE PREÇO BICO ") + r.NRBICO + QStringLiteral(" Preço ") + preco);
        // If the client, the price text or the command raises, RETORNO stays empty and the result
        // counts as failed.
        RETORNO = textoResultado(c.SetPrecoBico(CalculoHiro::numeroBico(r.BICO), preco));
    } catch (const std::exception&) {
        // The fueling read of the same cycle replaces the read status this error set.
    }
    return {RETORNO, RETORNO == QLatin1String("None")};
}

QString AdaptadorHiro::alterarPrecoNivel(const RegistroComando& r, int nivel)
{
    try {
        TComunicacaoDelphi& c = novoCliente();
        const QString preco = CalculoHiro::textoPreco(r.PRECO, r.DECIMAL);
        amb_.memo1.adicionar(QStringLiteral("ALTERAÇÃO DE PREÇO NIVEL %1 BICO ").arg(nivel) + r.NRBICO
                             + QStringLiteral(" Preço ") + preco);
        return textoResultado(c.SetPrecoBicoNivel(CalculoHiro::numeroBico(r.BICO), nivel, preco));
    } catch (const std::exception& x) {
        amb_.memo1.adicionar(QStringLiteral("ERRO PREÇO NIVEL 1 ") + mensagemDe(x));
        // An empty RETORNO after a raised error; the error itself is shown on Memo1.
        return {};
    }
}

void AdaptadorHiro::lerEncerrante(const RegistroComando& r, double& valor)
{
    const int32_t numero = CalculoHiro::numeroBico(r.BICO);
    for (int i = 0; i < LeiturasEncerrante && valor <= 0; ++i) {
        // A null nozzle object leaves valor unchanged, so that try still counts and the loop goes
        // on.
        if (const std::unique_ptr<IBico> bico = novoCliente().GetEncerrantesBico(numero))
            valor = CalculoHiro::encerrante(bico->EncerranteFinal());
    }
}

bool AdaptadorHiro::lerAbastecimento()
{
    // Reset first, so a cycle without a fueling leaves no old values behind.
    lido_ = {};
    abastecimento_ = novoCliente().GetLeituraDeAbastecimento();
    if (!abastecimento_)
        return false;
    IAbastecimento* a = abastecimento_.get();
    LeituraHiro& lido = lido_;
    // A fueling without a nozzle object is kept with what it has, and quarantined.
    const std::unique_ptr<IBico> bico = a->Bico();
    // temBico records whether the nozzle fields were filled; without a nozzle they keep their
    // reset values.
    lido.temBico = bico != nullptr;
    if (bico) {
        lido.Numero = bico->Numero();
        lido.EncerranteFinal = bico->EncerranteFinal();
        lido.EncerranteInicial = bico->EncerranteInicial();
    }
    const std::unique_ptr<ICartao> objetoCartao = a->Cartao();
    lido.CodigoCartao = objetoCartao ? objetoCartao->CodigoCartao() : QString();
    lido.identificado = amb_.estado.vIdentFid;
    lido.ValorTotal = a->ValorTotal();
    lido.Litros = a->Litros();
    lido.PrecoUnitario = a->PrecoUnitario();
    mostrarAbastecimento(amb_.memo1, {QStringLiteral("- Lendo Abastecimento Hiro "), CalculoHiro::cartao(lido.CodigoCartao),
                                      lido.ValorTotal, lido.Litros, lido.PrecoUnitario,
                                      bico ? QString::number(lido.Numero) : QString()});

    QDateTime dataHora = Regional::origem();   // an unreadable one counts as too old
    bool legivel = true;
    try {
        dataHora = a->DataHora();
    } catch (const std::exception&) {
        legivel = false;
    }
    const QDateTime validada = ValidacaoData::validar(amb_.memo1, dataHora);
    // Written back both when the date could not be read and when validation changed it, so the
    // object and lido_ carry the same date.
    if (!legivel || validada != dataHora)
        a->setDataHora(validada);
    mostrarDataHora(amb_.memo1, Regional::data(validada.date()), Regional::hora(validada.time()));

    lido.DataHora = validada;
    lido.Tempo = a->Tempo();
    lido.Registro = a->Registro();
    lido.TextoCompleto = a->TextoCompleto();
    return true;
}

PerfilAdaptador AdaptadorHiro::perfil()
{
    // pausa is taken from pausaGravacao_ each time the profile is asked for.
    PerfilAdaptador p = PerfisAdaptador::hiro({});
    p.pausa = pausaGravacao_;
    return p;
}

// The pending outcome is not used; every Hiro fueling goes to gravarRetido unless its amount is 0
// or less.
CapturaAbastecimento::Desfecho AdaptadorHiro::gravarLido(CapturaAbastecimento::Desfecho)
{
    const LeituraHiro& lido = lido_;
    // The confirmation goes to the client object of this cycle's fueling read, the current one.
    const auto confirmar = [this] {
        cliente_->SetConfirmacaoLeituraAbastecimento(*abastecimento_);
        return true;
    };
    // The concentrator offers an unconfirmed fueling at every cycle, and one of amount
    // zero or less is never stored: confirmed and dropped, so later fuelings are read.
    if (lido.ValorTotal <= 0) {
        confirmar();
        LogAutomacao::adicionar(QStringLiteral("-Abastecimento sem valor descartado: ") + lido.TextoCompleto);
        return CapturaAbastecimento::Desfecho::Tratado;
    }
    return captura_.gravarRetido(lido.guardado(), lido.TextoCompleto, perfil(), confirmar);
}

void AdaptadorHiro::lerStatusBicos()
{
    statusBicos_.publicar([this] {
        // The count is read from the database at every step, so a nozzle added to BICOS is polled
        // from the next step on.
        const int n = contarBicos(amb_.dm);
        for (int p = 1; p <= n; ++p) {
            // Each position gets its own client. A raise at any position ends the loop, and
            // publicar still writes the words noted before it.
            const int32_t codigo = novoCliente().GetStatusBico(p)->Status();
            statusBicos_.anotar(p, CalculoHiro::textoStatus(codigo));
        }
    });
}
