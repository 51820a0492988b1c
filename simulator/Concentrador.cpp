/*
 * Simulates a fuel concentrator, built either from a JSON scenario file (deCenario) or as a demo
 * station (demonstracao) that invents fuelings on the host clock. Fuelings wait in a queue:
 * proximo peeks at the front, retirar removes it and carries the nozzle's totalizer forward. In
 * persistent scenarios, retirar writes how many fuelings have been taken so that a reload skips
 * them. A scenario also scripts price-change results, totalizer answers, status codes and
 * per-function failures, each consumed in order. registrar appends one line per call to a journal.
 * In demo mode, proximo and estado first call gerarDemonstracao to catch the queue up to the host
 * time.
 */
#include "simulator/Concentrador.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace simulador {

namespace {

// The message reaches std::runtime_error as UTF-8 through toStdString.
std::runtime_error erro(const QString& mensagem) { return std::runtime_error(mensagem.toStdString()); }

double arredondar(double v, int casas)
{
    // Rounds half away from zero at the given decimal place: 12.3456 with 3 places gives
    // round(12345.6) = 12346, then 12.346.
    const double f = std::pow(10.0, casas);
    return std::round(v * f) / f;
}

// A journal value: numbers in their shortest form with a decimal point; texts as they
// are unless they hold a blank, '=' or '"' (then JSON-quoted), so a line splits on blanks.
QString valorDiario(const QVariant& v)
{
    // Up to 15 significant digits with trailing zeros dropped, so 36.5 prints as "36.5".
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    const QString t = v.toString();
    if (!t.isEmpty() && !t.contains(QLatin1Char(' ')) && !t.contains(QLatin1Char('='))
        && !t.contains(QLatin1Char('"')))
        return t;
    // An empty text also lands here. A one-element JSON array such as ["a b"] is serialized and
    // its brackets cut off, leaving the escaped, quoted "a b"; an empty text becomes "".
    return QString::fromUtf8(QJsonDocument(QJsonArray{t}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Missing keys give 0 or an empty text; proprio keeps the whole object as read.
Abastecimento abastecimentoDe(const QJsonObject& o)
{
    Abastecimento a;
    a.valor = o.value("valor").toDouble();
    a.litros = o.value("litros").toDouble();
    a.precoUnitario = o.value("precoUnitario").toDouble();
    a.duracao = o.value("duracao").toString();
    a.bico = o.value("bico").toString();
    a.data = o.value("data").toString();
    a.hora = o.value("hora").toString();
    a.textoBruto = o.value("textoBruto").toString();
    a.registro = o.value("registro").toInt();
    a.encerrante = o.value("encerrante").toDouble();
    a.integridade = o.value("integridade").toInt();
    a.checksum = o.value("checksum").toInt();
    a.resultado = o.value("resultado").toInt();
    a.cartao = o.value("cartao").toString();
    a.proprio = o;
    return a;
}

// The demo station's nozzles "01".."06": unit prices and starting totalizers.
constexpr double precosDemo[] = {5.79, 5.99, 6.19, 6.39, 5.49, 6.89};

// Each row of a select on the demo's station database, read by 'linha'.
void consultarBanco(const QString& arquivo, const char* sql, const std::function<void(sqlite3_stmt*)>& linha)
{
    // The unique_ptr closes the handle on every exit from here, thrown errors included.
    sqlite3* db = nullptr;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> fechar(nullptr, &sqlite3_close);
    const int aberto = sqlite3_open_v2(QFile::encodeName(arquivo).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // sqlite3_open_v2 may hand back a handle even when opening fails, so it is owned before the
    // result is checked; a null handle means nothing was allocated, hence the fallback message.
    fechar.reset(db);
    sqlite3_stmt* st = nullptr;
    if (aberto != SQLITE_OK || sqlite3_busy_timeout(db, 5000) != SQLITE_OK
        || sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw erro(QStringLiteral("Banco do posto de demonstração ilegível (%1): %2")
                       .arg(arquivo, QString::fromUtf8(db ? sqlite3_errmsg(db) : "sem memória")));
    // Any step result other than SQLITE_DONE means the rows ended on an error, which is reported
    // after the statement is finalized.
    int r = SQLITE_ROW;
    while ((r = sqlite3_step(st)) == SQLITE_ROW)
        linha(st);
    sqlite3_finalize(st);
    if (r != SQLITE_DONE)
        throw erro(QStringLiteral("Banco do posto de demonstração ilegível (%1): %2")
                       .arg(arquivo, QString::fromUtf8(sqlite3_errmsg(db))));
}

// The sale price the station database gives each nozzle, by concentrator position: its
// price table's price when the nozzle has one, else its product's (as price changes
// write them).
std::map<int, double> precosDoBanco(const QString& arquivo)
{
    // When a position appears on several rows, the last row read wins.
    std::map<int, double> precos;
    consultarBanco(arquivo,
                   "SELECT b.POSICAO_ST_CONCENTRADOR, COALESCE(t.valor, p.valor_venda) FROM BICOS b"
                   " JOIN produtos p ON p.id = b.CODIGO"
                   " LEFT JOIN TABELA_PRECO_PROD t ON t.id_produto = b.CODIGO"
                   " AND t.id_tabela = TRIM(b.TABELA_PRECO)",
                   [&precos](sqlite3_stmt* st) {
                       // A NULL price (no table price and no product price) is skipped, so that
                       // nozzle keeps its demo price.
                       if (sqlite3_column_type(st, 1) != SQLITE_NULL)
                           precos[sqlite3_column_int(st, 0)] = sqlite3_column_double(st, 1);
                   });
    return precos;
}

// A real concentrator keeps counting while the service is away: each nozzle's totalizer
// goes on from the last one stored for it, by its number (CANAL "01" or, for Hiro, "1").
std::map<int, double> encerrantesDoBanco(const QString& arquivo)
{
    // The subquery takes the highest ID per CANAL among rows with a positive total. CAST makes
    // "01" and "1" both nozzle 1, so Hiro's channels map to the same numbers.
    std::map<int, double> encerrantes;
    consultarBanco(arquivo,
                   "SELECT CAST(CANAL AS INTEGER), ENCERRANTEL FROM BICOSABAST WHERE ID IN"
                   " (SELECT max(ID) FROM BICOSABAST WHERE ENCERRANTEL > 0 GROUP BY CANAL)",
                   [&encerrantes](sqlite3_stmt* st) { encerrantes[sqlite3_column_int(st, 0)] = sqlite3_column_double(st, 1); });
    return encerrantes;
}

// And its register numbers go on from the last one stored.
qint32 registroDoBanco(const QString& arquivo)
{
    // An empty table gives 0 through coalesce, so demo registers start at 1.
    qint32 registro = 0;
    consultarBanco(arquivo, "SELECT coalesce(max(REGISTRO), 0) FROM BICOSABAST",
                   [&registro](sqlite3_stmt* st) { registro = sqlite3_column_int(st, 0); });
    return registro;
}

// The empty first entry stands for a fueling without a card; novoAbastecimentoDemo picks one of
// the three at random.
const QStringList cartoesDemo = {"", "0000000000001234", "0000000000005678"};

}  // namespace

std::unique_ptr<Concentrador> Concentrador::deCenario(const QString& arquivo)
{
    QFile f(arquivo);
    // An unreadable file and unparseable text both throw; a JSON document that is not an object
    // throws too, even when the parse itself reported no error.
    if (!f.open(QIODevice::ReadOnly))
        throw erro(QStringLiteral("Cenário do simulador não encontrado: %1").arg(arquivo));
    QJsonParseError falhaJson;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &falhaJson);
    if (!doc.isObject())
        throw erro(QStringLiteral("Cenário do simulador inválido (%1): %2").arg(arquivo, falhaJson.errorString()));
    std::unique_ptr<Concentrador> c(new Concentrador);
    // The journal and price files are named after the scenario file; the taken-count file exists
    // only when the scenario sets "persistente".
    c->diario_ = arquivo + QStringLiteral(".diario");
    c->arquivoPrecos_ = arquivo + QStringLiteral(".precos");
    if (doc.object().value("persistente").toBool())
        c->arquivoRetirados_ = arquivo + QStringLiteral(".retirados");
    c->carregar(doc.object());
    return c;
}

std::unique_ptr<Concentrador> Concentrador::demonstracao(const QString& diario, const QString& banco,
                                                        std::function<QDateTime()> relogio)
{
    // Demo concentrators keep no price file and no taken-count file, so definirPreco and retirar
    // write nothing to disk.
    std::unique_ptr<Concentrador> c(new Concentrador);
    c->demo_ = true;
    c->diario_ = diario;
    c->relogioHost_ = std::move(relogio);
    const std::map<int, double> doBanco = banco.isEmpty() ? std::map<int, double>{} : precosDoBanco(banco);
    const std::map<int, double> encerrantes = banco.isEmpty() ? std::map<int, double>{} : encerrantesDoBanco(banco);
    // Nozzles "01" to "06": level 1 equals the sale price and level 2 is 0.10 lower. Without a
    // stored totalizer, nozzle 2 starts at 100000 + 2 × 15731.25 = 131462.5.
    for (int n = 1; n <= 6; ++n) {
        const auto it = doBanco.find(n);
        const double preco = it != doBanco.end() ? it->second : precosDemo[n - 1];
        const auto e = encerrantes.find(n);
        const double encerrante = e != encerrantes.end() ? e->second : 100000.0 + n * 15731.25;
        c->bicos_[codigoBico(n)] = Bico{preco, preco, preco - 0.10, encerrante};
    }
    c->registroDemo_ = banco.isEmpty() ? 0 : registroDoBanco(banco);
    // The first fueling is due 5 s after the host clock and goes to nozzle "01".
    c->proximaGeracao_ = c->relogioHost_().addSecs(5);
    c->proximoBicoDemo_ = codigoBico(1);
    return c;
}

void Concentrador::carregar(const QJsonObject& cenario)
{
    cenario_ = cenario;
    // Each nozzle's totalizer is raised to the reading before its queued fuelings (end reading
    // minus litres): a fueling ending at 1050 with 50 litres gives 1000.
    for (const QJsonValue v : cenario.value("abastecimentos").toArray()) {
        const Abastecimento a = abastecimentoDe(v.toObject());
        Bico& b = bicos_[a.bico];
        b.encerrante = std::max(b.encerrante, a.encerrante - a.litros);
        abastecimentos_.push_back(a);
    }
    const QJsonObject bicos = cenario.value("bicos").toObject();
    // An entry under "bicos" replaces that nozzle completely, including the totalizer derived from
    // the fuelings above.
    for (auto it = bicos.begin(); it != bicos.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        bicos_[it.key()] = Bico{o.value("preco").toDouble(), o.value("precoNivel1").toDouble(),
                                o.value("precoNivel2").toDouble(), o.value("encerrante").toDouble()};
    }
    for (const QJsonValue v : cenario.value("resultadosPreco").toArray())
        resultadosPreco_.push_back(v.toInt());
    for (const QJsonValue v : cenario.value("respostasEncerrante").toArray())
        respostasEncerrante_.push_back(v.toString());
    for (const QJsonValue v : cenario.value("status").toArray())
        status_.append(v.toInt());
    const QJsonObject falhas = cenario.value("falhas").toObject();
    // Every failure mode must be "retorno" or "excecao"; any other value rejects the whole
    // scenario.
    for (auto it = falhas.begin(); it != falhas.end(); ++it) {
        const QString modo = it.value().toString();
        if (modo != QLatin1String("retorno") && modo != QLatin1String("excecao"))
            throw erro(QStringLiteral("Cenário do simulador: falha \"%1\" de %2 deve ser retorno ou excecao")
                           .arg(modo, it.key()));
        falhas_[it.key()] = modo == QLatin1String("retorno") ? Falha::Retorno : Falha::Excecao;
    }
    if (!cenario.value("diario").toBool(true))
        diario_.clear();   // benchmarks: no journal to write
    // Missing keys default to 1, 1 and a closed link.
    conexao_ = cenario.value("conexao").toInt(1);
    relogio_ = cenario.value("relogio").toInt(1);
    linkAberto_ = cenario.value("linkAberto").toBool(false);
    QFile retirados(arquivoRetirados_);
    // The stored count drops that many fuelings from the front, as retirar would have done, and
    // raises each nozzle's totalizer to their end readings; text that is no number reads as 0 and
    // drops none.
    if (!arquivoRetirados_.isEmpty() && retirados.open(QIODevice::ReadOnly)) {
        for (int n = retirados.readAll().trimmed().toInt(); n > 0 && !abastecimentos_.empty(); --n) {
            Bico& b = bicos_[abastecimentos_.front().bico];
            b.encerrante = std::max(b.encerrante, abastecimentos_.front().encerrante);
            abastecimentos_.pop_front();
        }
    }
}

std::optional<Abastecimento> Concentrador::proximo()
{
    // A copy of the front fueling is returned; the queue is left as it is.
    gerarDemonstracao();
    if (abastecimentos_.empty())
        return std::nullopt;
    return abastecimentos_.front();
}

std::optional<Abastecimento> Concentrador::retirar()
{
    std::optional<Abastecimento> a = proximo();
    if (a) {
        // The totalizer only moves forward, so a fueling stored out of order cannot lower it.
        abastecimentos_.pop_front();
        Bico& b = bicos_[a->bico];
        b.encerrante = std::max(b.encerrante, a->encerrante);
        if (!arquivoRetirados_.isEmpty()) {
            // Written before the call returns, as the concentrator's own memory changes
            // before it answers; a killed program cannot undo it.
            QFile f(arquivoRetirados_);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw erro(QStringLiteral("Estado do simulador não pôde ser gravado: %1").arg(arquivoRetirados_));
            // The count is the scenario's total fuelings minus those still queued; carregar reads
            // it back on the next load.
            const int total = cenario_.value("abastecimentos").toArray().size() - int(abastecimentos_.size());
            f.write(QByteArray::number(total));
        }
    }
    return a;
}

const Bico* Concentrador::bico(const QString& codigo) const
{
    const auto it = bicos_.find(codigo);
    // Unknown codes give null.
    return it == bicos_.end() ? nullptr : &it->second;
}

void Concentrador::definirPreco(const QString& codigo, int nivel, double preco)
{
    const auto it = bicos_.find(codigo);
    // A price for an unknown nozzle is ignored and nothing is written.
    if (it == bicos_.end())
        return;
    Bico& b = it->second;
    (nivel == 1 ? b.precoNivel1 : nivel == 2 ? b.precoNivel2 : b.preco) = preco;
    if (arquivoPrecos_.isEmpty())
        return;
    // The whole file is rewritten with the three prices of every nozzle; totalizers are not stored
    // in it.
    QJsonObject todos;
    for (const auto& [cod, bico] : bicos_)
        todos[cod] = QJsonObject{{"preco", bico.preco}, {"precoNivel1", bico.precoNivel1},
                                 {"precoNivel2", bico.precoNivel2}};
    QFile f(arquivoPrecos_);
    if (!f.open(QIODevice::WriteOnly))
        throw erro(QStringLiteral("Preços do simulador não puderam ser gravados: %1").arg(arquivoPrecos_));
    f.write(QJsonDocument(todos).toJson(QJsonDocument::Compact));
}

int Concentrador::resultadoPreco()
{
    // Once the scripted results run out, every price change answers 1.
    if (resultadosPreco_.empty())
        return 1;
    const int r = resultadosPreco_.front();
    resultadosPreco_.pop_front();
    return r;
}

std::optional<QString> Concentrador::respostaEncerrante()
{
    // Once the scripted answers run out, the result is empty.
    if (respostasEncerrante_.empty())
        return std::nullopt;
    const QString r = respostasEncerrante_.front();
    respostasEncerrante_.pop_front();
    return r;
}

std::optional<int> Concentrador::codigoStatus(int posicao) const
{
    // Positions count from 1: position 1 reads status_[0], and position 0 or one past the list
    // gives no code.
    if (posicao < 1 || posicao > status_.size())
        return std::nullopt;
    return status_.at(posicao - 1);
}

EstadoPosicao Concentrador::estado(int posicao)
{
    // Generation runs first, so proximaGeracao_ lies in the future and the gap checked below is
    // between 0 and 4 s.
    gerarDemonstracao();
    // The demo shows the next fueling's nozzle busy for the last seconds before it is stored.
    if (demo_ && codigoBico(posicao) == proximoBicoDemo_ && relogioHost_().secsTo(proximaGeracao_) <= 4)
        return EstadoPosicao::Abastecendo;
    return EstadoPosicao::Livre;
}

QDateTime Concentrador::agora() const
{
    // The concentrator's clock is the host clock plus the offset that acertarRelogio set.
    return relogioHost_().addMSecs(deslocamentoRelogio_);
}

void Concentrador::acertarRelogio(const QDateTime& hora)
{
    // Setting 10:00:00 while the host reads 09:59:30 stores 30000 ms.
    deslocamentoRelogio_ = relogioHost_().msecsTo(hora);
}

Falha Concentrador::falha(const QString& funcao) const
{
    // A function without a scripted failure gives Falha::Nenhuma.
    const auto it = falhas_.find(funcao);
    return it == falhas_.end() ? Falha::Nenhuma : it->second;
}

bool Concentrador::simularFalha(const char* funcao) const
{
    // Excecao throws right here; Retorno returns true so the caller can give its failure value
    // instead.
    switch (falha(QLatin1String(funcao))) {
    case Falha::Excecao:
        throw std::runtime_error(std::string("Falha simulada em ") + funcao);
    case Falha::Retorno:
        return true;
    case Falha::Nenhuma:
        break;
    }
    return false;
}

void Concentrador::registrar(const QString& funcao, std::initializer_list<std::pair<const char*, QVariant>> valores)
{
    // An empty journal path (a benchmark scenario) turns logging off.
    if (diario_.isEmpty())
        return;
    // Lines look like "funcao nome=valor nome=valor", one call per line, appended.
    QString linha = funcao;
    for (const auto& [nome, valor] : valores)
        linha += QLatin1Char(' ') + QLatin1String(nome) + QLatin1Char('=') + valorDiario(valor);
    QFile f(diario_);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        throw erro(QStringLiteral("Diário do simulador não pôde ser gravado: %1").arg(diario_));
    f.write((linha + QLatin1Char('\n')).toUtf8());
}

QString Concentrador::codigoBico(int numero)
{
    // Two uppercase hex digits: 1 gives "01" and 10 gives "0A".
    return QStringLiteral("%1").arg(numero, 2, 16, QLatin1Char('0')).toUpper();
}

void Concentrador::gerarDemonstracao()
{
    if (!demo_)
        return;
    const QDateTime agoraHost = relogioHost_();
    // Fuelings nobody reads pile up as in a real concentrator, but not without end.
    while (proximaGeracao_ <= agoraHost && abastecimentos_.size() < 200) {
        abastecimentos_.push_back(novoAbastecimentoDemo(proximaGeracao_.addMSecs(deslocamentoRelogio_)));
        // Gaps are 5 to 10 s and nozzles 1 to 6, since the upper bound is exclusive.
        proximaGeracao_ = proximaGeracao_.addSecs(QRandomGenerator::global()->bounded(5, 11));
        proximoBicoDemo_ = codigoBico(QRandomGenerator::global()->bounded(1, 7));
    }
    // When the cap of 200 stopped the loop, the next generation moves to 5 s from now, so no
    // backlog of due times piles up behind the cap.
    if (proximaGeracao_ <= agoraHost)
        proximaGeracao_ = agoraHost.addSecs(5);
}

Abastecimento Concentrador::novoAbastecimentoDemo(const QDateTime& hora)
{
    QRandomGenerator& r = *QRandomGenerator::global();
    Bico& b = bicos_[proximoBicoDemo_];
    Abastecimento a;
    a.bico = proximoBicoDemo_;
    a.precoUnitario = b.preco;
    // Litres range from 5.000 to 59.999: a draw of 25000 gives 30.000 litres, at 5.79 a value of
    // 173.70 and a duration of 50 s, "00:00:50".
    a.litros = arredondar(5.0 + r.bounded(55000) / 1000.0, 3);
    a.valor = arredondar(a.litros * a.precoUnitario, 2);
    const int segundos = int(a.litros / 0.6);   // about 36 litres a minute
    a.duracao = QTime(0, 0).addSecs(segundos).toString(QStringLiteral("hh:mm:ss"));
    a.data = hora.toString(QStringLiteral("dd/MM/yyyy"));
    a.hora = hora.toString(QStringLiteral("hh:mm"));
    a.registro = ++registroDemo_;
    // The nozzle's totalizer grows by the litres, and the fueling carries the new end reading.
    b.encerrante = arredondar(b.encerrante + a.litros, 3);
    a.encerrante = b.encerrante;
    a.integridade = 1;
    a.checksum = 1;
    a.resultado = 1;
    a.cartao = cartoesDemo.at(r.bounded(int(cartoesDemo.size())));
    // Fixed-width fields: nozzle, register mod 1000000 in 6 digits, value in cents in 6, price in
    // thousandths in 4 (5.79 gives "5790"), litres in thousandths in 6, totalizer in hundredths
    // mod 10^10 in 10, then ddMMyyhhmm.
    a.textoBruto = QStringLiteral("%1%2%3%4%5%6%7")
                       .arg(a.bico)
                       .arg(a.registro % 1000000, 6, 10, QLatin1Char('0'))
                       .arg(qRound64(a.valor * 100), 6, 10, QLatin1Char('0'))
                       .arg(qRound64(a.precoUnitario * 1000), 4, 10, QLatin1Char('0'))
                       .arg(qRound64(a.litros * 1000), 6, 10, QLatin1Char('0'))
                       .arg(qRound64(a.encerrante * 100) % 10000000000LL, 10, 10, QLatin1Char('0'))
                       .arg(hora.toString(QStringLiteral("ddMMyyhhmm")));
    return a;
}

}  // namespace simulador
