/*
 * Stores fuelings read from a concentrator into BICOSABAST. GravarAbastecimento looks up the
 * nozzle and checks for an identical row under dm's lock, then either reports a duplicate or calls
 * inserir, which fills and runs QryInsertAb and flags an empty tank. A PerfilAdaptador carries
 * each adapter's hooks: Companytec logs lookup errors instead of raising, while Hiro and VLTech
 * release the fueling on the concentrator after storing or on a duplicate, and Hiro also pauses.
 * motivoIrrecuperavel tells a failure that a retry cannot cure from one that it might. The shared
 * queries of Tdm are used only while dm.travar() is held.
 */
#include "station/Abastecimento.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "station/ContinuidadeEncerrante.h"
#include "station/uDM.h"

#include <QThread>

#include <cmath>

namespace {

// Hiro and VLTech: the concentrator keeps a fueling until it is told it was stored
// (or found stored), by a confirmation or a deletion.
PerfilAdaptador perfilQueDevolve(std::function<void()> acao)
{
    PerfilAdaptador p;
    // The same action runs for a duplicate and for a new row, since in both cases the fueling is
    // in the database and the concentrator may let it go.
    p.textoDuplicado = QStringLiteral("- Existe Registro Igual no Banco e Será Apagado no Concentrador ");
    // Copied here before being moved into aposGravar; in the other order, aposDuplicado would
    // receive an emptied function.
    p.aposDuplicado = acao;
    p.aposGravar = std::move(acao);
    return p;
}

// The nozzle of a fueling; all empty / 0 when BICOS has no row for it.
struct Bico {
    QString nrbico;
    QString tanque;
    qint64 codigo = 0;
    qint64 mil = 0;
};

Bico lerBico(Tdm& dm, const QString& codigoConcentrador)
{
    // The caller holds dm's lock; sqlBico is shared, so it is closed before its parameter is bound
    // again.
    Consulta& q = dm.sqlBico;
    q.fechar();
    q.texto(QStringLiteral("NRBICO_CONCENTRADOR"), codigoConcentrador);
    q.abrir();
    return {q.campoTexto(QStringLiteral("NRBICO")), q.campoTexto(QStringLiteral("NRTANQUE")),
            q.campoInteiro(QStringLiteral("CODIGO")), q.campoInteiro(QStringLiteral("MIL"))};
}

QDateTime dataDe(const AbastecimentoLido& a)
{
    // The text form is parsed when present and can raise, which motivoIrrecuperavel relies on;
    // either way only the date part is kept.
    return Regional::soData(a.textos ? Regional::lerData(a.textos->data) : a.data.date());
}

QDateTime horaDe(const AbastecimentoLido& a)
{
    return a.textos ? Regional::horaDoDia(Regional::lerHora(a.textos->hora)) : a.hora;
}

QDateTime tempoDe(const AbastecimentoLido& a)
{
    return a.textos ? Regional::horaDoDia(Regional::lerHora(a.textos->tempo)) : a.tempo;
}

bool jaGravado(Tdm& dm, const AbastecimentoLido& a)
{
    // A row counts as the same fueling only when amount, litres, price, channel, date, time and
    // register all match; the stored forms of amount and price are used, so fixed-point readings
    // compare against what was inserted.
    Consulta& q = dm.sqlVerifica;
    q.fechar();
    q.definirSql(QStringLiteral(
        "Select ID from bicosabast with(NOLOCK) where TOTAL_PAGAR=:TOTAL_PAGAR  and TOTAL_LITROS=:TOTAL_LITROS  "
        "and PRECO_UNITARIO=:PRECO_UNITARIO  and CANAL=:CANAL  and DATA=:DATA  and HORA=:HORA  and "
        "REGISTRO=:REGISTRO "));
    q.real(QStringLiteral("TOTAL_PAGAR"), a.valorGravado());
    q.real(QStringLiteral("TOTAL_LITROS"), a.litros);
    q.real(QStringLiteral("PRECO_UNITARIO"), a.precoGravado());
    q.texto(QStringLiteral("CANAL"), a.bico);
    q.dataHora(QStringLiteral("DATA"), dataDe(a));
    q.dataHora(QStringLiteral("HORA"), horaDe(a));
    q.inteiro(QStringLiteral("REGISTRO"), a.registro);
    q.abrir();
    return !q.vazia();
}

}  // namespace

bool gravadoComTextoBruto(Tdm& dm, const QString& textoBruto)
{
    // Unlike jaGravado, this takes dm's lock itself and matches only the raw text.
    auto lk = dm.travar();
    Consulta& q = dm.sqlVerifica;
    q.fechar();
    q.definirSql(QStringLiteral("Select ID from bicosabast with(NOLOCK) where ST_FULL=:ST_FULL"));
    q.texto(QStringLiteral("ST_FULL"), textoBruto);
    q.abrir();
    return !q.vazia();
}

namespace {

double custo(Tdm& dm, qint64 codigo)
{
    Consulta& q = dm.sqlVerifica;
    // The caller holds the lock; when BICOS had no row, codigo is 0 and that id is what gets
    // looked up.
    q.definirSql(QStringLiteral("Select valor_custo from produtos with (nolock) where id=") + QString::number(codigo));
    q.abrir();
    return q.campoReal(QStringLiteral("VALOR_CUSTO"));
}

double litrosAjustados(const AbastecimentoLido& a)
{
    // In fixed point, amount and price are integers scaled by 10000, so they are passed with that
    // scale.
    if (a.pontoFixo)
        return CalculoAbastecimento::litrosAjustados(static_cast<double>(a.pontoFixo->valor),
                                                     static_cast<double>(a.pontoFixo->preco), 10000);
    return CalculoAbastecimento::litrosAjustados(a.valor, a.precoUnitario);
}

// The widths of the text columns of BICOSABAST: SQL Server refuses a longer value.
struct Largura {
    const char* coluna;
    qsizetype maximo;
};
constexpr Largura LarguraCANAL{"CANAL", 10};
constexpr Largura LarguraST_FULL{"ST_FULL", 255};
constexpr Largura LarguraCARTAO{"CARTAO", 20};

// An empty result means the value fits; for example, a 12-character channel gives "CANAL com 12
// caracteres não cabe na coluna (máximo 10)".
QString excede(const Largura& l, const QString& valor)
{
    if (valor.size() <= l.maximo)
        return {};
    return QStringLiteral("%1 com %2 caracteres não cabe na coluna (máximo %3)")
        .arg(QLatin1String(l.coluna))
        .arg(valor.size())
        .arg(l.maximo);
}

QString larguraExcedida(const AbastecimentoLido& a)
{
    // Returns the first overflow in the order CANAL, ST_FULL, CARTAO.
    for (const QString& m : {excede(LarguraCANAL, a.bico), excede(LarguraST_FULL, a.textoBruto),
                             excede(LarguraCARTAO, a.cartao)})
        if (!m.isEmpty())
            return m;
    return {};
}

void prepararInsercao(Tdm& dm, const AbastecimentoLido& a, const Bico& bico)
{
    // Widths are checked before any parameter is bound, so an overflow raises Erro with this
    // message instead of a database error.
    if (const QString m = larguraExcedida(a); !m.isEmpty())
        throw Erro(m);
    Consulta& q = dm.QryInsertAb;
    q.fechar();
    // custo puts new SQL on sqlVerifica, so any earlier query on it is closed first.
    dm.sqlVerifica.fechar();
    q.real(QStringLiteral("VL_CUSTO"), custo(dm, bico.codigo));
    q.texto(QStringLiteral("CARTAO"), a.cartao);
    q.texto(QStringLiteral("NRBICO"), bico.nrbico);
    q.real(QStringLiteral("TOTAL_PAGAR"), a.valorGravado());
    q.texto(QStringLiteral("ST_FULL"), a.textoBruto);
    q.real(QStringLiteral("TOTAL_LITROS"), a.litros);
    q.real(QStringLiteral("TOTAL_LITROS_AJUSTADO"), litrosAjustados(a));
    q.real(QStringLiteral("PRECO_UNITARIO"), a.precoGravado());
    q.real(QStringLiteral("PRECO_UNITARIO_A"), a.precoGravado());
    q.inteiro(QStringLiteral("CUPOM_SN"), 0);
    q.dataHora(QStringLiteral("TEMPO"), tempoDe(a));
    q.texto(QStringLiteral("CANAL"), a.bico);
    q.dataHora(QStringLiteral("DATA"), dataDe(a));
    q.dataHora(QStringLiteral("HORA"), horaDe(a));
    q.inteiro(QStringLiteral("REGISTRO"), a.registro);
    const QDateTime agora = QDateTime::currentDateTime();
    q.dataHora(QStringLiteral("DATA_CAPITURA"), Regional::soData(agora.date()));
    q.dataHora(QStringLiteral("HORA_CAPITURA"), Regional::horaDoDia(agora.time()));
    // The adapter's own totalizer rule takes the nozzle's MIL; without one, the common rule works
    // from the final totalizer and the litres.
    const auto e = a.regraEncerrante ? a.regraEncerrante(bico.mil)
                                     : CalculoAbastecimento::regraEncerrante(a.encerrante, a.litros, bico.mil);
    q.real(QStringLiteral("ENCERRANTE"), e.ENCERRANTE);
    q.real(QStringLiteral("ENCERRANTEL"), e.ENCERRANTEL);
    q.real(QStringLiteral("ENCERRANTE_ANTERIOR"), e.ENCERRANTE_ANTERIOR);
    q.real(QStringLiteral("ENCERRANTEL_ANTERIOR"), e.ENCERRANTEL_ANTERIOR);
    q.inteiro(QStringLiteral("INTEGRIDADE"), a.integridade);
    q.inteiro(QStringLiteral("CHECKSUM"), a.checksum);
    q.inteiro(QStringLiteral("RESULTADO"), a.resultado);
    q.nulo(QStringLiteral("DESCONTO"));
    q.nulo(QStringLiteral("ACRESCIMO"));
    q.nulo(QStringLiteral("TOTAL_LIQUIDO"));
}

// A tank whose stock has run out (or that has no row) is flagged for the management software.
void marcarTanqueVazio(Tdm& dm, const QString& tanque)
{
    auto lk = dm.travar();
    Consulta& estoque = dm.sqlVerEstoque;
    estoque.fechar();
    estoque.texto(QStringLiteral("NRTANQUE"), tanque);
    estoque.abrir();
    // A positive stock stops here; zero, a negative value or a missing row goes on to flag the
    // tank.
    if (estoque.campoReal(QStringLiteral("qtd_Estoque")) > 0)
        return;
    Consulta& q = dm.qryUpdateStatus;
    q.fechar();
    q.definirSql(QStringLiteral("update tanques  set FLAG_IESTOQ=null,FLAG_ESTOQUE='S',DATA_ESTOQUE=:DATA_ESTOQUE"
                                " where nrtanque=")
                 + Consulta::literal(tanque));
    q.dataHora(QStringLiteral("DATA_ESTOQUE"), QDateTime::currentDateTime());
    q.executar();
}

// Steps 5 to 7 of the storing: cost, parameters, insert, tank. 'r' learns whether the
// row went in as soon as it did, whatever fails after it.
void inserir(Tdm& dm, LogTela& memo1, const AbastecimentoLido& a, const Bico& bico, const PerfilAdaptador& perfil,
             ResultadoGravacao& r)
{
    {
        // The lock is released between preparing and executing, so antesDeGravar runs unlocked.
        auto lk = dm.travar();
        prepararInsercao(dm, a, bico);
    }
    // Width errors raise before this check even for a zero amount; a zero or negative amount
    // inserts nothing and leaves the tank unchecked.
    if (a.valorGravado() <= 0) {
        r.situacao = ResultadoGravacao::SemValor;
        return;
    }
    try {
        if (perfil.antesDeGravar)
            perfil.antesDeGravar();
        {
            auto lk = dm.travar();
            dm.QryInsertAb.executar();
        }
        // Set right after the insert, so a raise in aposGravar or ContinuidadeEncerrante still
        // reports Gravado, with r.erro set.
        r.situacao = ResultadoGravacao::Gravado;
        if (perfil.aposGravar)
            perfil.aposGravar();
        memo1.adicionarComHora(QStringLiteral("- Gravação Bem Sucedida "));
        ContinuidadeEncerrante::aposGravar(dm, a);
    } catch (const std::exception& e) {
        r.erro = mensagemDe(e);
        memo1.adicionarComHora(QStringLiteral("- Erro ao Gravar ") + r.erro);
    }
    // Reached whether or not the insert raised, as long as the amount was positive.
    marcarTanqueVazio(dm, bico.tanque);
}

}

double AbastecimentoLido::valorGravado() const
{
    // Example: a fixed-point value of 123450 is stored as 12.345.
    return pontoFixo ? static_cast<double>(pontoFixo->valor) / 10000 : valor;
}

double AbastecimentoLido::precoGravado() const
{
    return pontoFixo ? static_cast<double>(pontoFixo->preco) / 10000 : precoUnitario;
}

QString motivoIrrecuperavel(const AbastecimentoLido& a)
{
    // A NaN price also fails, since !(NaN > 0) is true.
    if (!(a.precoGravado() > 0) || !std::isfinite(a.precoGravado()))
        return QStringLiteral("Preço unitário não é maior que zero: ") + Regional::numeroGeral(a.precoGravado());
    if (!std::isfinite(a.valorGravado()) || !std::isfinite(a.litros))
        return QStringLiteral("Valor ou litros não são números");
    // Each conversion is run only to see whether it raises; a raise's message becomes the reason.
    try {
        dataDe(a);
        horaDe(a);
        tempoDe(a);
        if (a.regraEncerrante)
            a.regraEncerrante(0);
    } catch (const std::exception& e) {
        return mensagemDe(e);
    }
    return larguraExcedida(a);
}

void StatusLeitura::Registro::registrar(const QString& status)
{
    // Empty or SemAbastecimento clears the last error, so an error after a clean read is logged
    // again, while a repeat of the same one is not.
    const bool erro = !status.isEmpty() && status != SemAbastecimento;
    if (erro && status != ultimo_)
        LogAutomacao::adicionar(QLatin1Char('-') + status);
    ultimo_ = erro ? status : QString();
}

PerfilAdaptador PerfisAdaptador::companytec()
{
    PerfilAdaptador p;
    p.textoDuplicado = QStringLiteral("- Existe Registro Igual no Banco ");
    // With this hook, a lookup failure is logged and returned instead of rethrown.
    p.erroInicial = [](const QString& mensagem, const AbastecimentoLido& a) {
        LogAutomacao::adicionar(QStringLiteral("-Abastecimento Seria Gravado Mas Não Foi, ") + mensagem
                                + QStringLiteral(" Registro: ") + QString::number(a.registro));
    };
    return p;
}

PerfilAdaptador PerfisAdaptador::hiro(std::function<void()> confirmar)
{
    PerfilAdaptador p = perfilQueDevolve(std::move(confirmar));
    // The pause follows every insert attempt, failed or not, but not a duplicate or an initial
    // error, which return earlier.
    p.pausa = std::chrono::milliseconds(1000);
    return p;
}

PerfilAdaptador PerfisAdaptador::vltech(std::function<void()> apagar)
{
    return perfilQueDevolve(std::move(apagar));
}

void AparaMemo1(LogTela& memo1)
{
    // Once 1000 lines are reached, the whole log is cleared.
    if (memo1.linhas() >= 1000)
        memo1.limpar();
}

ResultadoGravacao GravarAbastecimento(Tdm& dm, LogTela& memo1, const AbastecimentoLido& a,
                                      const PerfilAdaptador& perfil)
{
    ResultadoGravacao r;
    Bico bico;
    try {
        bool duplicado = false;
        {
            // The nozzle lookup and the duplicate check run under one lock.
            auto lk = dm.travar();
            bico = lerBico(dm, a.bico);
            duplicado = jaGravado(dm, a);
        }
        if (duplicado) {
            memo1.adicionarComHora(perfil.textoDuplicado);
            if (perfil.aposDuplicado)
                perfil.aposDuplicado();
            AparaMemo1(memo1);
            r.situacao = ResultadoGravacao::Duplicado;
            return r;
        }
    } catch (const std::exception& e) {
        // Without an erroInicial hook, the failure reaches the caller.
        if (!perfil.erroInicial)
            throw;
        r.erro = mensagemDe(e);
        r.irrecuperavel = motivoIrrecuperavel(a);
        perfil.erroInicial(r.erro, a);
        return r;
    }

    memo1.adicionarComHora(QStringLiteral("- Iniciando Gravação "));
    try {
        // inserir can raise from preparing or from the tank check; r.erro keeps the first error
        // inserir recorded.
        inserir(dm, memo1, a, bico, perfil, r);
    } catch (const std::exception& e) {
        if (r.erro.isEmpty())
            r.erro = mensagemDe(e);
        memo1.adicionarComHora(QStringLiteral("- Erro Geral ao Gravar ") + mensagemDe(e));
    }
    // For an unresolved result, the caller also learns whether a retry can ever succeed.
    if (!r.resolvido())
        r.irrecuperavel = motivoIrrecuperavel(a);
    AparaMemo1(memo1);
    if (perfil.pausa.count() > 0)
        QThread::msleep(static_cast<unsigned long>(perfil.pausa.count()));
    return r;
}
