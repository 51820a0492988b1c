/*
 * Checks that each fueling stored in BICOSABAST continues the totalizer of its nozzle's previous
 * row, and that a totalizer read by command E continues the last stored row. Gaps and unknown
 * totalizers are kept in a separate SQLite file. verificarAbastecimento and verificarLeitura read
 * BICOSABAST under the data module's lock, release it, compare through lacuna, and hand any gap to
 * registrar. registrar inserts the gap into LACUNAS, and registrarPendentes then writes every gap
 * not yet logged to LogAutomacao.txt and marks it. Each use of the file goes through conexao(),
 * and every write bumps a process-wide counter that readers poll.
 */
#include "station/ContinuidadeEncerrante.h"

#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/ConexaoBanco.h"
#include "station/Consulta.h"
#include "station/uDM.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// These run on every connect and each one is idempotent, so an existing file keeps its rows.
// NO_LOG marks a gap already written to the log, and ID_POSTERIOR stays NULL for a read.
const char* const Esquema[] = {
    "create table if not exists LACUNAS (ID integer primary key autoincrement, ORIGEM integer not null, "
    "CANAL text not null, NRBICO text not null, ID_ANTERIOR integer not null, QUANDO_ANTERIOR text not null, "
    "ENCERRANTE_ANTERIOR real not null, ID_POSTERIOR integer, QUANDO_POSTERIOR text not null, "
    "ENCERRANTE_POSTERIOR real not null, LITROS real not null, REGISTRADA text not null, "
    "NO_LOG integer not null default 0)",
    // A fueling's gap is kept once, whoever asks twice.
    "create unique index if not exists LACUNAS_POSTERIOR on LACUNAS (CANAL, ID_POSTERIOR)",
    "create table if not exists DESCONHECIDOS (ID_ABASTECIMENTO integer primary key, CANAL text not null, "
    "NRBICO text not null, QUANDO text not null)",
};

// A stored row's totalizer figures.
struct Linha {
    qint64 id = 0;
    QString bico;
    QDateTime quando;
    double anterior = 0;     // ENCERRANTE_ANTERIOR
    double encerrante = 0;   // ENCERRANTE
    double relatado = 0;     // ENCERRANTEL: as the concentrator reported it; 0 = unknown
};

// The callers put the select in front of this column list and their where clause after it, and
// linha() reads these columns by name.
const QString Campos = QStringLiteral(" ID, NRBICO, DATA, HORA, ENCERRANTE, ENCERRANTE_ANTERIOR, ENCERRANTEL "
                                      "from BICOSABAST with (NOLOCK) ");

// DATA supplies only the date and HORA only the time of day, so the moment is built from both.
Linha linha(const QVariantMap& l)
{
    return Linha{l.value("ID").toLongLong(), l.value("NRBICO").toString(),
                   QDateTime(l.value("DATA").toDateTime().date(), l.value("HORA").toDateTime().time()),
                   l.value("ENCERRANTE_ANTERIOR").toDouble(), l.value("ENCERRANTE").toDouble(),
                   l.value("ENCERRANTEL").toDouble()};
}

QList<Linha> lerLinhas(Consulta& q, int maximo)
{
    QList<Linha> r;
    for (const QVariantMap& l : q.linhas(maximo))
        r << linha(l);
    return r;
}

// A difference at the totalizers' resolution; beyond it only when it is a gap.
double naResolucao(double litros)
{
    // Rounds to the nearest 0.01 L, so 12.496 becomes 1249.6, then 1250, then 12.50.
    return std::round(litros / ContinuidadeEncerrante::Resolucao) * ContinuidadeEncerrante::Resolucao;
}

bool lacuna(double litros)
{
    // A gap needs at least two last-digit steps after rounding: 0.01 is tolerated, while 0.016
    // rounds to 0.02, which exceeds 0.015. Comparing with 1.5 steps rather than 2 keeps a rounded
    // 0.02 from failing on floating error.
    return std::abs(naResolucao(litros)) > ContinuidadeEncerrante::Resolucao * 1.5;
}

QString texto(const QDateTime& d)
{
    return d.toString(Qt::ISODate);
}

QString litros(double v)
{
    return Regional::formatarNumero(QStringLiteral("###,###,##0.00"), v);
}

QString abastecimento(qint64 id, const QDateTime& quando)
{
    return QStringLiteral("ID %1 de %2").arg(id).arg(Regional::dataHora(quando));
}

// This counter is process-wide and atomic because each thread has its own instance from doPosto,
// but all of them report here.
std::atomic<quint64> alteracoesNoProcesso = 0;

void alterado()
{
    ++alteracoesNoProcesso;
}

}  // namespace

ContinuidadeEncerrante::ContinuidadeEncerrante(QString arquivo) : arquivo_(std::move(arquivo)) {}

ContinuidadeEncerrante::~ContinuidadeEncerrante() = default;

QString ContinuidadeEncerrante::arquivoPadrao()
{
    return PastaPosto::arquivo(QStringLiteral("Encerrantes.db"));
}

ContinuidadeEncerrante& ContinuidadeEncerrante::doPosto()
{
    // There is one instance per thread, so a connection is never shared between threads. The
    // instance is replaced when the station folder now yields another path, and the old connection
    // is dropped with it.
    thread_local std::unique_ptr<ContinuidadeEncerrante> posto;
    const QString arquivo = arquivoPadrao();
    if (!posto || posto->arquivo_ != arquivo)
        posto = std::make_unique<ContinuidadeEncerrante>(arquivo);
    return *posto;
}

quint64 ContinuidadeEncerrante::alteracoes()
{
    return alteracoesNoProcesso;
}

ConexaoBanco& ContinuidadeEncerrante::conexao()
{
    // The open connection is reused only while it is connected and the watcher still sees the same
    // file at the path.
    if (conexao_ && conexao_->conectado() && vigia_.estado() == VigiaArquivo::Estado::Igual)
        return *conexao_;
    // Whatever was open named another file by now: the one at the path is used.
    vigia_.soltar();
    conexao_.reset();
    // An empty file is an empty database: made here, the tables follow.
    QFile f(arquivo_);
    // Opening for read-write creates a missing file, so a deleted file comes back empty instead of
    // failing the connect. The handle serves only this check and is closed at once.
    if (!f.open(QIODevice::ReadWrite))
        throw Erro(QStringLiteral("Arquivo de encerrantes %1 não pôde ser aberto: %2")
                       .arg(QDir::toNativeSeparators(arquivo_), f.errorString()));
    f.close();
    conexao_ = std::make_unique<ConexaoBanco>();
    conexao_->servidor = QStringLiteral("sqlite:") + QDir(arquivo_).absolutePath();
    conexao_->conectar();
    // The schema is applied on every connect, so a new or emptied file gets its tables.
    for (const char* sql : Esquema)
        Consulta(*conexao_, QStringLiteral("esquema"), QString::fromLatin1(sql)).executar();
    // Watches the file now open, so a later call can tell that it was deleted or replaced.
    vigia_.vigiar(arquivo_, {});
    alterado();   // it may be another file than the one read before
    return *conexao_;
}

void ContinuidadeEncerrante::aposGravar(Tdm& dm, const AbastecimentoLido& a) noexcept
{
    try {
        // The check runs on this thread's instance. A std::exception becomes one log line naming
        // the channel, and anything else is swallowed so the caller's storing goes on.
        doPosto().verificarAbastecimento(dm, a.bico, a.encerranteDesconhecido);
    } catch (const std::exception& e) {
        LogAutomacao::adicionar(QStringLiteral("-Continuidade do encerrante não verificada no canal %1: %2")
                                    .arg(a.bico, mensagemDe(e)));
    } catch (...) {
    }
}

void ContinuidadeEncerrante::verificarAbastecimento(Tdm& dm, const QString& canal, bool encerranteDesconhecido)
{
    QList<Linha> l;
    {
        // The lock covers only the BICOSABAST read and is released before Encerrantes.db is
        // touched.
        auto lk = dm.travar();
        Consulta q(dm.Conexao, QStringLiteral("continuidade"));
        q.definirSql(QStringLiteral("select top 2") + Campos + QStringLiteral("where CANAL = :CANAL order by ID desc"));
        q.texto(QStringLiteral("CANAL"), canal);
        l = lerLinhas(q, 2);
    }
    // Pending log lines are flushed on every check, even when the channel has no row.
    registrarPendentes();
    if (l.isEmpty())
        return;
    const Linha& atual = l.first();
    // A row with an unknown totalizer is noted and never compared. insert or ignore keeps one
    // entry per fueling ID when the check repeats.
    if (encerranteDesconhecido || atual.relatado == 0) {
        Consulta q(conexao(), QStringLiteral("desconhecido"),
                   QStringLiteral("insert or ignore into DESCONHECIDOS (ID_ABASTECIMENTO, CANAL, NRBICO, QUANDO) "
                                  "values (:ID, :CANAL, :NRBICO, :QUANDO)"));
        q.inteiro(QStringLiteral("ID"), atual.id);
        q.texto(QStringLiteral("CANAL"), canal);
        q.texto(QStringLiteral("NRBICO"), atual.bico);
        q.texto(QStringLiteral("QUANDO"), texto(atual.quando));
        q.executar();
        alterado();
        return;
    }
    // The nozzle's first stored row has nothing to follow.
    if (l.size() < 2)
        return;
    const Linha& anterior = l.at(1);
    // A previous row with an unknown totalizer cannot anchor a comparison either.
    if (anterior.relatado == 0 || desconhecido(anterior.id))
        return;
    // The current row's totalizer before minus the previous row's totalizer after. If the previous
    // row ended at 1000.00 and the current one starts at 1012.50, then 12.50 litres left without a
    // row; a negative value means the totalizer went back.
    const double diferenca = atual.anterior - anterior.encerrante;
    if (!lacuna(diferenca))
        return;
    // The id is 0 here because SQLite assigns it on insert.
    registrar({0, Lacuna::Abastecimento, canal, atual.bico, anterior.id, anterior.quando, anterior.encerrante,
               atual.id, atual.quando, atual.anterior, naResolucao(diferenca), QDateTime::currentDateTime()});
}

std::optional<ContinuidadeEncerrante::Lacuna> ContinuidadeEncerrante::verificarLeitura(Tdm& dm, const QString& bico,
                                                                                     double encerrante)
{
    // The command names the nozzle as its client wrote it: "7", "07" or the stored code.
    const QString semZeros = QString::number(bico.trimmed().toLongLong());
    std::optional<Linha> ultima;
    QString canal;
    {
        auto lk = dm.travar();
        Consulta q(dm.Conexao, QStringLiteral("continuidadeLeitura"));
        q.definirSql(QStringLiteral("select top 1 CANAL,") + Campos
                     + QStringLiteral("where CANAL in (:BICO, :SEM_ZEROS, :DOIS_DIGITOS) order by ID desc"));
        // The nozzle is matched as written, without leading zeros, and padded to two digits. So "
        // 07" is tried as "07", "7" and "07", and "7" is tried as "7", "7" and "07".
        q.texto(QStringLiteral("BICO"), bico.trimmed());
        q.texto(QStringLiteral("SEM_ZEROS"), semZeros);
        q.texto(QStringLiteral("DOIS_DIGITOS"), semZeros.rightJustified(2, QLatin1Char('0')));
        for (const QVariantMap& l : q.linhas(1)) {
            canal = l.value("CANAL").toString();
            ultima = linha(l);
        }
    }
    registrarPendentes();
    // No gap is reported without a stored row, for a read that is not positive (NaN included), or
    // when the last row's reported totalizer is 0 or listed in DESCONHECIDOS.
    if (!ultima || !(encerrante > 0) || ultima->relatado == 0 || desconhecido(ultima->id))
        return std::nullopt;
    // The concentrator reads its own totalizer, without the millions the station adds.
    const double diferenca = encerrante - ultima->relatado;
    // The read is compared with ENCERRANTEL, not ENCERRANTE. If the last row reported 5000.00 and
    // the read gives 5003.20, the gap is 3.20 litres.
    if (!lacuna(diferenca))
        return std::nullopt;
    // A read has no posterior row (0) and takes the present moment as its time.
    Lacuna g{0, Lacuna::Leitura, canal, ultima->bico, ultima->id, ultima->quando, ultima->relatado,
             0, QDateTime::currentDateTime(), encerrante, naResolucao(diferenca), QDateTime::currentDateTime()};
    registrar(g);
    return g;
}

void ContinuidadeEncerrante::registrar(Lacuna l)
{
    Consulta q(conexao(), QStringLiteral("lacuna"));
    q.definirSql(QStringLiteral(
        "insert or ignore into LACUNAS (ORIGEM, CANAL, NRBICO, ID_ANTERIOR, QUANDO_ANTERIOR, ENCERRANTE_ANTERIOR, "
        "ID_POSTERIOR, QUANDO_POSTERIOR, ENCERRANTE_POSTERIOR, LITROS, REGISTRADA) values (:ORIGEM, :CANAL, "
        ":NRBICO, :ID_ANTERIOR, :QUANDO_ANTERIOR, :ENCERRANTE_ANTERIOR, :ID_POSTERIOR, :QUANDO_POSTERIOR, "
        ":ENCERRANTE_POSTERIOR, :LITROS, :REGISTRADA)"));
    q.inteiro(QStringLiteral("ORIGEM"), l.origem);
    q.texto(QStringLiteral("CANAL"), l.canal);
    q.texto(QStringLiteral("NRBICO"), l.bico);
    q.inteiro(QStringLiteral("ID_ANTERIOR"), l.idAnterior);
    q.texto(QStringLiteral("QUANDO_ANTERIOR"), texto(l.quandoAnterior));
    q.real(QStringLiteral("ENCERRANTE_ANTERIOR"), l.encerranteAnterior);
    // In SQLite's unique index NULLs never equal one another, so every read's gap is kept. A
    // fueling's gap checked again meets insert or ignore and is dropped.
    if (l.origem == Lacuna::Abastecimento)
        q.inteiro(QStringLiteral("ID_POSTERIOR"), l.idPosterior);
    else
        q.nulo(QStringLiteral("ID_POSTERIOR"));   // reads are never the same gap
    q.texto(QStringLiteral("QUANDO_POSTERIOR"), texto(l.quandoPosterior));
    q.real(QStringLiteral("ENCERRANTE_POSTERIOR"), l.encerrantePosterior);
    q.real(QStringLiteral("LITROS"), l.litros);
    q.texto(QStringLiteral("REGISTRADA"), texto(l.registrada));
    q.executar();
    alterado();
    // The new gap reaches the log here, together with any older gaps still pending.
    registrarPendentes();
}

// Kept first, then written to the log and marked: a gap kept but not yet written (the
// program ended between the two, the file did not take the line) is written at the
// next check.
void ContinuidadeEncerrante::registrarPendentes()
{
    // Takes at most the 1000 newest unlogged gaps per call; older ones wait for later calls.
    QList<Lacuna> pendentes = lacunas(1000, QStringLiteral("where NO_LOG = 0"));
    // Reversed so that the log receives the gaps oldest first.
    std::reverse(pendentes.begin(), pendentes.end());
    for (const Lacuna& l : pendentes) {
        // Each gap is marked right after its line is written. At the first failed write the loop
        // stops, so that gap and the ones after it stay unmarked and are retried in order at the
        // next call.
        if (!LogAutomacao::adicionar(linhaLog(l)))
            return;
        Consulta q(conexao(), QStringLiteral("noLog"), QStringLiteral("update LACUNAS set NO_LOG = 1 where ID = :ID"));
        q.inteiro(QStringLiteral("ID"), l.id);
        q.executar();
    }
}

QList<ContinuidadeEncerrante::Lacuna> ContinuidadeEncerrante::lacunas(int maximo)
{
    return lacunas(maximo, {});
}

QList<ContinuidadeEncerrante::Lacuna> ContinuidadeEncerrante::lacunas(int maximo, const QString& condicao)
{
    Consulta q(conexao(), QStringLiteral("lacunas"));
    // condicao is pasted into the text as given. coalesce turns a read's NULL ID_POSTERIOR into 0,
    // which is the Lacuna value for a read.
    q.definirSql(QStringLiteral("select ID, ORIGEM, CANAL, NRBICO, ID_ANTERIOR, QUANDO_ANTERIOR, ENCERRANTE_ANTERIOR, "
                                "coalesce(ID_POSTERIOR, 0) as ID_POSTERIOR, QUANDO_POSTERIOR, ENCERRANTE_POSTERIOR, "
                                "LITROS, REGISTRADA from LACUNAS ")
                 + condicao + QStringLiteral(" order by ID desc"));
    QList<Lacuna> r;
    // Any ORIGEM other than Leitura's value reads as Abastecimento. The times are parsed back from
    // the ISO text that registrar wrote.
    for (const QVariantMap& l : q.linhas(maximo))
        r << Lacuna{l.value("ID").toLongLong(),
                    l.value("ORIGEM").toInt() == Lacuna::Leitura ? Lacuna::Leitura : Lacuna::Abastecimento,
                    l.value("CANAL").toString(),
                    l.value("NRBICO").toString(),
                    l.value("ID_ANTERIOR").toLongLong(),
                    QDateTime::fromString(l.value("QUANDO_ANTERIOR").toString(), Qt::ISODate),
                    l.value("ENCERRANTE_ANTERIOR").toDouble(),
                    l.value("ID_POSTERIOR").toLongLong(),
                    QDateTime::fromString(l.value("QUANDO_POSTERIOR").toString(), Qt::ISODate),
                    l.value("ENCERRANTE_POSTERIOR").toDouble(),
                    l.value("LITROS").toDouble(),
                    QDateTime::fromString(l.value("REGISTRADA").toString(), Qt::ISODate)};
    return r;
}

QSet<qint64> ContinuidadeEncerrante::desconhecidos(const QDate& desde)
{
    Consulta q(conexao(), QStringLiteral("desconhecidos"));
    if (desde.isNull()) {
        q.definirSql(QStringLiteral("select ID_ABASTECIMENTO from DESCONHECIDOS"));
    } else {
        // QUANDO is ISO text, which sorts as the time it holds.
        q.definirSql(QStringLiteral("select ID_ABASTECIMENTO from DESCONHECIDOS where QUANDO >= :DESDE"));
        q.texto(QStringLiteral("DESDE"), desde.toString(Qt::ISODate));
    }
    QSet<qint64> r;
    // A limit of INT_MAX means every row is returned.
    for (const QVariantMap& l : q.linhas(std::numeric_limits<int>::max()))
        r.insert(l.value("ID_ABASTECIMENTO").toLongLong());
    return r;
}

bool ContinuidadeEncerrante::desconhecido(qint64 id)
{
    Consulta q(conexao(), QStringLiteral("ehDesconhecido"),
               QStringLiteral("select 1 as SIM from DESCONHECIDOS where ID_ABASTECIMENTO = :ID"));
    q.inteiro(QStringLiteral("ID"), id);
    // A single row is enough to say that the ID is listed.
    return !q.linhas(1).isEmpty();
}

QString ContinuidadeEncerrante::linhaLog(const Lacuna& l)
{
    // A gap with no NRBICO shows "?" as its nozzle.
    const QString bico = QStringLiteral("bico %1 (canal %2)").arg(l.bico.isEmpty() ? QStringLiteral("?") : l.bico, l.canal);
    // The sign of litros picks the wording and its magnitude is printed. For a read, +3.20 reads
    // as sold and not stored, and -3.20 as below the stored totalizer.
    if (l.origem == Lacuna::Leitura)
        return QStringLiteral("-Encerrante lido pelo comando E no %1: %2; o último abastecimento gravado (%3) terminou em "
                              "%4: %5 litros %6")
            .arg(bico, litros(l.encerrantePosterior), abastecimento(l.idAnterior, l.quandoAnterior),
                 litros(l.encerranteAnterior), litros(std::abs(l.litros)),
                 l.litros > 0 ? QStringLiteral("vendidos e não gravados") : QStringLiteral("abaixo do gravado"));
    return QStringLiteral("-Lacuna no encerrante do %1: %2 litros %3 entre o abastecimento %4 (encerrante final %5) e "
                          "o %6 (encerrante inicial %7)")
        .arg(bico, litros(std::abs(l.litros)),
             l.litros > 0 ? QStringLiteral("sem abastecimento gravado") : QStringLiteral("a menos no encerrante"),
             abastecimento(l.idAnterior, l.quandoAnterior), litros(l.encerranteAnterior),
             abastecimento(l.idPosterior, l.quandoPosterior), litros(l.encerrantePosterior));
}
