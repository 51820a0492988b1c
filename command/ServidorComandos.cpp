#include "command/ServidorComandos.h"

#include "base/ArquivoIni.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "command/CapacidadeConcentrador.h"
#include "command/SoqueteNativo.h"
#include "station/uDM.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>

using namespace std::chrono_literals;
using SoqueteNativo::Descritor;
using SoqueteNativo::Situacao;

namespace {

using Relogio = std::chrono::steady_clock;

// The wire is 7-bit ASCII: any other character reads and writes as '?'.
QString deAscii(const QByteArray& bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        s[i] = QChar(static_cast<uchar>(bytes[i]) < 0x80 ? static_cast<uchar>(bytes[i]) : uchar('?'));
    return s;
}

QByteArray paraAscii(const QString& texto)
{
    QByteArray b;
    for (char32_t c : texto.toUcs4())
        b += c < 0x80 ? char(c) : '?';
    return b;
}

constexpr int maximoCampos = 100;

// Fields of a command line: the texts between consecutive bars, at most 100.
QStringList separarCampos(const QString& linha)
{
    // Text before the first bar and after the last one is no field; two bars in a row
    // hold an empty field.
    QStringList campos = linha.split(QLatin1Char('|'));
    if (campos.size() < 3)
        return {};
    campos.removeFirst();
    campos.removeLast();
    if (campos.size() > maximoCampos)
        campos.resize(maximoCampos);
    return campos;
}

enum class Fase {
    Lendo,        // no complete line yet: idle, may be closed to make room
    Consultando,  // price command: nozzle lookup on a worker
    NaFila,       // waiting for the queue
    EmExecucao,   // its command is the queue's record
    Respondendo,  // writing the reply, then closing
};

struct Conexao {
    Descritor d = SoqueteNativo::Invalido;
    std::unique_ptr<QSocketNotifier> leitura;
    std::unique_ptr<QSocketNotifier> escrita;
    QByteArray entrada;
    QByteArray saida;
    Relogio::time_point aceita;
    Relogio::time_point prazo;   // its line complete plus the command's lifetime
    bool semEnvio = false;       // the client closed its sending side
    bool comResultado = false;   // 'comando' is a result a cycle produced
    Fase fase = Fase::Lendo;
    std::list<quint64>::iterator ociosa;  // its place among the idle, while Lendo
    RegistroComando comando;
};

} // namespace

LimitesComandos LimitesComandos::ler()
{
    const ArquivoIni ini(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")));
    const QString secao = QStringLiteral("POSTO");
    LimitesComandos l;
    l.maximoConexoes = qMax(1, ini.lerInteiro(secao, QStringLiteral("MAXIMO_CONEXOES_COMANDO"), l.maximoConexoes));
    l.tempoLinhaSegundos = qMax(1, ini.lerInteiro(secao, QStringLiteral("TEMPO_LINHA_COMANDO"), l.tempoLinhaSegundos));
    double teto = 0;
    if (Regional::tentarLerNumero(ini.lerTexto(secao, QStringLiteral("PRECO_MAXIMO")), teto) && teto > 0)
        l.precoMaximo = teto;
    // At most a day, which the lifetime timer's milliseconds still hold.
    l.tempoVidaSegundos = qBound(1, ini.lerInteiro(secao, QStringLiteral("TEMPO_VIDA_COMANDO"), l.tempoVidaSegundos), 86400);
    l.concentrador = ini.lerInteiro(secao, QStringLiteral("CONCENTRADOR"), l.concentrador);
    return l;
}

// All connections of one activation, served on the thread 'linha'. Workers and the
// queue's notice reach it through 'caixa', which the stop closes first.
class ServidorComandos::Central : public QObject {
public:
    struct Caixa {
        std::mutex trava;
        Central* destino = nullptr;
    };

    Central(Tdm& dm, FilaComandos& fila, const LimitesComandos& limites, Descritor escuta)
        : dm_(dm), fila_(fila), limites_(limites), capacidade_(capacidadeConcentrador(limites.concentrador)), escuta_(escuta),
          porta(SoqueteNativo::portaLocal(escuta))
    {
        caixa_->destino = this;
        consultas_.setMaxThreadCount(1);  // lookups share one database connection anyway
    }

    ~Central() override { SoqueteNativo::fechar(escuta_); }

    void iniciar()
    {
        aceite_ = std::make_unique<QSocketNotifier>(escuta_, QSocketNotifier::Read);
        connect(aceite_.get(), &QSocketNotifier::activated, this, [this] { semExcecao([this] { aceitar(); }); });
        varredura_ = std::make_unique<QTimer>();
        connect(varredura_.get(), &QTimer::timeout, this, [this] { semExcecao([this] { varrer(); }); });
        // The sweep runs from the first connection on (aceitar), and sleeps again once
        // nothing is left to sweep: no connection and no command of ours in the queue.
        varredura_->setInterval(1000);
        retomada_ = std::make_unique<QTimer>();
        retomada_->setSingleShot(true);
        connect(retomada_.get(), &QTimer::timeout, this, [this] { aceite_->setEnabled(true); });
        vida_ = std::make_unique<QTimer>();
        vida_->setSingleShot(true);
        connect(vida_.get(), &QTimer::timeout, this, [this] { semExcecao([this] { expirar(); }); });
        fila_.aoConcluir([caixa = caixa_] {
            std::lock_guard lk(caixa->trava);
            if (Central* c = caixa->destino)
                QMetaObject::invokeMethod(c, [c] { semExcecao([c] { c->verificarFila(); }); }, Qt::QueuedConnection);
        });
    }

    // Closes every connection without a reply and empties the queue.
    void encerrar()
    {
        fila_.aoConcluir({});
        {
            std::lock_guard lk(caixa_->trava);
            caixa_->destino = nullptr;
        }
        aceite_.reset();
        varredura_.reset();
        retomada_.reset();
        vida_.reset();
        if (postagem_ != 0) {
            // Completed, not yet answered: its client is closed without the reply.
            if (const auto feito = fila_.tomarResultado(postagem_))
                FilaComandos::registrarSemCliente(*feito, QStringLiteral("o serviço de comandos foi parado"));
        }
        while (!conexoes_.empty())
            fechar(conexoes_.begin()->first);
        espera_.clear();
        postagem_ = 0;
        vencido_ = false;
        dono_ = 0;
        fila_.esvaziar();
    }

    QThread linha;
    QThreadPool consultas_;
    const quint16 porta;

private:
    Conexao* achar(quint64 n)
    {
        const auto it = conexoes_.find(n);
        return it == conexoes_.end() ? nullptr : it->second.get();
    }

    void aceitar()
    {
        for (;;) {
            const bool cheio = conexoes_.size() >= size_t(limites_.maximoConexoes);
            if (cheio && ociosas_.empty()) {
                aceite_->setEnabled(false);  // until a connection closes
                return;
            }
            Situacao s;
            const Descritor d = SoqueteNativo::aceitar(escuta_, s);
            if (d == SoqueteNativo::Invalido) {
                if (s == Situacao::SemDescritores) {
                    if (!ociosas_.empty()) {
                        fechar(ociosas_.front());
                        continue;
                    }
                    // Nothing to give back: wait a little instead of spinning on the listener.
                    aceite_->setEnabled(false);
                    retomada_->start(200);
                }
                return;
            }
            // Idle connections never starve a new client: the one idle longest makes room.
            if (cheio)
                fechar(ociosas_.front());
            const quint64 n = ++ultima_;
            auto c = std::make_unique<Conexao>();
            c->d = d;
            c->aceita = Relogio::now();
            c->leitura = std::make_unique<QSocketNotifier>(d, QSocketNotifier::Read);
            connect(c->leitura.get(), &QSocketNotifier::activated, this, [this, n] { semExcecao([this, n] { ler(n); }); });
            c->ociosa = ociosas_.insert(ociosas_.end(), n);
            conexoes_.emplace(n, std::move(c));
            if (!varredura_->isActive())
                varredura_->start();
        }
    }

    void ler(quint64 n)
    {
        char bloco[4096];
        // A few reads per wake-up, so a client that floods cannot hold the thread.
        for (int vez = 0; vez < 8; ++vez) {
            Conexao* c = achar(n);
            if (!c)
                return;
            Situacao s;
            const qsizetype k = SoqueteNativo::receber(c->d, bloco, sizeof bloco, s);
            if (s == Situacao::Bloquearia)
                return;
            if (s == Situacao::Falha) {
                abandonar(n);
                return;
            }
            if (s == Situacao::Fim) {
                // Only the sending side may be closed: a command already read still runs
                // and its reply is still written.
                c->leitura.reset();
                c->semEnvio = true;
                if (c->fase == Fase::Lendo)
                    fechar(n);
                return;
            }
            if (c->fase != Fase::Lendo)
                continue;  // one line per connection; the rest is not read as a command
            c->entrada.append(bloco, k);
            const qsizetype lf = c->entrada.indexOf('\n');
            if (lf >= 0) {
                linhaCompleta(n, *c, c->entrada.left(lf));
                return;
            }
            if (c->entrada.size() >= tamanhoMaximoLinha + 2)  // the line and its CR, still no LF
                fechar(n);
        }
    }

    void linhaCompleta(quint64 n, Conexao& c, QByteArray linha)
    {
        ociosas_.erase(c.ociosa);
        c.fase = Fase::Respondendo;
        c.prazo = Relogio::now() + std::chrono::seconds(limites_.tempoVidaSegundos);
        c.entrada.clear();
        if (linha.endsWith('\r'))
            linha.chop(1);
        if (linha.size() > tamanhoMaximoLinha) {
            fechar(n);
            return;
        }
        const QString texto = deAscii(linha);
        if (texto == QLatin1String("CONEXAO"))
            c.saida = "OK\r\n";
        const QStringList campos = separarCampos(texto);
        const auto campo = [&campos](int i) { return campos.value(i - 1); };
        const QString codigo = campo(1);
        const bool preco = codigo == QLatin1String("P") || codigo == QLatin1String("1") || codigo == QLatin1String("2");
        if ((preco || codigo == QLatin1String("E")) && !capacidade_.executa(codigo)) {
            recusar(n, c, QStringLiteral("Comando recusado: o concentrador %1 nao executa o comando %2")
                              .arg(capacidade_.nome, codigo));
            return;
        }
        RegistroComando r;
        r.COMANDO = codigo;
        if (codigo == QLatin1String("E")) {
            r.BICO = campo(2);
            enfileirar(n, c, r);
            return;
        }
        if (preco) {
            int nrBico = 0;
            int decimais = 0;
            // A field that does not convert ends the handling without a reply.
            if (!Regional::tentarLerInteiro(campo(2), nrBico) || !Regional::tentarLerNumero(campo(3), r.PRECO)
                || !Regional::tentarLerInteiro(campo(4), decimais)) {
                responder(n, c);
                return;
            }
            const QString recusa = recusaDoPreco(campo(3), r.PRECO, decimais);
            if (!recusa.isEmpty()) {
                recusar(n, c, recusa);
                return;
            }
            r.DECIMAL = decimais;
            r.NRBICO = campo(2);
            consultar(n, c, r, nrBico);
            return;
        }
        responder(n, c);
    }

    // Why a price command is no price at the concentrator, or empty: decimal places it
    // does not take, or a price not above 0 and up to the ceiling, as sent or at the
    // places the concentrator keeps it in. The wire is 7-bit ASCII, hence no accents.
    QString recusaDoPreco(const QString& texto, double preco, int decimais) const
    {
        if (!capacidade_.aceitaCasas(decimais))
            return QStringLiteral("Preco recusado: %1 casas decimais, fora de %2 a %3")
                .arg(decimais)
                .arg(capacidade_.casasMinimas)
                .arg(capacidade_.casasMaximas);
        const int casas = capacidade_.casasRecebidas(decimais);
        const QString recebido = Regional::formatarNumero(
            casas > 0 ? QStringLiteral("0.") + QString(casas, QLatin1Char('0')) : QStringLiteral("0"), preco);
        const auto valido = [this](double p) { return p > 0 && p <= limites_.precoMaximo; };
        QString motivo;
        if (!valido(preco))
            motivo = texto;
        else if (!valido(Regional::lerNumero(recebido)))
            motivo = QStringLiteral("%1 (%2 com %3 casas)").arg(texto, recebido).arg(casas);
        else
            return {};
        return QStringLiteral("Preco recusado: %1 nao e maior que zero e ate %2")
            .arg(motivo, Regional::numeroGeral(limites_.precoMaximo));
    }

    void recusar(quint64 n, Conexao& c, const QString& texto)
    {
        c.saida = paraAscii(texto) + "\r\n";
        responder(n, c);
    }

    // The nozzle lookup waits for the database lock, so it runs on a worker.
    void consultar(quint64 n, Conexao& c, RegistroComando r, int nrBico)
    {
        c.fase = Fase::Consultando;
        consultas_.start([caixa = caixa_, &dm = dm_, n, r, nrBico]() mutable {
            bool ok = true;
            try {
                auto lk = dm.travar();
                Consulta& q = dm.sqlPrecoCelular;
                q.fechar();
                q.texto(QStringLiteral("NRBICO"), Regional::formatarNumero(QStringLiteral("000"), nrBico));
                q.abrir();
                r.BICO = q.campoTexto(QStringLiteral("NRBICO_CONCENTRADOR"));
                r.TABELA_PRECO = q.campoTexto(QStringLiteral("TABELA_PRECO")).trimmed();
            } catch (...) {
                ok = false;
            }
            std::lock_guard lk(caixa->trava);
            if (Central* c = caixa->destino)
                QMetaObject::invokeMethod(c, [c, n, r, ok] { semExcecao([&] { c->consultado(n, r, ok); }); }, Qt::QueuedConnection);
        });
    }

    void consultado(quint64 n, const RegistroComando& r, bool ok)
    {
        Conexao* c = achar(n);
        if (!c || c->fase != Fase::Consultando)
            return;
        if (ok)
            enfileirar(n, *c, r);
        else
            responder(n, *c);
    }

    void enfileirar(quint64 n, Conexao& c, const RegistroComando& r)
    {
        c.comando = r;
        c.fase = Fase::NaFila;
        espera_.push_back(n);
        despachar();
    }

    // One command in the queue at a time; the next waits until its reply is taken.
    // A command whose lifetime ran out while it waited in line is refused instead.
    void despachar()
    {
        while (postagem_ == 0 && !espera_.empty()) {
            const quint64 n = espera_.front();
            espera_.pop_front();
            Conexao* c = achar(n);
            if (!c)
                continue;
            if (Relogio::now() >= c->prazo) {
                esgotado(n, *c);
                continue;
            }
            c->fase = Fase::EmExecucao;
            dono_ = n;
            postagem_ = fila_.postar(c->comando);
        }
        armarVida();
    }

    // The lifetime timer, for the earliest deadline of a command not yet taken.
    void armarVida()
    {
        std::optional<Relogio::time_point> proximo;
        const auto considerar = [&](quint64 n) {
            if (const Conexao* c = achar(n); c && (!proximo || c->prazo < *proximo))
                proximo = c->prazo;
        };
        for (const quint64 n : espera_)
            considerar(n);
        if (postagem_ != 0 && dono_ != 0 && !vencido_)
            considerar(dono_);
        if (!proximo) {
            vida_->stop();
            return;
        }
        const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(*proximo - Relogio::now());
        vida_->start(std::max(falta, std::chrono::milliseconds(0)) + 1ms);
    }

    void verificarFila()
    {
        if (postagem_ == 0)
            return;
        const auto feito = fila_.tomarResultado(postagem_);
        if (!feito) {
            const auto r = fila_.registro();
            if (r && r->identidade == postagem_)
                return;  // still pending
            // Someone else emptied the queue: this command has no result coming.
            postagem_ = 0;
            vencido_ = false;
            fechar(std::exchange(dono_, 0));
            despachar();
            return;
        }
        postagem_ = 0;
        vencido_ = false;
        Conexao* c = achar(dono_);
        if (c && !sondar(*c)) {
            fechar(dono_);
            c = nullptr;
        }
        if (!c || c->semEnvio)
            // The reply is still written to a client that only closed its sending side;
            // one that has gone for good would never see it.
            FilaComandos::registrarSemCliente(*feito, c ? QStringLiteral("o cliente encerrou a conexão")
                                                       : QStringLiteral("o cliente desconectou"));
        if (c) {
            c->comando = *feito;
            c->comResultado = !c->semEnvio;
            c->saida = paraAscii(feito->COMANDO == QLatin1String("E") ? Regional::numeroGeral(feito->ENCERRANTE)
                                                                       : feito->RETORNO)
                       + "\r\n";
            responder(dono_, *c);
        }
        dono_ = 0;
        despachar();
    }

    // Whether the client is still there (false after a reset); notes a closed sending
    // side. What it sent beyond its line is read away.
    static bool sondar(Conexao& c)
    {
        char bloco[4096];
        for (int vez = 0; vez < 8 && !c.semEnvio; ++vez) {
            Situacao s;
            SoqueteNativo::receber(c.d, bloco, sizeof bloco, s);
            if (s == Situacao::Falha)
                return false;
            if (s == Situacao::Bloquearia)
                break;
            c.semEnvio = s == Situacao::Fim;
        }
        return true;
    }

    // A reset or failed connection: its command leaves the queue unless a cycle took it;
    // then its result is logged when it comes.
    void abandonar(quint64 n)
    {
        Conexao* c = achar(n);
        bool retirado = false;
        if (c->fase == Fase::NaFila) {
            std::erase(espera_, n);
            retirado = true;
        } else if (c->fase == Fase::EmExecucao) {
            dono_ = 0;
            if (fila_.retirar(postagem_)) {
                postagem_ = 0;
                vencido_ = false;
                retirado = true;
            }
        } else if (c->fase == Fase::Respondendo && c->comResultado) {
            FilaComandos::registrarSemCliente(c->comando, QStringLiteral("o cliente desconectou"));
            c->comResultado = false;
        }
        if (retirado)
            registrarRetirada(c->comando, QStringLiteral("o cliente desconectou antes da execução"));
        fechar(n);
        despachar();
    }

    // Commands still waiting in line past their lifetime (counted from their arrival)
    // are withdrawn. The one in the queue goes only while no cycle has taken it: a taken
    // command has possibly reached the concentrator, so its client gets its real result,
    // which the vendor calls' own limits bound.
    void expirar()
    {
        const auto agora = Relogio::now();
        for (auto it = espera_.begin(); it != espera_.end();) {
            Conexao* c = achar(*it);
            if (c && agora >= c->prazo) {
                const quint64 n = *it;
                it = espera_.erase(it);
                esgotado(n, *c);
            } else {
                ++it;
            }
        }
        if (postagem_ != 0 && dono_ != 0 && !vencido_) {
            Conexao* c = achar(dono_);
            if (c && agora >= c->prazo) {
                if (fila_.retirar(postagem_)) {
                    postagem_ = 0;
                    esgotado(std::exchange(dono_, 0), *c);
                } else {
                    vencido_ = true;  // taken: it runs to its end
                }
            }
        }
        verificarFila();  // completed meanwhile
        despachar();
    }

    void esgotado(quint64 n, Conexao& c)
    {
        const QString prazo = QString::number(limites_.tempoVidaSegundos);
        registrarRetirada(c.comando, QStringLiteral("não concluído em %1 s").arg(prazo));
        recusar(n, c, QStringLiteral("Tempo esgotado: comando %1 nao concluido em %2 s").arg(c.comando.COMANDO, prazo));
    }

    static void registrarRetirada(const RegistroComando& r, const QString& motivo)
    {
        LogAutomacao::adicionar(QStringLiteral(" - Comando %1 do bico %2 retirado da fila: %3")
                                    .arg(r.COMANDO, r.NRBICO.isEmpty() ? r.BICO : r.NRBICO, motivo));
    }

    void responder(quint64 n, Conexao& c)
    {
        c.fase = Fase::Respondendo;
        escrever(n);
    }

    void escrever(quint64 n)
    {
        Conexao* c = achar(n);
        if (!c)
            return;
        while (!c->saida.isEmpty()) {
            Situacao s;
            const qsizetype k = SoqueteNativo::enviar(c->d, c->saida.constData(), c->saida.size(), s);
            if (s == Situacao::Bloquearia) {
                if (!c->escrita) {
                    c->escrita = std::make_unique<QSocketNotifier>(c->d, QSocketNotifier::Write);
                    connect(c->escrita.get(), &QSocketNotifier::activated, this, [this, n] { semExcecao([this, n] { escrever(n); }); });
                }
                return;
            }
            if (s == Situacao::Falha) {
                if (c->comResultado)
                    FilaComandos::registrarSemCliente(c->comando, QStringLiteral("o cliente desconectou"));
                break;
            }
            c->saida.remove(0, k);
        }
        fechar(n);
    }

    void fechar(quint64 n)
    {
        const auto it = conexoes_.find(n);
        if (it == conexoes_.end())
            return;
        Conexao& c = *it->second;
        if (c.fase == Fase::Lendo)
            ociosas_.erase(c.ociosa);
        c.leitura.reset();
        c.escrita.reset();
        // What the client sent beyond its line is read away first: closing over unread
        // bytes would reset the connection and could cost the client its reply.
        char bloco[4096];
        Situacao s = Situacao::Ok;
        for (int vez = 0; vez < 8 && s == Situacao::Ok; ++vez)
            SoqueteNativo::receber(c.d, bloco, sizeof bloco, s);
        SoqueteNativo::fechar(c.d);
        conexoes_.erase(it);
        if (aceite_ && !aceite_->isEnabled() && !retomada_->isActive())
            aceite_->setEnabled(true);
    }

    void varrer()
    {
        const auto limite = std::chrono::seconds(limites_.tempoLinhaSegundos);
        const auto agora = Relogio::now();
        while (!ociosas_.empty() && agora - achar(ociosas_.front())->aceita >= limite)
            fechar(ociosas_.front());
        verificarFila();  // also catches a notice that came before anything was posted
        if (conexoes_.empty() && postagem_ == 0)
            varredura_->stop();
    }

    Tdm& dm_;
    FilaComandos& fila_;
    const LimitesComandos limites_;
    const CapacidadeConcentrador capacidade_;
    const Descritor escuta_;
    std::shared_ptr<Caixa> caixa_ = std::make_shared<Caixa>();
    std::unique_ptr<QSocketNotifier> aceite_;
    std::unique_ptr<QTimer> varredura_;
    std::unique_ptr<QTimer> retomada_;
    std::unique_ptr<QTimer> vida_;  // the earliest lifetime of a command not yet taken
    quint64 ultima_ = 0;
    std::unordered_map<quint64, std::unique_ptr<Conexao>> conexoes_;
    std::list<quint64> ociosas_;  // connections without a complete line, oldest first
    std::deque<quint64> espera_;  // connections whose command waits for the queue
    quint64 postagem_ = 0;        // identity of the command in the queue, 0 = none
    quint64 dono_ = 0;            // the connection waiting for it, 0 = nobody any more
    bool vencido_ = false;        // its lifetime ran out after a cycle took it
};

ServidorComandos::ServidorComandos(Tdm& dm, FilaComandos& fila, QObject* parent)
    : QObject(parent), dm_(dm), fila_(fila)
{
}

ServidorComandos::~ServidorComandos()
{
    desativar();
}

void ServidorComandos::ativar(const QHostAddress& endereco, quint16 porta)
{
    if (central_)
        return;
    const LimitesComandos limites = LimitesComandos::ler();
    QString erro;
    const Descritor escuta = SoqueteNativo::escutar(endereco, porta, 128, erro);
    if (escuta == SoqueteNativo::Invalido)
        throw Erro(QStringLiteral("Não foi possível escutar em %1:%2: %3").arg(endereco.toString()).arg(porta).arg(erro));
    auto c = std::make_unique<Central>(dm_, fila_, limites, escuta);
    c->moveToThread(&c->linha);
    c->linha.start();
    Central* p = c.get();
    QMetaObject::invokeMethod(p, [p] { p->iniciar(); }, Qt::BlockingQueuedConnection);
    central_ = std::move(c);
}

void ServidorComandos::desativar()
{
    if (!central_)
        return;
    const std::unique_ptr<Central> c = std::move(central_);
    const QDeadlineTimer prazo(esperaDesativacaoMs);
    Central* p = c.get();
    QThread* aqui = QThread::currentThread();
    QMetaObject::invokeMethod(p, [p, aqui] {
        p->encerrar();
        p->moveToThread(aqui);
    }, Qt::BlockingQueuedConnection);
    c->linha.quit();
    c->linha.wait();
    c->consultas_.waitForDone(int(qMax<qint64>(0, prazo.remainingTime())));
}

bool ServidorComandos::ativo() const
{
    return central_ != nullptr;
}

quint16 ServidorComandos::porta() const
{
    return central_ ? central_->porta : 0;
}
