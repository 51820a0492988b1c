/*
 * Gathers the state shown on the monitoring page into one EstadoPainel (e_) and hands it to the
 * QuadroPainel in publicar. The service calls servicoIniciado, then cicloConcluido after every
 * poll cycle, and servicoParado at the end. comandoConcluido writes the command lists under
 * travaComandos_, the same lock lerFila takes to copy them. Link state is refreshed on every
 * cycle. Database, file and queue reads happen only while the page was requested recently. Each
 * reader keeps a marker (ultimoId_, insercoesLidas_, marcaPendentes_, lacunasLidas_, fechadoAte_)
 * so it reads again only after something changed.
 */
#include "painel/ColetorPainel.h"

#include "service/ServicoPosto.h"
#include "command/FilaComandos.h"
#include "painel/QuadroPainel.h"
#include "adapters/StatusBicos.h"
#include "station/AbastecimentosPendentes.h"
#include "station/ContinuidadeEncerrante.h"
#include "station/FechamentoDia.h"
#include "station/uDM.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"

#include <QFileInfo>

namespace {

const QString SemCausa = QStringLiteral("sem causa registrada");

// Strips one leading dash and the surrounding spaces, so "- timeout" and "timeout" give the same
// cause. An empty line becomes SemCausa.
QString causaDe(const QString& linha)
{
    QString c = linha.trimmed();
    if (c.startsWith(QLatin1Char('-')))
        c = c.mid(1).trimmed();
    return c.isEmpty() ? SemCausa : c;
}

// The last field, the completion time, stays empty here; comandoConcluido fills it in.
EstadoPainel::Comando comando(const RegistroComando& r)
{
    // A totalizer read names the nozzle as the concentrator does.
    return {r.COMANDO, r.NRBICO.isEmpty() ? r.BICO : r.NRBICO, r.PRECO, r.ENCERRANTE, r.RETORNO, r.postado, {}};
}

}  // namespace

ColetorPainel::ColetorPainel(QuadroPainel& quadro) : quadro_(quadro) {}

ColetorPainel::~ColetorPainel() = default;

void ColetorPainel::servicoIniciado(ServicoPosto& form)
{
    e_.rodando = true;
    e_.desde = QDateTime::currentDateTime();
    e_.concentrador = form.nomeConcentrador();
    // The first configured medium wins: IP, then a nonzero serial port, then USB. If none is set,
    // the text is empty.
    e_.meio = !form.vIP.isEmpty()         ? QStringLiteral("IP ") + form.vIP
              : form.vPorta != 0         ? QStringLiteral("COM ") + QString::number(form.vPorta)
              : !form.vPortaUSB.isEmpty() ? QStringLiteral("USB ") + form.vPortaUSB
                                          : QString();
    // Settings and nozzles may have changed while the service was stopped.
    mapaLido_ = false;
    // With ultimoId_ at -1, lerAbastecimentos reloads the latest fuelings and today's totals from
    // scratch. Resetting fechadoAte_ and lacunasLidas_ forces the closings and gaps to be read
    // again.
    ultimoId_ = -1;
    fechadoAte_ = -1;
    lacunasLidas_.reset();
    // lerBanco must run before lerFechamentos, because the latter does nothing until
    // lerAbastecimentos has set ultimoId_.
    lerBanco(form);
    lerFila(form);
    lerLacunas();
    lerFechamentos(form);
    publicar();
}

void ColetorPainel::servicoParado(ServicoPosto& form)
{
    e_.rodando = false;
    e_.desde = QDateTime::currentDateTime();
    lerFila(form);
    publicar();
}

void ColetorPainel::cicloConcluido(ServicoPosto& form, bool executado, qint64 duracaoNs)
{
    if (executado) {
        e_.ultimoCiclo = QDateTime::currentDateTime();
        // Converts nanoseconds to milliseconds, e.g. 2500000 ns gives 2.5 ms. The total in
        // tempoCiclosMs divided by ciclos gives the average cycle time.
        e_.duracaoCicloMs = double(duracaoNs) / 1e6;
        ++e_.ciclos;
        e_.tempoCiclosMs += e_.duracaoCicloMs;
    }
    // Links are checked even when nobody watches, so outages are still counted and timed.
    lerLigacoes(form);
    // Nobody looks at the page: the rest waits until somebody does.
    if (!quadro_.pedidoDesde(PedidoRecenteMs))
        return;
    lerBanco(form);
    lerArquivoPendentes();
    lerFila(form);
    lerLacunas();
    lerFechamentos(form);
    publicar();
}

void ColetorPainel::comandoConcluido(const RegistroComando& r)
{
    EstadoPainel::Comando c = comando(r);
    c.concluido = QDateTime::currentDateTime();
    std::lock_guard lk(travaComandos_);
    // Newest first; once there are more than MaximoComandos, the oldest is dropped.
    concluidos_.prepend(c);
    if (concluidos_.size() > MaximoComandos)
        concluidos_.removeLast();
    // The key joins the command and the first 60 characters of RETORNO with a newline, so results
    // that differ only after 60 characters share one count.
    ++porResultado_[r.COMANDO + QLatin1Char('\n') + r.RETORNO.left(60)];
}

void ColetorPainel::lerLigacoes(ServicoPosto& form)
{
    // The gate and the database as the tick's connection check left them.
    const QString causa = causaDe(form.motivoConexao.atual());
    const bool portao = form.dm.RESTDataBase.ativo();
    bool conectado = false;
    {
        auto lk = form.dm.travar();
        conectado = form.dm.Conexao.conectado();
    }
    mudar(EstadoPainel::Portao, portao, causa);
    // The database counts as up only when connected and, while the gate is active, also when
    // vBancoAtivo is set.
    mudar(EstadoPainel::Banco, conectado && (!portao || form.vBancoAtivo), causa);

    // The link as the adapter's last read found it; before that, as its connect step's
    // caption shows it ("CONECTADO: ...", "Conectado", "ERRO REDE ...").
    const int vendedor = form.concentrador();
    // A negative index means no concentrator is selected. Without an adapter, the link stays
    // unknown.
    const Adaptador* adaptador = vendedor >= 0 ? form.adaptadores[size_t(vendedor)].get() : nullptr;
    const Adaptador::Enlace enlace = adaptador ? adaptador->enlace() : Adaptador::Enlace{};
    // Once the adapter has reported, its own view is used and the caption is ignored.
    if (enlace.conhecido) {
        mudar(EstadoPainel::Enlace, enlace.ativo, enlace.causa);
        return;
    }
    // "..." is treated like an empty caption: the IP caption is used unless it is blank or "...",
    // otherwise the port caption.
    const QString legenda = !form.LabelIP.isEmpty() && form.LabelIP != QLatin1String("...") ? form.LabelIP : form.LabelPorta;
    if (adaptador && !legenda.isEmpty() && legenda != QLatin1String("..."))
        mudar(EstadoPainel::Enlace, legenda.startsWith(QLatin1String("CONECTADO"), Qt::CaseInsensitive), legenda);
}

// Keeps at most one open outage (ate null) per type in falhas. If the link is down and no outage
// is open, a new period starts at the front, the list is capped at MaximoFalhas and quedas counts
// it. If it is still down, only the cause is updated. If it is up, the open period closes now.
void ColetorPainel::mudar(EstadoPainel::Tipo tipo, bool ativo, const QString& causa)
{
    EstadoPainel::Ligacao& l = e_.ligacoes[tipo];
    auto aberto = std::find_if(e_.falhas.begin(), e_.falhas.end(),
                               [tipo](const EstadoPainel::Periodo& p) { return p.tipo == tipo && p.ate.isNull(); });
    const QDateTime agora = QDateTime::currentDateTime();
    if (!ativo && aberto == e_.falhas.end()) {
        e_.falhas.prepend({tipo, agora, {}, causa});
        if (e_.falhas.size() > MaximoFalhas)
            e_.falhas.removeLast();
        ++e_.quedas[tipo];
    } else if (!ativo) {
        aberto->causa = causa;   // the latest cause of the same outage
    } else if (aberto != e_.falhas.end()) {
        aberto->ate = agora;
    }
    l = {true, ativo, ativo ? QString() : causa};
}

// Builds the position-to-nozzles map. A position with several nozzles collects them all, and each
// product name is appended only if the text does not already contain it.
void ColetorPainel::lerMapa(ServicoPosto& form)
{
    Consulta q(form.dm.Conexao, QStringLiteral("painelBicos"));
    q.definirSql(QStringLiteral("select b.NRBICO, b.POSICAO_ST_CONCENTRADOR, p.descricao as PRODUTO from BICOS b "
                                "left join produtos p on p.id = b.CODIGO order by b.NRBICO"));
    mapa_.clear();
    for (const QVariantMap& l : q.linhas(1000)) {
        EstadoPainel::Posicao& p = mapa_[l.value("POSICAO_ST_CONCENTRADOR").toInt()];
        p.bicos << l.value("NRBICO").toString();
        if (!p.produto.contains(l.value("PRODUTO").toString()))
            p.produto += (p.produto.isEmpty() ? QString() : QStringLiteral(", ")) + l.value("PRODUTO").toString();
    }
    mapaLido_ = true;
}

void ColetorPainel::lerBanco(ServicoPosto& form)
{
    const bool daMemoria = lerStatusDaMemoria(form);
    // Status came from the adapter, the start read is done and no insert ran since the last read,
    // so the database is not touched.
    if (daMemoria && ultimoId_ >= 0 && form.dm.QryInsertAb.execucoes() == insercoesLidas_)
        return;   // nothing stored since the last read
    // The connection check comes after taking the data module's lock, so it holds for the reads
    // below.
    auto lk = form.dm.travar();
    if (!form.dm.Conexao.conectado())
        return;
    try {
        if (!daMemoria)
            lerStatusDoBanco(form);
        lerAbastecimentos(form);
    } catch (const std::exception&) {
        // The database went away between the check and here: the next tick reads again.
    }
}

// Returns false, leaving the database as the source, until the adapter has status words and the
// map was read. The map is read only in lerStatusDoBanco, so the first read after a start always
// goes to the database. A position missing from the map gets an empty entry.
bool ColetorPainel::lerStatusDaMemoria(ServicoPosto& form)
{
    const int vendedor = form.concentrador();
    const Adaptador* adaptador = vendedor >= 0 ? form.adaptadores[size_t(vendedor)].get() : nullptr;
    const StatusBicos* status = adaptador ? adaptador->statusBicos() : nullptr;
    if (!status || status->palavras().isEmpty() || !mapaLido_)
        return false;
    QList<EstadoPainel::Posicao> posicoes;
    for (auto it = status->palavras().cbegin(); it != status->palavras().cend(); ++it) {
        EstadoPainel::Posicao p = mapa_.value(it.key());
        p.posicao = it.key();
        p.status = it.value();
        posicoes << p;
    }
    e_.posicoes = posicoes;
    return true;
}

void ColetorPainel::lerStatusDoBanco(ServicoPosto& form)
{
    if (!mapaLido_)
        lerMapa(form);
    Consulta q(form.dm.Conexao, QStringLiteral("painelStatus"));
    q.definirSql(QStringLiteral("select POSICAO_ST_CONCENTRADOR, status from BICOSAP order by POSICAO_ST_CONCENTRADOR"));
    QList<EstadoPainel::Posicao> posicoes;
    for (const QVariantMap& l : q.linhas(1000)) {
        const int n = l.value("POSICAO_ST_CONCENTRADOR").toInt();
        EstadoPainel::Posicao p = mapa_.value(n);
        p.posicao = n;
        p.status = l.value("STATUS").toString();
        posicoes << p;
    }
    e_.posicoes = posicoes;
}

void ColetorPainel::lerAbastecimentos(ServicoPosto& form)
{
    // The insert count is taken before querying, so an insert made during the query is not marked
    // as read and causes another read.
    const quint64 insercoes = form.dm.QryInsertAb.execucoes();
    Consulta q(form.dm.Conexao, QStringLiteral("painelAbastecimentos"));
    const QString campos = QStringLiteral(" ID, NRBICO, TOTAL_LITROS, TOTAL_PAGAR, PRECO_UNITARIO, DATA, HORA, REGISTRO "
                                          "from BICOSABAST ");
    const auto abastecimento = [](const QVariantMap& l) {
        return EstadoPainel::Abastecimento{l.value("ID").toLongLong(), l.value("NRBICO").toString(),
                                           l.value("TOTAL_LITROS").toDouble(), l.value("TOTAL_PAGAR").toDouble(),
                                           l.value("PRECO_UNITARIO").toDouble(),
                                           QDateTime(l.value("DATA").toDateTime().date(), l.value("HORA").toDateTime().time()),
                                           l.value("REGISTRO").toLongLong()};
    };
    // First read after a start: rows come newest first, and ultimoId_ becomes the highest ID, or 0
    // on an empty table.
    if (ultimoId_ < 0) {
        // The start: the last ones stored and today's totals, from the table.
        q.definirSql(QStringLiteral("select top %1").arg(MaximoAbastecimentos) + campos + QStringLiteral("order by ID desc"));
        e_.abastecimentos.clear();
        ultimoId_ = 0;
        for (const QVariantMap& l : q.linhas(MaximoAbastecimentos)) {
            e_.abastecimentos << abastecimento(l);
            ultimoId_ = std::max(ultimoId_, e_.abastecimentos.last().id);
        }
        e_.dia = QDate::currentDate();
        e_.hoje.clear();
        q.definirSql(QStringLiteral("select") + campos + QStringLiteral("where DATA = :DIA"));
        q.dataHora(QStringLiteral("DIA"), QDateTime(e_.dia, QTime(0, 0)));
        // Today's totals are built from every row dated today, not only the rows shown.
        for (const QVariantMap& l : q.linhas(1000000))
            somarHoje(abastecimento(l));
        insercoesLidas_ = insercoes;
        return;
    }
    // What was stored since, oldest first, a bounded batch at a time.
    q.definirSql(QStringLiteral("select top %1").arg(MaximoAbastecimentos) + campos
                 + QStringLiteral("where ID > :ULTIMO order by ID"));
    q.inteiro(QStringLiteral("ULTIMO"), ultimoId_);
    const QList<QVariantMap> novos = q.linhas(MaximoAbastecimentos);
    for (const QVariantMap& l : novos) {
        const EstadoPainel::Abastecimento a = abastecimento(l);
        // Rows arrive in ascending ID, so prepending keeps the list newest first. For example,
        // after ID 100, rows 101 and 102 give the order 102, 101, 100.
        ultimoId_ = std::max(ultimoId_, a.id);
        ++e_.gravados;
        e_.abastecimentos.prepend(a);
        if (e_.abastecimentos.size() > MaximoAbastecimentos)
            e_.abastecimentos.removeLast();
        somarHoje(a);
    }
    // A full batch may have left more behind: read again next time.
    if (novos.size() < MaximoAbastecimentos)
        insercoesLidas_ = insercoes;
}

// When the date has turned, the per-nozzle totals are cleared before adding. Fuelings dated
// another day are not counted. The hour is clamped to a valid porHora index, 0 to 23.
void ColetorPainel::somarHoje(const EstadoPainel::Abastecimento& a)
{
    const QDate hoje = QDate::currentDate();
    if (e_.dia != hoje) {
        e_.dia = hoje;
        e_.hoje.clear();
    }
    if (a.quando.date() != hoje)
        return;
    EstadoPainel::BicoHoje& b = e_.hoje[a.bico];
    ++b.abastecimentos;
    b.litros += a.litros;
    b.valor += a.valor;
    ++b.porHora[size_t(std::clamp(a.quando.time().hour(), 0, 23))];
}

void ColetorPainel::lerArquivoPendentes()
{
    // The capture makes the file; the page does not.
    const QString arquivo = AbastecimentosPendentes::arquivoPadrao();
    if (!QFileInfo::exists(arquivo))
        return;
    // Read again only when the capture changed the file (its log included).
    QString marca;
    // The marker joins the size and modification time of the file and its "-wal" log, so a change
    // to either one triggers a reread.
    for (const QString& parte : {arquivo, arquivo + QStringLiteral("-wal")}) {
        const QFileInfo f(parte);
        marca += QString::number(f.size()) + QLatin1Char(' ')
                 + QString::number(f.lastModified().toMSecsSinceEpoch()) + QLatin1Char(' ');
    }
    if (marca == marcaPendentes_)
        return;
    if (!pendentes_)
        pendentes_ = std::make_unique<AbastecimentosPendentes>(arquivo, AbastecimentosPendentes::Acesso::Leitura);
    try {
        QList<EstadoPainel::Guardado> espera;
        for (const AbastecimentosPendentes::Pendente& p : pendentes_->pendentes())
            espera << EstadoPainel::Guardado{p.id, p.textoBruto, {}, {}};
        QList<EstadoPainel::Guardado> quarentena;
        for (const AbastecimentosPendentes::Quarentenado& q : pendentes_->quarentena())
            quarentena << EstadoPainel::Guardado{q.id, q.textoBruto, q.motivo, q.quando};
        // Both lists and the marker are replaced only after both reads succeed. On an exception
        // the old view and marker stay, so the next tick tries again.
        e_.pendentes = espera;
        e_.quarentena = quarentena;
        marcaPendentes_ = marca;
    } catch (const std::exception&) {
        // Read again at the next tick.
    }
}

void ColetorPainel::lerFila(ServicoPosto& form)
{
    const std::optional<RegistroComando> r = form.cdsEncerrante.registro();
    e_.aguardando.clear();
    // Only a record not yet processed is shown as waiting.
    if (r && r->PROCESSADO.isEmpty())
        e_.aguardando << comando(*r);
    e_.comandosRetirados = form.cdsEncerrante.retirados();
    // Copies the lists under the same lock comandoConcluido takes when writing them.
    std::lock_guard lk(travaComandos_);
    e_.concluidos = concluidos_;
    e_.comandosPorResultado = porResultado_;
}

void ColetorPainel::lerLacunas()
{
    // Again only when the capture or a totalizer read changed them; the capture makes the file.
    const quint64 alteracoes = ContinuidadeEncerrante::alteracoes();
    // lacunasLidas_ is reset at start, so the first call reads whenever the file exists.
    if (lacunasLidas_ == alteracoes || !QFileInfo::exists(ContinuidadeEncerrante::arquivoPadrao()))
        return;
    try {
        e_.lacunas = ContinuidadeEncerrante::doPosto().lacunas(MaximoLacunas);
        lacunasLidas_ = alteracoes;
    } catch (const std::exception&) {
        // Read again at the next tick.
    }
}

void ColetorPainel::lerFechamentos(ServicoPosto& form)
{
    // Again only when a fueling was stored or the day turned.
    const QDate hoje = QDate::currentDate();
    // Skips until lerAbastecimentos has set ultimoId_, and also when neither the last fueling ID
    // nor the date has moved since the last computation.
    if (ultimoId_ < 0 || (ultimoId_ == fechadoAte_ && hoje == fechadoEm_))
        return;
    try {
        // The continuity file is read before the database lock is taken.
        const QSet<qint64> desconhecidos = QFileInfo::exists(ContinuidadeEncerrante::arquivoPadrao())
                                               ? ContinuidadeEncerrante::doPosto().desconhecidos(hoje.addDays(-1))
                                               : QSet<qint64>{};
        QList<EstadoPainel::Fechamento> f;
        auto lk = form.dm.travar();
        if (!form.dm.Conexao.conectado())
            return;
        for (const QDate& dia : {hoje, hoje.addDays(-1)})
            f << EstadoPainel::Fechamento{dia, FechamentoDia::calcular(form.dm.Conexao, dia, desconhecidos)};
        e_.fechamentos = f;
        // The markers move only after both days were computed. A lost connection returns earlier
        // and leaves them for the next tick.
        fechadoAte_ = ultimoId_;
        fechadoEm_ = hoje;
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

void ColetorPainel::publicar()
{
    quadro_.publicar(e_);
}
