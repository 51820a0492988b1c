/*
 * Moves one vendor's fuelings into the database through GravarAbastecimento and decides whether
 * each ends stored, quarantined or left where it was. Every path goes through the private gravar,
 * which converts the kept bytes or takes ready values, runs the store and returns a Tentativa.
 * That Tentativa carries the result and any held-back early-error line. gravarPendentes walks the
 * spool file oldest first, while gravarRetido handles fuelings the concentrator still holds, using
 * the file's memory so a re-read never becomes a second row. motivoPendente_ is shared by every
 * path, so a refusal repeated each cycle is logged only once.
 */
#include "adapters/CapturaAbastecimento.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"

#include <QJsonDocument>
#include <QJsonObject>

CapturaAbastecimento::CapturaAbastecimento(QString fornecedor, Tdm& dm, LogTela& memo1, Conversor conversor,
                                           QString arquivo)
    : fornecedor_(std::move(fornecedor)), dm_(dm), memo1_(memo1), conversor_(std::move(conversor)), arquivo_(std::move(arquivo))
{
}

QString CapturaAbastecimento::descrever(const QByteArray& dados)
{
    // Bytes that are not a JSON object come back as UTF-8 text; an object gives one "key: value"
    // line per member.
    const QJsonDocument doc = QJsonDocument::fromJson(dados);
    if (!doc.isObject())
        return QString::fromUtf8(dados);
    QStringList linhas;
    const QJsonObject o = doc.object();
    for (auto i = o.begin(); i != o.end(); ++i)
        linhas << i.key() + QStringLiteral(": ") + i.value().toVariant().toString();
    return linhas.join(QLatin1Char('\n'));
}

CapturaAbastecimento::Tentativa CapturaAbastecimento::gravar(const QByteArray& dados, const PerfilAdaptador& perfil)
{
    return gravar([this, &dados] { return conversor_(dados); }, perfil);
}

CapturaAbastecimento::Tentativa CapturaAbastecimento::gravar(const std::function<AbastecimentoLido()>& valores,
                                                             const PerfilAdaptador& perfil)
{
    Tentativa t;
    AbastecimentoLido a;
    try {
        a = valores();
    } catch (const AbastecimentoIrrecuperavel& e) {
        t.resultado.erro = t.resultado.irrecuperavel = e.mensagem();
        return t;
    } catch (const std::exception& e) {
        t.resultado.erro = mensagemDe(e);
        return t;
    }
    t.registro = QStringLiteral(" Registro: ") + QString::number(a.registro);
    PerfilAdaptador p = perfil;
    // The profile's early-error writer is wrapped so that the store only records the call in
    // t.erroInicial, copying the message and the values. The callers decide whether to run it,
    // which lets registrarPendente write it once per cause.
    if (perfil.erroInicial)
        p.erroInicial = [&t, escrever = perfil.erroInicial](const QString& mensagem, const AbastecimentoLido& lido) {
            t.erroInicial = [escrever, mensagem, lido] { escrever(mensagem, lido); };
        };
    try {
        t.resultado = GravarAbastecimento(dm_, memo1_, a, p);
    } catch (const std::exception& e) {
        // A lookup the database refused (Hiro, VLTech): the fueling waits, as when the
        // insert fails, unless its own values can never be stored.
        t.resultado.erro = mensagemDe(e);
        t.resultado.irrecuperavel = motivoIrrecuperavel(a);
    }
    return t;
}

void CapturaAbastecimento::registrarQuarentena(const QString& motivo, const QString& textoBruto)
{
    memo1_.adicionarComHora(QStringLiteral("- Abastecimento em Quarentena: ") + motivo);
    LogAutomacao::adicionar(QStringLiteral("-Abastecimento em Quarentena: ") + motivo + QStringLiteral(" ST_FULL: ")
                            + textoBruto);
}

CapturaAbastecimento::Desfecho CapturaAbastecimento::gravarPendentes(const PerfilAdaptador& perfil)
{
    QList<AbastecimentosPendentes::Pendente> fila;
    try {
        arquivo_.verificar();
        fila = arquivo_.pendentes(fornecedor_);
    } catch (const std::exception&) {
        return Desfecho::Retido;   // the reading step reports the file
    }
    // An empty spool gives Tratado. Otherwise the result is the last entry's, and the first Retido
    // stops the loop so the younger entries wait behind it.
    Desfecho ultimo = Desfecho::Tratado;
    for (const AbastecimentosPendentes::Pendente& p : fila) {
        memo1_.adicionarComHora(QStringLiteral("- Gravando Abastecimento Pendente ST_FULL: ") + p.textoBruto);
        ultimo = gravarPendente(p, perfil);
        if (ultimo == Desfecho::Retido)
            break;
    }
    return ultimo;
}

CapturaAbastecimento::Desfecho CapturaAbastecimento::gravarPendente(const AbastecimentosPendentes::Pendente& p,
                                                                   const PerfilAdaptador& perfil)
{
    const Tentativa t = gravar(p.dados, perfil);
    const ResultadoGravacao& r = t.resultado;
    // The early-error line runs before the quarantine. If the file refuses the move, the entry
    // stays in the spool as Retido and the next ones wait.
    if (!r.irrecuperavel.isEmpty()) {
        if (t.erroInicial)
            t.erroInicial();
        try {
            arquivo_.quarentenarPendente(p, r.irrecuperavel, descrever(p.dados));
        } catch (const std::exception& e) {
            LogAutomacao::adicionar(QLatin1Char('-') + mensagemDe(e) + QStringLiteral(" ST_FULL: ") + p.textoBruto);
            return Desfecho::Retido;
        }
        registrarQuarentena(r.irrecuperavel, p.textoBruto);
        return Desfecho::Quarentena;
    }
    if (!r.resolvido()) {
        registrarPendente(t, p.textoBruto);
        return Desfecho::Retido;
    }
    try {
        arquivo_.remover(p.id);
    } catch (const std::exception& e) {
        // Tried again next cycle, where the duplicate check finds it stored.
        LogAutomacao::adicionar(QLatin1Char('-') + mensagemDe(e) + t.registro + QStringLiteral(" ST_FULL: ")
                                + p.textoBruto);
        return Desfecho::Retido;
    }
    // A stored fueling clears the repeated-failure memory, so a later refusal with the same text
    // is logged again.
    motivoPendente_.normalizou();
    return Desfecho::Tratado;
}

void CapturaAbastecimento::registrarPendente(const Tentativa& t, const QString& textoBruto, const QString& onde)
{
    // The same fueling refused for the same cause is retried every cycle: its lines once.
    const QString linha = QStringLiteral("-Abastecimento Não Gravado, ") + onde + QStringLiteral(": ") + t.resultado.erro
                          + t.registro + QStringLiteral(" ST_FULL: ") + textoBruto;
    // The whole line is compared, including registro and the raw text, so a different fueling or
    // error text logs again. The early-error line is skipped together with it.
    if (linha == motivoPendente_.atual())
        return;
    if (t.erroInicial)
        t.erroInicial();
    motivoPendente_.falhou(linha);
}

CapturaAbastecimento::Desfecho CapturaAbastecimento::gravarDireto(const QByteArray& dados, const QString& textoBruto,
                                                                 const PerfilAdaptador& perfil)
{
    const Tentativa t = gravar(dados, perfil);
    if (t.resultado.resolvido()) {
        motivoPendente_.normalizou();
        return Desfecho::Tratado;
    }
    registrarPendente(t, textoBruto, QStringLiteral("Só na Memória do Programa"));
    return Desfecho::Retido;
}

CapturaAbastecimento::Desfecho CapturaAbastecimento::gravarRetido(const QByteArray& dados, const QString& textoBruto,
                                                                 PerfilAdaptador perfil,
                                                                 const std::function<bool()>& liberar,
                                                                 const std::function<AbastecimentoLido()>& valores)
{
    // Kept in the file until the concentrator lets it go: a re-read of a fueling already
    // stored or quarantined never becomes a second row, even when its date reads
    // differently now. The intent to store goes first, so a crash between the insert
    // and this memory leaves a trace that the re-read follows into the database.
    using Memoria = AbastecimentosPendentes::Memoria;
    // An empty textoBruto cannot be looked up, so such a fueling is never checked, remembered or
    // forgotten in the file's memory.
    const bool lembravel = !textoBruto.isEmpty();
    const auto lembrar = [&] {
        try {
            if (lembravel)
                arquivo_.lembrarGravado(fornecedor_, textoBruto);
        } catch (const std::exception&) {
        }
    };
    const auto soltar = [&] {
        try {
            // The memory is forgotten only when liberar returns true. When it returns false or
            // raises, the memory stays and a re-read is recognized next cycle.
            if (liberar() && lembravel)
                arquivo_.esquecerGravado(fornecedor_, textoBruto);
        } catch (const std::exception&) {
        }
    };
    Memoria memoria = Memoria::Nenhuma;
    try {
        if (lembravel)
            memoria = arquivo_.memoria(fornecedor_, textoBruto);
        // Gravando means an earlier attempt wrote its intent but not its confirmation. A row found
        // by raw text turns it into Gravado with no second insert.
        if (memoria == Memoria::Gravando && gravadoComTextoBruto(dm_, textoBruto)) {
            lembrar();
            memoria = Memoria::Gravado;
        }
    } catch (const std::exception& e) {
        // Stored or not, nobody can tell now: it waits in the concentrator.
        Tentativa t;
        t.resultado.erro = mensagemDe(e);
        registrarPendente(t, textoBruto);
        return Desfecho::Retido;
    }
    if (memoria == Memoria::Gravado) {
        memo1_.adicionarComHora(perfil.textoDuplicado);
        soltar();
        return Desfecho::Tratado;
    }

    // Stored and duplicate outcomes both remember, then release. These lambdas capture this
    // function's locals by reference.
    perfil.aposGravar = perfil.aposDuplicado = [&] {
        lembrar();
        soltar();
    };
    // The intent is written only for a fueling with no memory yet; one already Gravando keeps its
    // earlier intent.
    if (lembravel && memoria == Memoria::Nenhuma)
        perfil.antesDeGravar = [&] { arquivo_.pretenderGravar(fornecedor_, textoBruto); };
    const Tentativa t = valores ? gravar(valores, perfil) : gravar(dados, perfil);
    const QString& motivo = t.resultado.irrecuperavel;
    if (motivo.isEmpty()) {
        if (t.resultado.resolvido()) {
            motivoPendente_.normalizou();
            return Desfecho::Tratado;
        }
        // Left in the concentrator, which offers it again next cycle.
        registrarPendente(t, textoBruto);
        return Desfecho::Retido;
    }
    if (t.erroInicial)
        t.erroInicial();
    try {
        // The concentrator is told to let go only after the file has taken the quarantined record
        // with its description and raw bytes.
        arquivo_.quarentenarRetido({0, fornecedor_, motivo, {}, textoBruto, descrever(dados), dados});
    } catch (const std::exception& e) {
        // Kept nowhere yet: the concentrator keeps it until the file takes it.
        LogAutomacao::adicionar(QLatin1Char('-') + mensagemDe(e) + QStringLiteral(" ST_FULL: ") + textoBruto);
        return Desfecho::Retido;
    }
    registrarQuarentena(motivo, textoBruto);
    soltar();
    return Desfecho::Quarentena;
}
