/*
 * Collects each position's status word in one step and writes to BICOSAP only the rows whose word
 * changed, or every row when a full rewrite is due. publicar runs the reader, which feeds anotar,
 * and then gravar, which also runs when the reader raises.
 */
#include "adapters/StatusBicos.h"

#include "base/TemposServico.h"
#include "station/uDM.h"

#include <QScopeGuard>

void StatusBicos::publicar(const std::function<void()>& ler)
{
    lidas_.clear();
    try {
        ler();
    } catch (...) {
        gravar();
        throw;
    }
    gravar();
}

void StatusBicos::anotar(int posicao, const QString& palavra)
{
    lidas_.append({posicao, palavra});
}

void StatusBicos::gravar()
{
    // Runs on every exit, whether an early return or an exception, so no word outlives its step.
    const auto esquecer = qScopeGuard([this] { lidas_.clear(); });
    if (lidas_.isEmpty())
        return;
    auto lk = dm_.travar();
    ConexaoBanco& conexao = dm_.Conexao;
    const bool completa = sessao_ != conexao.sessaoAtual() || !desdeCompleta_.isValid()
                          || desdeCompleta_.hasExpired(TemposServico::atual().regravarStatusMs);
    QList<QPair<int, QString>> mudadas;
    for (const auto& l : std::as_const(lidas_)) {
        const auto it = gravadas_.constFind(l.first);
        // E.g. position 3 last written as "Livre" and read again as "Livre" is skipped unless
        // completa.
        if (completa || it == gravadas_.cend() || *it != l.second)
            mudadas.append(l);
    }
    if (mudadas.isEmpty())
        return;
    // A database that is not there raises here, before anything is taken as written.
    ConexaoBanco::Transacao transacao(conexao);
    Consulta& q = dm_.qryUpdateStatus;
    q.fechar();
    q.definirSql(QStringLiteral("update BICOSAP  set status=:STATUS where POSICAO_ST_CONCENTRADOR=:POSICAO"));
    for (const auto& [posicao, palavra] : std::as_const(mudadas)) {
        q.texto(QStringLiteral("STATUS"), palavra);
        q.inteiro(QStringLiteral("POSICAO"), posicao);
        q.executar();
    }
    transacao.confirmar();
    // Taken as written only after the commit, so a failed write leaves gravadas_ as it was and the
    // next step tries those rows again.
    for (const auto& [posicao, palavra] : std::as_const(mudadas))
        gravadas_[posicao] = palavra;
    if (completa) {
        sessao_ = conexao.sessaoAtual();
        desdeCompleta_.start();
    }
}
