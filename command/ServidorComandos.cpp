#include "command/ServidorComandos.h"

#include "base/Erro.h"

#include "base/Regional.h"
#include "station/uDM.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

// One activation of the server: the listening thread, the connection threads and the
// stop flag they all watch. Shared with the threads, so a handler that outlives the
// deactivation wait never touches freed state.
struct ServidorComandos::Ativacao {
    std::atomic<bool> parando = false;
    quint16 porta = 0;
    std::unique_ptr<QThread> aceitador;
    std::mutex trava;
    std::vector<std::unique_ptr<QThread>> conexoes;

    void recolherEncerradas()
    {
        std::lock_guard lk(trava);
        std::erase_if(conexoes, [](const std::unique_ptr<QThread>& t) { return t->isFinished() && t->wait(); });
    }
};

namespace {

// Hands each accepted socket descriptor over instead of creating the socket on the
// listening thread: the socket must belong to the thread that serves it.
class Escuta : public QTcpServer {
public:
    explicit Escuta(std::function<void(qintptr)> aoConectar) : aoConectar_(std::move(aoConectar)) {}

protected:
    void incomingConnection(qintptr descritor) override { aoConectar_(descritor); }

private:
    std::function<void(qintptr)> aoConectar_;
};

constexpr int passoMs = 100;  // how often a blocked handler looks at the stop flag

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

// One LF-terminated line, CR before the LF dropped. Nothing when the peer closes first,
// the line is too long or the server stops. No read time-out.
std::optional<QString> lerLinha(QTcpSocket& s, const std::atomic<bool>& parando)
{
    const qsizetype limite = ServidorComandos::tamanhoMaximoLinha + 2;  // the line, CR and LF
    QByteArray buf;
    for (;;) {
        const qsizetype lf = buf.indexOf('\n');
        if (lf >= 0) {
            QByteArray linha = buf.left(lf);
            if (linha.endsWith('\r'))
                linha.chop(1);
            if (linha.size() > ServidorComandos::tamanhoMaximoLinha)
                return std::nullopt;
            return deAscii(linha);
        }
        if (buf.size() >= limite || parando)
            return std::nullopt;
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(passoMs)) {
            if (s.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            continue;
        }
        buf += s.read(limite - buf.size());
    }
}

void escreverLinha(QTcpSocket& s, const QString& texto, const std::atomic<bool>& parando)
{
    s.write(paraAscii(texto) + "\r\n");
    while (s.bytesToWrite() > 0 && !parando) {
        if (!s.waitForBytesWritten(passoMs) && s.state() != QAbstractSocket::ConnectedState)
            return;
    }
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

} // namespace

ServidorComandos::ServidorComandos(Tdm& dm, QObject* parent) : QObject(parent), dm_(dm) {}

ServidorComandos::~ServidorComandos()
{
    desativar();
}

void ServidorComandos::ativar(const QHostAddress& endereco, quint16 porta)
{
    if (ativacao_)
        return;
    auto a = std::make_shared<Ativacao>();
    std::promise<QString> escutando;  // empty when listening, else why not
    std::future<QString> resultado = escutando.get_future();
    Tdm& dm = dm_;
    // The promise travels with the thread: set_value may still be running when ativar returns.
    a->aceitador.reset(QThread::create([&dm, a, endereco, porta, escutando = std::move(escutando)]() mutable {
        Escuta servidor([&dm, &a](qintptr descritor) {
            std::unique_ptr<QThread> t(QThread::create([&dm, a, descritor] { atender(dm, *a, descritor); }));
            t->start();
            std::lock_guard lk(a->trava);
            a->conexoes.push_back(std::move(t));
        });
        servidor.setListenBacklogSize(128);
        const bool ok = servidor.listen(endereco, porta);
        a->porta = servidor.serverPort();
        escutando.set_value(ok ? QString() : servidor.errorString());
        if (!ok)
            return;
        while (!a->parando) {
            servidor.waitForNewConnection(passoMs);
            a->recolherEncerradas();
        }
    }));
    a->aceitador->start();
    const QString falha = resultado.get();
    if (!falha.isEmpty()) {
        a->aceitador->wait();
        throw Erro(QStringLiteral("Não foi possível escutar em %1:%2: %3")
                       .arg(endereco.toString()).arg(porta).arg(falha));
    }
    ativacao_ = std::move(a);
}

void ServidorComandos::desativar()
{
    if (!ativacao_)
        return;
    const std::shared_ptr<Ativacao> a = std::move(ativacao_);
    const QDeadlineTimer prazo(esperaDesativacaoMs);
    a->parando = true;
    dm_.cdsEncerrante.acordar();
    a->aceitador->wait();  // closes the listening socket on its way out
    std::lock_guard lk(a->trava);
    for (auto& t : a->conexoes) {
        // A handler still stuck past the deadline is left to end on its own.
        if (!t->wait(prazo))
            t.release();
    }
    a->conexoes.clear();
}

bool ServidorComandos::ativo() const
{
    return ativacao_ != nullptr;
}

quint16 ServidorComandos::porta() const
{
    return ativacao_ ? ativacao_->porta : 0;
}

std::optional<RegistroComando> ServidorComandos::montarComando(Tdm& dm, const QStringList& campos)
{
    const auto campo = [&campos](int n) { return n <= campos.size() ? campos[n - 1] : QString(); };
    const QString codigo = campo(1);
    RegistroComando r;
    r.COMANDO = codigo;
    if (codigo == QLatin1String("P") || codigo == QLatin1String("1") || codigo == QLatin1String("2")) {
        const int nrBico = Regional::lerInteiro(campo(2));
        r.PRECO = Regional::lerNumero(campo(3));
        r.DECIMAL = static_cast<quint8>(Regional::lerInteiro(campo(4)));
        r.NRBICO = campo(2);
        auto lk = dm.travar();
        Consulta& q = dm.sqlPrecoCelular;
        q.fechar();
        q.texto(QStringLiteral("NRBICO"), Regional::formatarNumero(QStringLiteral("000"), nrBico));
        q.abrir();
        r.BICO = q.campoTexto(QStringLiteral("NRBICO_CONCENTRADOR"));
        r.TABELA_PRECO = q.campoTexto(QStringLiteral("TABELA_PRECO")).trimmed();
        return r;
    }
    if (codigo == QLatin1String("E")) {
        r.BICO = campo(2);
        return r;
    }
    return std::nullopt;
}

std::optional<QString> ServidorComandos::executar(Tdm& dm, const Ativacao& a, const RegistroComando& comando)
{
    FilaComandos& fila = dm.cdsEncerrante;
    std::lock_guard slot(fila.travaSlot());
    if (a.parando)
        return std::nullopt;
    fila.postar(comando);
    const auto feito = fila.aguardarResultado([&a] { return !a.parando; });
    if (!feito)
        return std::nullopt;
    if (comando.COMANDO == QLatin1String("E"))
        return Regional::numeroGeral(feito->ENCERRANTE);
    return feito->RETORNO;
}

void ServidorComandos::atender(Tdm& dm, Ativacao& a, qintptr descritor)
{
    QTcpSocket s;
    if (!s.setSocketDescriptor(descritor))
        return;
    // Any failure ends the handling without a reply; the socket closes on the way out.
    try {
        const auto linha = lerLinha(s, a.parando);
        if (!linha)
            return;
        if (*linha == QLatin1String("CONEXAO"))
            escreverLinha(s, QStringLiteral("OK"), a.parando);
        const auto comando = montarComando(dm, separarCampos(*linha));
        if (!comando)
            return;
        if (const auto resposta = executar(dm, a, *comando))
            escreverLinha(s, *resposta, a.parando);
    } catch (...) {
    }
}
