// abuso_porta: load and abuse runs against the command port and the REST gate server,
// on loopback only and bounded in count and time. Driven by scripts/abuso.sh.
//
//   abuso_porta servidor                    command server on 127.0.0.1 (free port) with an
//                                           adapter that answers at once; prints "porta N";
//                                           ends when standard input closes
//   abuso_porta carga PORTA [CLIENTES] [COMANDOS]
//                                           COMANDOS |E| commands from CLIENTES clients, each
//                                           nozzle its own: lost, wrong, p50 and p99 (ms)
//   abuso_porta lixo PORTA [N]              N random, oversized and bar-filled lines
//   abuso_porta ociosas PORTA N SEGUNDOS [USUARIO:SENHA]
//                                           N idle connections held; meanwhile a real client
//                                           (CONEXAO, or an echo with USUARIO:SENHA) every
//                                           500 ms: how many were served, slowest (ms)
//   abuso_porta rest PORTA USUARIO:SENHA [N]
//                                           N hostile requests to brimo-rest
#include "command/ServidorComandos.h"
#include "station/uDM.h"
#include "tests/suporte/ClienteLinha.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs a real ServidorComandos on a loopback port chosen by the system. In place of a pump
// adapter, a ConsumidorTeste answers each queued command at once, setting ENCERRANTE to the nozzle
// number read as a number, so carga can match every reply to what it sent.
int servidor()
{
    Tdm dm;
    FilaComandos fila;
    ServidorComandos s(dm, fila);
    s.ativar(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    ConsumidorTeste adaptador(fila, [](RegistroComando& r) {
        r.ENCERRANTE = r.BICO.toDouble();
        r.RETORNO = QStringLiteral("None");
    });
    std::printf("porta %u\n", s.porta());
    // The flush makes the port line reach a reader on a pipe before the event loop starts.
    std::fflush(stdout);
    // Watches descriptor 0. A read that returns end of file or an error quits the loop, so closing
    // standard input stops the server; any byte read is discarded.
    QSocketNotifier entrada(0, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, qApp, [] {
        char c;
        if (::read(0, &c, 1) <= 0)
            qApp->quit();
    });
    return qApp->exec();
}

// Sorts v in place and takes the element at index floor(q*(n-1)), with no interpolation. With 100
// samples, q 0.99 gives index 98; an empty vector gives 0.
double quantil(std::vector<double>& v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}

int carga(quint16 porta, int clientes, int comandos)
{
    // Each client has its own sample vector, so threads push latencies without locking; only the
    // two counters are shared, as atomics.
    std::vector<std::vector<double>> ms(static_cast<size_t>(clientes));
    std::atomic<int> perdidos = 0;
    std::atomic<int> errados = 0;
    std::vector<std::unique_ptr<QThread>> threads;
    QElapsedTimer total;
    total.start();
    for (int c = 0; c < clientes; ++c) {
        threads.emplace_back(QThread::create([&, c] {
            // Client c sends commands c, c+clientes, and so on. With 64 clients and 10000
            // commands, client 0 sends 157 and client 63 sends 156.
            for (int i = c; i < comandos; i += clientes) {
                // Numbering from 100000 gives each command its own nozzle, so the only right reply
                // is that number followed by CRLF.
                const QByteArray bico = QByteArray::number(100000 + i);
                QElapsedTimer t;
                t.start();
                const Resposta r = enviarLinha(porta, "|E|" + bico + "|\n", 60000);
                ms[size_t(c)].push_back(double(t.nsecsElapsed()) / 1e6);
                // An empty reply counts as lost; any other reply that differs from the nozzle
                // counts as wrong.
                if (r.dados.isEmpty())
                    ++perdidos;
                else if (r.dados != bico + "\r\n")
                    ++errados;
            }
        }));
        threads.back()->start();
    }
    for (auto& t : threads)
        t->wait();
    std::vector<double> todos;
    for (auto& v : ms)
        todos.insert(todos.end(), v.begin(), v.end());
    std::printf("carga: %d clientes, %zu comandos em %.1f s: perdidos %d, errados %d, p50 %.2f ms, p99 %.2f ms\n",
                clientes, todos.size(), double(total.elapsed()) / 1000, int(perdidos), int(errados),
                quantil(todos, 0.5), quantil(todos, 0.99));
    return perdidos == 0 && errados == 0 ? 0 : 1;
}

QByteArray linhaAleatoria(QRandomGenerator& g)
{
    // Picks one of six shapes with equal chance; the default case sends no newline, so the server
    // is left holding a partial line.
    switch (g.bounded(6)) {
    case 0: {  // random bytes
        QByteArray b(qsizetype(g.bounded(1, 200)), Qt::Uninitialized);
        for (char& c : b)
            c = char(g.bounded(256));
        return b + "\n";
    }
    case 1:
        // Sized from the server's own limit, so it stays 100 bytes over tamanhoMaximoLinha if that
        // limit changes.
        return QByteArray(ServidorComandos::tamanhoMaximoLinha + 100, 'x') + "\n";  // oversized
    case 2:
        return QByteArray(qsizetype(g.bounded(1000, 16000)), '|') + "\n";  // thousands of bars
    case 3:
        return "|E|" + QByteArray(5000, '|') + "7|\n";
    case 4:
        return "|P|x|" + QByteArray::number(g.generateDouble() * 1e6) + "|3|\n";  // no conversion
    default:
        return QByteArray(qsizetype(g.bounded(1, 40000)), 'a');  // no line end at all
    }
}

// A real client during abuse: CONEXAO on the command port, or an echo on brimo-rest.
bool clienteReal(quint16 porta, const QByteArray& credencial, int esperaMs)
{
    if (credencial.isEmpty())
        return enviarLinha(porta, "CONEXAO\n", esperaMs).dados == "OK\r\n";
    // For the REST server, USUARIO:SENHA goes base64-encoded in a Basic Authorization header, and
    // any HTTP/1.1 200 status line counts as served.
    const QByteArray corpo = R"({"eco":"ok"})";
    const QByteArray req = "POST /TDmPrincipal.RESTDWPoolerDB1/eco HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic "
                           + credencial.toBase64() + "\r\nContent-Length: " + QByteArray::number(corpo.size())
                           + "\r\n\r\n" + corpo;
    return enviarLinha(porta, req, esperaMs).dados.startsWith("HTTP/1.1 200");
}

int lixo(quint16 porta, int n)
{
    QRandomGenerator g(5088);
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < 16; ++c) {
        threads.emplace_back(QThread::create([&, c] {
            // Each thread gets its own generator, seeded from the shared one plus the thread
            // index, and takes every 16th line.
            QRandomGenerator gc(g.generate() + quint32(c));
            for (int i = c; i < n; i += 16)
                enviarLinha(porta, linhaAleatoria(gc), 3000);
        }));
        threads.back()->start();
    }
    for (auto& th : threads)
        th->wait();
    // After the flood, one ordinary CONEXAO must still get OK; that alone decides the exit code.
    const bool ok = clienteReal(porta, {}, 5000);
    std::printf("lixo: %d linhas hostis em %.1f s; cliente real depois: %s\n", n, double(t.elapsed()) / 1000,
                ok ? "atendido" : "NAO atendido");
    return ok ? 0 : 1;
}

int ociosas(quint16 porta, int n, int segundos, const QByteArray& credencial)
{
    std::vector<int> abertas;
    for (int i = 0; i < n; ++i) {
        const int s = conectarNativo(porta);
        // Stops at the first failed connection, so the report counts only connections really held
        // open.
        if (s < 0)
            break;
        ::send(s, credencial.isEmpty() ? "|E|" : "POST / HTTP/1.1\r\n", credencial.isEmpty() ? 3 : 17, MSG_NOSIGNAL);
        abertas.push_back(s);
    }
    int atendidos = 0;
    int tentativas = 0;
    double pior = 0;
    QElapsedTimer total;
    total.start();
    // Probes every 500 ms plus the probe's own time until the period ends; 10 seconds with fast
    // answers gives about 20 probes.
    while (total.elapsed() < qint64(segundos) * 1000) {
        QElapsedTimer t;
        t.start();
        ++tentativas;
        if (clienteReal(porta, credencial, 5000))
            ++atendidos;
        pior = std::max(pior, double(t.nsecsElapsed()) / 1e6);
        QThread::msleep(500);
    }
    std::printf("ociosas: %zu conexoes abertas; cliente real atendido %d de %d vezes, o mais lento em %.1f ms\n",
                abertas.size(), atendidos, tentativas, pior);
    for (int s : abertas)
        ::close(s);
    // Passes only if every probe was served.
    return atendidos == tentativas ? 0 : 1;
}

int rest(quint16 porta, const QByteArray& credencial, int n)
{
    const QByteArray aut = "Authorization: Basic " + credencial.toBase64() + "\r\n";
    const auto selecionar = [&aut](const QByteArray& sql) {
        const QByteArray corpo = "{\"sql\":\"" + sql + "\"}";
        return "POST /TDmPrincipal.RESTDWPoolerDB1/selecionar HTTP/1.1\r\n" + aut
               + "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
    };
    // Ten payloads: queries meant to allocate, recurse or format without bound, a NUL inside the
    // SQL, a 20000-byte header, 3000 NUL bytes instead of HTTP, a 2 MB body, and an FTS3 tokenizer
    // call.
    const QList<QByteArray> hostis{
        selecionar("select randomblob(900000000)"),
        selecionar("with recursive c(x) as (select 1 union all select x+1 from c) select x from c"),
        selecionar("with recursive c(x) as (select 1 union all select x+1 from c) select max(x) from c"),
        selecionar("with recursive c(x) as (select 1 union all select x+1 from c) select group_concat(x) from c"),
        selecionar("select 1\\u0000; select 2"),
        "POST / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n",
        QByteArray(3000, '\0'),
        "POST /TDmPrincipal.RESTDWPoolerDB1/eco HTTP/1.1\r\n" + aut + "Content-Length: 2000000\r\n\r\n"
            + QByteArray(2000000, ' '),
        selecionar("select printf('%.*c', 2147483647, 'x')"),
        selecionar("select fts3_tokenizer('t', fts3_tokenizer('simple'))"),
    };
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> ecoFalhou = 0;
    for (int c = 0; c < 8; ++c) {
        threads.emplace_back(QThread::create([&, c] {
            for (int i = c; i < n; i += 8) {
                // Requests cycle through the list by index, so the default of 200 sends each
                // payload 20 times.
                enviarLinha(porta, hostis[i % hostis.size()], 20000);
                // Every tenth request is followed by an echo from the same thread, checking that a
                // valid client is still served while hostile requests continue.
                if (i % 10 == 0 && !clienteReal(porta, credencial, 5000))
                    ++ecoFalhou;
            }
        }));
        threads.back()->start();
    }
    for (auto& th : threads)
        th->wait();
    std::printf("rest: %d pedidos hostis em %.1f s; eco recusado ou sem resposta %d vezes\n", n,
                double(t.elapsed()) / 1000, int(ecoFalhou));
    return ecoFalhou == 0 ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // A missing argument takes its default, while a present but non-numeric one becomes 0 through
    // toInt; a bad port, for example, becomes 0.
    const auto arg = [&a](int i, int padrao) { return i < a.size() ? a[i].toInt() : padrao; };
    const QString modo = a.value(1);
    const quint16 porta = quint16(arg(2, 0));
    if (modo == QLatin1String("servidor"))
        return servidor();
    if (modo == QLatin1String("carga"))
        return carga(porta, arg(3, 64), arg(4, 10000));
    if (modo == QLatin1String("lixo"))
        return lixo(porta, arg(3, 2000));
    if (modo == QLatin1String("ociosas"))
        return ociosas(porta, arg(3, 1000), arg(4, 10), a.value(5).toUtf8());
    if (modo == QLatin1String("rest"))
        return rest(porta, a.value(3).toUtf8(), arg(4, 200));
    // An unknown or missing mode exits with 2, apart from the 0 and 1 pass and fail codes of the
    // modes.
    std::fprintf(stderr, "uso: abuso_porta servidor | carga | lixo | ociosas | rest (veja o início do fonte)\n");
    return 2;
}
