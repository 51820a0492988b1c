// The gate under a flood of connections without a password: four local clients, each
// keeping 200 connections open and closing its oldest to open another, for 25 s. From its
// end on, brimo-rest must answer each authenticated echo within a second, with bounded memory.
#include "tests/suporte/ClienteHttpTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace {

const QByteArray senha = "s3nh@-Secreta";
const QByteArray eco = "/TDmPrincipal.RESTDWPoolerDB1/eco";

constexpr int clientes = 4;
constexpr int abertasPorCliente = 200;
constexpr int duracaoMs = 25000;
constexpr int observacaoMs = 10000;  // the gate keeps answering this long after the flood
constexpr int conexoesMaximasPorCliente = 2000000;  // bounds the loop besides the time
constexpr qint64 memoriaMaximaKb = 64 << 10;  // about three times what it needs

// A loopback connection started without waiting for it, as a flood does; -1 when the
// system has no socket or port left for now.
int conectar(quint16 porta)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS)
        return s;
    ::close(s);
    return -1;
}

// One flooding client: every other connection sends a whole request without a password,
// the rest only the start of one (when the connection is already up to take it).
int inundar(quint16 porta)
{
    const QByteArray inteira = "POST " + eco + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 11\r\n\r\n{\"eco\":\"x\"}";
    const QByteArray parcial = "POST " + eco + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::deque<int> abertas;
    int feitas = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < duracaoMs && feitas < conexoesMaximasPorCliente) {
        const int s = conectar(porta);
        if (s < 0) {
            QThread::usleep(200);
            continue;
        }
        const QByteArray& r = feitas % 2 ? parcial : inteira;
        ::send(s, r.constData(), size_t(r.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ++feitas;
        abertas.push_back(s);
        if (abertas.size() > abertasPorCliente) {
            ::close(abertas.front());
            abertas.pop_front();
        }
    }
    for (int s : abertas)
        ::close(s);
    return feitas;
}

}

class TstInundacaoGate : public QObject {
    Q_OBJECT
private slots:
    void respondeLogoAposAInundacao()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        criarBanco(dir.filePath("gate.db"), "create table T (ID integer);");
        ServidorRestTeste servidor;
        servidor.iniciar(dir.filePath("gate.db"), "posto", senha);
        const QByteArray pedidoEco = requisicao(eco, R"({"eco":"ok"})", {}, basic("posto:" + senha));
        const qint64 antesKb = servidor.memoriaKb("VmRSS");

        std::atomic<int> feitas = 0;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int c = 0; c < clientes; ++c) {
            threads.emplace_back(QThread::create([&] { feitas += inundar(servidor.porta); }));
            threads.back()->start();
        }
        int ecosDurante = 0;
        int atendidosDurante = 0;
        while (!threads.back()->isFinished()) {
            ++ecosDurante;
            atendidosDurante += enviar(servidor.porta, pedidoEco, 2000).status == 200;
            QThread::msleep(500);
        }
        for (auto& t : threads)
            t->wait();

        // A cycle asks the gate every few seconds: each ask must be answered within a second.
        const qint64 cpuAntesMs = servidor.tempoDeCpuMs();
        int ecosDepois = 0;
        int atendidosDepois = 0;
        qint64 piorMs = 0;
        QElapsedTimer observacao;
        observacao.start();
        while (observacao.elapsed() < observacaoMs) {
            QElapsedTimer t;
            t.start();
            const RespostaHttp r = enviar(servidor.porta, pedidoEco, 1000);
            ++ecosDepois;
            atendidosDepois += r.status == 200 && t.elapsed() <= 1000;
            piorMs = qMax(piorMs, t.elapsed());
            QThread::msleep(500);
        }
        const qint64 cpuDepoisMs = servidor.tempoDeCpuMs() - cpuAntesMs;
        const qint64 picoKb = servidor.memoriaKb("VmHWM");
        qInfo("%d conexões sem senha em %d s; eco durante: %d de %d; depois, em %d s: %d de %d em até 1 s "
              "(o mais lento %lld ms), CPU %lld ms; memória %lld kB antes, pico %lld kB, agora %lld kB",
              int(feitas), duracaoMs / 1000, atendidosDurante, ecosDurante, observacaoMs / 1000, atendidosDepois,
              ecosDepois, piorMs, cpuDepoisMs, antesKb, picoKb, servidor.memoriaKb("VmRSS"));
        QCOMPARE(atendidosDepois, ecosDepois);
        QVERIFY2(picoKb > 0 && picoKb < memoriaMaximaKb, "memória do brimo-rest sem limite na inundação");
    }
};

QTEST_GUILESS_MAIN(TstInundacaoGate)
#include "tst_inundacaogate.moc"
