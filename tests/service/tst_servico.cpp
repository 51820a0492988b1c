// The station service's start, stop, poll tick and connection check, on the service core
// (no window) with a real SQLite station database and a real brimo-rest gate.
#include "tests/suporte/AmbientePrograma.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include "service/ServicoPosto.h"
#include "base/ArquivoIni.h"
#include "base/CodigoPagina.h"
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/Temporizador.h"
#include "base/TemposServico.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The shared user for the REST gate and the station data that init writes.
const QString Usuario = QStringLiteral("posto");
// The password holds ';' and '@'. causaUmaVezPorMudanca checks that it never reaches
// LogAutomacao.txt.
const QString Senha = QStringLiteral("s3nh@;certa");

// One screen-log line, compared by both text and color.
struct Linha {
    QString texto;  // without the time stamp
    LogTela::Cor cor;
    bool operator==(const Linha& o) const { return texto == o.texto && cor == o.cor; }
};

// Skips empty lines and cuts the first 19 characters, the length of a stamp such as "15/03/2024
// 10:00:00", so tests can compare fixed texts.
QList<Linha> linhas(const LogTela& log)
{
    QList<Linha> r;
    for (const LogTela::Linha& l : log.conteudo())
        if (!l.texto.isEmpty())
            r.append({l.texto.mid(19), l.cor});
    return r;
}

// An adapter that records what the service asks of it.
struct AdaptadorTeste : Adaptador {
    // The adapter calls the service's timer through f, so f must outlive it.
    explicit AdaptadorTeste(ServicoPosto& f) : f(f) {}
    void conectar() override
    {
        chamadas << QStringLiteral("conectar");
        if (falharConexao)
            throw Erro(QStringLiteral("sem link"));
    }
    void ajustarCalendario() override { chamadas << QStringLiteral("calendario"); }
    void processar() override
    {
        chamadas << QStringLiteral("processar");
        // Records the poll interval while a cycle runs; temporizadorComAdaptador expects 0 at that
        // moment.
        intervaloNoCiclo = f.Timer1->interval();
        if (falharCiclo)
            throw Erro(QStringLiteral("ciclo falhou"));
    }
    void fecharPorta() override { chamadas << QStringLiteral("fecharPorta"); }

    ServicoPosto& f;
    QStringList chamadas;
    int intervaloNoCiclo = -1;
    bool falharConexao = false;
    bool falharCiclo = false;
};


// True only if the command port accepts within 3 s and answers CONEXAO with exactly "OK\r\n"; a
// listener that answers anything else counts as not listening.
bool escutando5088()
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, TemposServico::atual().portaComandos);
    if (!s.waitForConnected(3000))
        return false;
    s.write("CONEXAO\n");
    return s.waitForReadyRead(3000) && s.readAll() == "OK\r\n";
}

}

class TstServico : public QObject {
    Q_OBJECT

    std::unique_ptr<PostoTeste> posto;
    // Restarted by init on each test's own posto.db; some tests stop it to close the gate.
    ServidorRestTeste rest;
    std::unique_ptr<ServicoPosto> f;
    // Points at the adapter in slot 0, which f->adaptadores owns; it is invalid once cleanup
    // resets f.
    AdaptadorTeste* adaptador = nullptr;

    QString geral() const { return posto->pasta.filePath(QStringLiteral("ConfigGeral.ini")); }
    QString banco() const { return posto->pasta.filePath(QStringLiteral("Config.ini")); }

    void cifrar(const QString& arquivo, const QString& chave, const QString& valor)
    {
        posto->cifrar(QFileInfo(arquivo).fileName(), chave, valor);
    }

    // In these tests concentrador 0 selects slot 0 (adaptador) and 4 selects slot 4; 1 has no
    // adapter. comunicacao 0 sets vIP from IP, and 1 sets vPorta from PORTACOM.
    void postoConfigurado(int concentrador, int comunicacao, const QString& portaCom = {})
    {
        ArquivoIni ini(geral());
        ini.gravarInteiro(QStringLiteral("POSTO"), QStringLiteral("CONCENTRADOR"), concentrador);
        ini.gravarInteiro(QStringLiteral("POSTO"), QStringLiteral("COMUNICACAO"), comunicacao);
        ini.gravarTexto(QStringLiteral("POSTO"), QStringLiteral("PORTACOM"), portaCom);
        ini.gravarTexto(QStringLiteral("POSTO"), QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
    }

    QList<Linha> status() const { return linhas(f->logStatus); }
    bool rodando() const { return f->estado() == ServicoPosto::Estado::Rodando; }

private slots:
    // A command port of its own, so the test runs beside others.
    void initTestCase() { qputenv("BRIMO_PORTA_COMANDOS", QByteArray::number(portaLivre())); }

    // A fresh station folder per test. The gate is started on its posto.db, and the connection
    // data names the gate's port. Concentrador 1 means no adapter runs. The data module is
    // disconnected so each test starts with no open session.
    void init()
    {
        posto = std::make_unique<PostoTeste>();
        rest.iniciar(posto->pasta.filePath(QStringLiteral("posto.db")), Usuario, Senha);
        posto->gravarDados(rest.porta, Usuario, Senha);
        postoConfigurado(1, 0);
        posto->dm.Conexao.desconectar();
        f = std::make_unique<ServicoPosto>(posto->dm);
        auto a = std::make_unique<AdaptadorTeste>(*f);
        adaptador = a.get();
        // Only slots 0 and 4 are filled; both record their calls.
        f->adaptadores[0] = std::move(a);
        f->adaptadores[4] = std::make_unique<AdaptadorTeste>(*f);
    }

    // The service is stopped with "P" and its command server closed even when Parado, because
    // serialSemPorta leaves the server listening in that state. The service is destroyed before
    // the gate and the folder, since it holds posto->dm.
    void cleanup()
    {
        if (f->estado() != ServicoPosto::Estado::Parado)
            f->ControlarServico(QStringLiteral("P"));
        f->IdTCPServer1.desativar();
        f.reset();
        rest.parar();
        posto.reset();
    }

    // estrago names what init's working setup loses before the check; an empty value breaks
    // nothing.
    void verificacaoInterativa_data()
    {
        QTest::addColumn<QString>("estrago");
        QTest::addColumn<QString>("linha");
        QTest::addColumn<LogTela::Cor>("cor");
        QTest::addColumn<QString>("conectado");
        QTest::newRow("ambos no ar") << "" << " - Conectado ao Servidor..." << LogTela::Verde << "S";
        QTest::newRow("rest parado") << "rest" << " - Erro de Conexão ao Servidor..." << LogTela::Vermelho << "N";
        QTest::newRow("senha errada") << "senha" << " - Erro de Conexão ao Servidor..." << LogTela::Vermelho << "N";
        QTest::newRow("sem configuracao") << "arquivos" << " - Servidor Não Encontrado..." << LogTela::Vermelho << "N";
        QTest::newRow("porta nao numerica") << "porta" << " - Servidor Não Encontrado..." << LogTela::Vermelho << "N";
        QTest::newRow("cifra invalida") << "cifra" << " - Servidor Não Encontrado..." << LogTela::Vermelho << "N";
        QTest::newRow("banco inexistente") << "banco" << " - Servidor Não Encontrado..." << LogTela::Vermelho << "N";
    }
    void verificacaoInterativa()
    {
        QFETCH(QString, estrago);
        QFETCH(QString, linha);
        QFETCH(LogTela::Cor, cor);
        QFETCH(QString, conectado);
        if (estrago == QLatin1String("rest"))
            rest.parar();
        else if (estrago == QLatin1String("senha"))
            cifrar(geral(), QStringLiteral("API_S"), QStringLiteral("outra"));
        else if (estrago == QLatin1String("arquivos"))
            QVERIFY(QFile::remove(geral()) && QFile::remove(banco()));
        else if (estrago == QLatin1String("porta"))
            cifrar(banco(), QStringLiteral("PORTA"), QStringLiteral("14x3"));
        else if (estrago == QLatin1String("cifra"))
            ArquivoIni(banco()).gravarTexto(QStringLiteral("DADOS"), QStringLiteral("SERVIDOR"), QStringLiteral("Z1Q"));
        else if (estrago == QLatin1String("banco"))
            cifrar(banco(), QStringLiteral("SERVIDOR"), QStringLiteral("sqlite:nao-existe.db"));
        // Forced true so the test shows whether the interactive check clears it.
        f->vBancoAtivo = true;

        // "I" is the interactive check, which always writes a first line and its result line to
        // the status log.
        f->VerificarConexao(QStringLiteral("I"));

        const QList<Linha> esperado{{QStringLiteral(" - Verificação de Conexão Com o Servidor..."), LogTela::Preto},
                                    {linha, cor}};
        QCOMPARE(status(), esperado);
        QCOMPARE(f->vConctado, conectado);
        // Interactive checks leave the gate alone unless they fail with an error.
        QCOMPARE(f->vBancoAtivo, !linha.contains(QStringLiteral("Não Encontrado")));
    }

    // Every periodic check asks the gate again: with both servers up the gate opens on
    // every tick, and a gate server that stops closes it at the next one.
    void verificacaoPeriodica()
    {
        // Three periodic ticks in a row show the gate opens again on each tick, not only on the
        // first.
        for (int tique = 0; tique < 3; ++tique) {
            f->VerificarConexao(QStringLiteral("A"));
            QVERIFY2(f->vBancoAtivo, qPrintable(QStringLiteral("tique %1").arg(tique)));
        }
        // A periodic check writes nothing to the status log, whether the gate server answers or
        // not.
        QVERIFY(status().isEmpty());
        rest.parar();
        f->VerificarConexao(QStringLiteral("A"));
        QVERIFY(!f->vBancoAtivo);
        QCOMPARE(f->vConctado, QStringLiteral("N"));
        QVERIFY(status().isEmpty());
    }

    // The connection works, so vConctado is "S", but an empty contribuinte table keeps the gate
    // closed.
    void verificacaoPeriodicaSemContribuinte()
    {
        posto->dm.Conexao.conectar();
        posto->executar(QStringLiteral("delete from contribuinte"));
        f->VerificarConexao(QStringLiteral("A"));
        QVERIFY(!f->vBancoAtivo);
        QCOMPARE(f->vConctado, QStringLiteral("S"));
    }

    void verificacaoPeriodicaSemServidor()
    {
        // An empty PORTA makes the server unknown; unlike a gate failure, this periodic fault does
        // reach the status log.
        cifrar(geral(), QStringLiteral("PORTA"), QString());
        f->VerificarConexao(QStringLiteral("A"));
        QCOMPARE(status(), (QList<Linha>{{QStringLiteral(" - Servidor Não Encontrado..."), LogTela::Vermelho}}));
        QVERIFY(!f->vBancoAtivo);
    }

    // A vendor without an adapter: the service runs, ticks check the connection only.
    void inicioSemAdaptadorEParada()
    {
        // btnIniciarClick toggles the service: this call starts it, and the one below stops it.
        f->btnIniciarClick();
        const QList<Linha> esperado{
            {QStringLiteral(" - Inicializando..."), LogTela::Preto},
            {QStringLiteral(" - Verificação de Conexão Com o Servidor..."), LogTela::Preto},
            {QStringLiteral(" - Conectado ao Servidor..."), LogTela::Verde},
            {QStringLiteral(" - Inicializado Serviço do Posto ..."), LogTela::Preto},
            {QStringLiteral(" - Serviço do Posto Inicializado..."), LogTela::Verde}};
        QCOMPARE(status(), esperado);
        QVERIFY(rodando());
        QVERIFY(f->Timer1->isActive());
        // With no adapter the poll interval is 2000 ms from the start.
        QCOMPARE(f->Timer1->interval(), 2000);
        QVERIFY(f->TimerMemoria->isActive());
        QVERIFY(escutando5088());
        QVERIFY(f->vIP.isEmpty());

        // Calling the handler directly runs exactly one tick. Slot 1 has no adapter, so nothing is
        // recorded.
        f->Timer1Timer();
        QCOMPARE(f->Timer1->interval(), 2000);
        QVERIFY(adaptador->chamadas.isEmpty());

        f->btnIniciarClick();
        QCOMPARE(status().last(), (Linha{QStringLiteral(" - Serviço do Posto Parado..."), LogTela::Vermelho}));
        QCOMPARE(f->estado(), ServicoPosto::Estado::Parado);
        QVERIFY(!f->Timer1->isActive());
        // Stopping zeroes the interval and closes both the database session and the REST client.
        QCOMPARE(f->Timer1->interval(), 0);
        QVERIFY(!f->TimerMemoria->isActive());
        QVERIFY(!escutando5088());
        QVERIFY(!posto->dm.Conexao.conectado());
        QVERIFY(!posto->dm.RESTDataBase.ativo());
    }

    // The poll timer through the service's life with an adapter.
    void temporizadorComAdaptador()
    {
        postoConfigurado(0, 0);
        f->btnIniciarClick();
        QCOMPARE(status().last(),
                 (Linha{QStringLiteral(" - Protocolo Companytec IP 127.0.0.1 ..."), LogTela::Azul}));
        QCOMPARE(adaptador->chamadas, (QStringList{"conectar", "calendario"}));
        QVERIFY(f->Timer1->isActive());
        // The start leaves 10000 ms. A tick sets the interval to 0 while processar runs and to
        // 2000 afterwards.
        QCOMPARE(f->Timer1->interval(), 10000);
        QCOMPARE(f->vTipo, QStringLiteral("0"));
        QCOMPARE(f->vIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(f->vPorta, 0);

        f->Timer1Timer();
        QCOMPARE(adaptador->intervaloNoCiclo, 0);
        QCOMPARE(f->Timer1->interval(), 2000);

        // A cycle that raises: the error stops at the timer's handler, in
        // LogAutomacao.txt, and the next tick still comes.
        adaptador->falharCiclo = true;
        // Emitting timeout goes through the connected handler, so the Erro thrown by processar is
        // caught there rather than in the test.
        emit f->Timer1->timeout();
        QCOMPARE(f->Timer1->interval(), 2000);
        QVERIFY(f->Timer1->isActive());
        QCOMPARE(linhasDoLog(), QStringList{QStringLiteral("-ciclo falhou")});

        // A closed gate runs no cycle and leaves the interval as it was.
        rest.parar();
        // 1234 is a marker: any change made by the tick would show.
        f->Timer1->setInterval(1234);
        f->Timer1Timer();
        QCOMPARE(f->Timer1->interval(), 1234);
        // One processar from the normal tick and one from the failing tick; the closed-gate tick
        // adds none.
        QCOMPARE(adaptador->chamadas.count(QStringLiteral("processar")), 2);
    }

    void erroDeConexaoDoAdaptador()
    {
        postoConfigurado(0, 0);
        // conectar throws, yet the service still runs; the error goes to the fueling log, not the
        // status log.
        adaptador->falharConexao = true;
        f->btnIniciarClick();
        QVERIFY(rodando());
        QCOMPARE(f->Timer1->interval(), 10000);  // set again by the clock step
        QVERIFY(f->logAbastecimentos.texto().endsWith(QLatin1String("- Erro ao ConectarCompanyTec: sem link")));
    }

    // A serial medium with an empty port field fails half-way: the server keeps
    // listening, and a later start leaves it as it is instead of binding twice.
    void serialSemPorta()
    {
        // A serial medium with an empty PORTACOM fails on integer parsing of ''. The service ends
        // Parado, but the poll timer and the command port stay active.
        postoConfigurado(0, 1, QString());
        f->btnIniciarClick();
        const QList<Linha> log = status();
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].texto.startsWith(QStringLiteral(" - Erro ao Iniciar o Serviço...'' não é um valor inteiro válido")));
        QCOMPARE(log[0].cor, LogTela::Vermelho);
        QCOMPARE(f->estado(), ServicoPosto::Estado::Parado);
        QVERIFY(f->Timer1->isActive());
        QVERIFY(escutando5088());

        // The second start with port 3 reuses the listening command server and reaches Rodando.
        postoConfigurado(0, 1, QStringLiteral("3"));
        f->btnIniciarClick();
        QVERIFY(rodando());
        QCOMPARE(f->vPorta, 3);
        QVERIFY(f->vIP.isEmpty());
        QVERIFY(escutando5088());
    }

    // Another program on the command port: the start says so instead of failing silently.
    void portaDeComandosOcupada()
    {
        // Binds the command port first, so the service's own listen fails.
        QTcpServer ocupante;
        QVERIFY(ocupante.listen(QHostAddress(QStringLiteral("127.0.0.1")), TemposServico::atual().portaComandos));
        f->btnIniciarClick();
        const QList<Linha> log = status();
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].texto.startsWith(
            QStringLiteral(" - Erro ao Iniciar o Serviço...Não foi possível escutar em 127.0.0.1:%1: ")
                .arg(TemposServico::atual().portaComandos)));
        QCOMPARE(log[0].cor, LogTela::Vermelho);
        QCOMPARE(f->estado(), ServicoPosto::Estado::Parado);
        // The timer never starts when the listen fails.
        QVERIFY(!f->Timer1->isActive());
    }

    void inicioComVerificacaoFalha()
    {
        // With the gate down, the start check fails and the service stops at once, without opening
        // the command port.
        rest.parar();
        f->btnIniciarClick();
        const QList<Linha> esperado{
            {QStringLiteral(" - Inicializando..."), LogTela::Preto},
            {QStringLiteral(" - Verificação de Conexão Com o Servidor..."), LogTela::Preto},
            {QStringLiteral(" - Erro de Conexão ao Servidor..."), LogTela::Vermelho},
            {QStringLiteral(" - Serviço do Posto Parado..."), LogTela::Vermelho}};
        QCOMPARE(status(), esperado);
        QCOMPARE(f->estado(), ServicoPosto::Estado::Parado);
        QVERIFY(!escutando5088());
    }

    // A cause that lasts writes one line, not one per tick; the screen keeps its texts.
    void causaUmaVezPorMudanca_data()
    {
        // Each causa is only the start of the line; what follows varies with the system's error
        // text.
        QTest::addColumn<QString>("estrago");
        QTest::addColumn<QString>("causa");  // the start of the line
        QTest::newRow("porta nao numerica") << "porta"
                                            << " - Servidor Não Encontrado: Config.ini [DADOS] PORTA: '14x3' não "
                                               "é um valor inteiro válido";
        QTest::newRow("cifra invalida") << "cifra"
                                        << " - Servidor Não Encontrado: Config.ini [DADOS] SERVIDOR: valor cifrado "
                                           "inválido";
        QTest::newRow("banco inexistente") << "banco"
                                           << " - Servidor Não Encontrado: Banco de dados não conectou: Banco de "
                                              "dados SQLite não encontrado: ";
        QTest::newRow("ConfigGeral ilegivel") << "ilegivel" << " - ConfigGeral.ini não pode ser lido: ";
        QTest::newRow("Config ausente") << "ausente" << " - Servidor Não Encontrado: Config.ini não encontrado: ";
        QTest::newRow("portao parado") << "rest"
                                       << " - Erro de Conexão ao Servidor: Falha na comunicação com o servidor "
                                          "REST 127.0.0.1:";
        QTest::newRow("senha errada") << "senha" << " - Erro de Conexão ao Servidor: O servidor REST 127.0.0.1:";
        QTest::newRow("sem contribuinte") << "contribuinte"
                                          << " - Tabela contribuinte sem registros: nenhum ciclo é executado";
    }
    void causaUmaVezPorMudanca()
    {
        QFETCH(QString, estrago);
        QFETCH(QString, causa);
        if (estrago == QLatin1String("porta"))
            cifrar(banco(), QStringLiteral("PORTA"), QStringLiteral("14x3"));
        else if (estrago == QLatin1String("cifra"))
            ArquivoIni(banco()).gravarTexto(QStringLiteral("DADOS"), QStringLiteral("SERVIDOR"), QStringLiteral("Z1Q"));
        else if (estrago == QLatin1String("banco"))
            cifrar(banco(), QStringLiteral("SERVIDOR"), QStringLiteral("sqlite:nao-existe.db"));
        else if (estrago == QLatin1String("ilegivel"))
            QVERIFY(QFile::remove(geral()) && QDir().mkdir(geral()));  // unreadable, also for root
        else if (estrago == QLatin1String("rest"))
            rest.parar();
        else if (estrago == QLatin1String("ausente"))
            QVERIFY(QFile::remove(banco()));
        else if (estrago == QLatin1String("senha"))
            cifrar(geral(), QStringLiteral("API_S"), QStringLiteral("outra"));
        else if (estrago == QLatin1String("contribuinte"))
            criarBanco(posto->pasta.filePath(QStringLiteral("posto.db")), "delete from contribuinte;");

        // Three periodic ticks and one interactive check, all with the same cause, must write a
        // single line.
        for (int tique = 0; tique < 3; ++tique)
            f->VerificarConexao(QStringLiteral("A"));
        f->VerificarConexao(QStringLiteral("I"));
        QVERIFY(!f->vBancoAtivo);
        const QStringList log = linhasDoLog();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].startsWith(causa), qPrintable(log[0]));
        QVERIFY(!log[0].contains(Senha));
        // "outra" is the wrong password that the "senha" row writes.
        QVERIFY(!log[0].contains(QStringLiteral("outra")));
    }

    // A new cause writes its line; the end of the fault writes one more, and the same
    // fault later is written again.
    void causaMudaENormaliza()
    {
        rest.parar();
        f->VerificarConexao(QStringLiteral("A"));
        cifrar(banco(), QStringLiteral("PORTA"), QStringLiteral("x"));
        f->VerificarConexao(QStringLiteral("A"));
        f->VerificarConexao(QStringLiteral("A"));
        rest.iniciar(posto->pasta.filePath(QStringLiteral("posto.db")), Usuario, Senha);
        posto->gravarDados(rest.porta, Usuario, Senha);
        f->VerificarConexao(QStringLiteral("A"));
        f->VerificarConexao(QStringLiteral("A"));
        QVERIFY(f->vBancoAtivo);
        rest.parar();
        f->VerificarConexao(QStringLiteral("A"));
        const QStringList log = linhasDoLog();
        QCOMPARE(log.size(), 4);
        QVERIFY(log[0].startsWith(QStringLiteral(" - Erro de Conexão ao Servidor: ")));
        QCOMPARE(log[1], QStringLiteral(" - Servidor Não Encontrado: Config.ini [DADOS] PORTA: 'x' não é um valor inteiro válido"));
        QCOMPARE(log[2], QStringLiteral(" - Conexão com o servidor restabelecida"));
        QVERIFY(log[3].startsWith(QStringLiteral(" - Erro de Conexão ao Servidor: ")));
    }

    // The probe runs at the start and after a failure, not at every tick. A failed
    // probe drops the session: the next check opens a fresh one, here on the database
    // the settings name by then, where the old session would fail for ever.
    void sondaFalhaAbreSessaoNova()
    {
        // The first check probes the database and opens the session.
        f->VerificarConexao(QStringLiteral("A"));
        QVERIFY(f->vBancoAtivo);
        // VACUUM INTO copies the open posto.db to reserva.db, and Config.ini then names the copy.
        criarBanco(posto->pasta.filePath(QStringLiteral("posto.db")),
                   ("vacuum into '" + posto->pasta.filePath(QStringLiteral("reserva.db")) + "';").toUtf8().constData());
        cifrar(banco(), QStringLiteral("SERVIDOR"), QStringLiteral("sqlite:reserva.db"));
        // The open session's database loses the probe's table behind its back.
        criarBanco(posto->pasta.filePath(QStringLiteral("posto.db")), "drop table contribuinte;");
        // No probe runs on a check that follows a success, so neither the dropped table nor the
        // new SERVIDOR is seen yet.
        f->VerificarConexao(QStringLiteral("A"));
        QVERIFY(f->vBancoAtivo);   // nothing failed since the last probe
        {
            // A query of the cycle meets the fault.
            auto lk = posto->dm.travar();
            posto->dm.sqltemp.definirSql(QStringLiteral("select id from contribuinte"));
            QVERIFY_THROWS_EXCEPTION(Erro, posto->dm.sqltemp.abrir());
        }
        // This check probes, fails and drops the session, closing the gate.
        f->VerificarConexao(QStringLiteral("A"));
        QVERIFY(!f->vBancoAtivo);
        QCOMPARE(status().last().texto, QStringLiteral(" - Servidor Não Encontrado..."));
        QVERIFY(linhasDoLog().value(0).startsWith(
            QStringLiteral(" - Servidor Não Encontrado: Banco de dados não respondeu: ")));
        // A fresh session opens on the database the settings now name, reserva.db.
        f->VerificarConexao(QStringLiteral("A"));
        QVERIFY(f->vBancoAtivo);
        QCOMPARE(posto->dm.Conexao.arquivoSqlite(), posto->pasta.filePath(QStringLiteral("reserva.db")));
    }

    // A fault on every tick clears the status log at 1000 lines, as the fueling log is.
    void logDeStatusLimitado()
    {
        // An empty PORTA writes a status line on every tick; 2500 ticks run far past the 1000-line
        // cap.
        cifrar(geral(), QStringLiteral("PORTA"), QString());
        for (int tique = 0; tique < 2500; ++tique)
            f->VerificarConexao(QStringLiteral("A"));
        // The log is cleared at the cap rather than trimmed, so only an upper bound holds.
        QVERIFY(f->logStatus.linhas() <= 1000);
        QCOMPARE(status().last().texto, QStringLiteral(" - Servidor Não Encontrado..."));
    }

    // A COM port the vendor libraries cannot address is refused before anything opens it.
    void portaSerialForaDaFaixa_data()
    {
        QTest::addColumn<QString>("porta");
        QTest::addColumn<bool>("aceita");
        // The accepted range is 1 to 255. Rejected ports never reach conectar, and vPorta stays 0.
        QTest::newRow("99999") << "99999" << false;
        QTest::newRow("256") << "256" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("255") << "255" << true;
        QTest::newRow("1") << "1" << true;
    }
    void portaSerialForaDaFaixa()
    {
        QFETCH(QString, porta);
        QFETCH(bool, aceita);
        postoConfigurado(0, 1, porta);
        f->btnIniciarClick();
        QCOMPARE(rodando(), aceita);
        QCOMPARE(adaptador->chamadas.contains(QStringLiteral("conectar")), aceita);
        QCOMPARE(f->vPorta, aceita ? porta.toInt() : 0);
        if (!aceita)
            QCOMPARE(status(), (QList<Linha>{{QStringLiteral(" - Erro ao Iniciar o Serviço...Porta COM %1 inválida: "
                                                             "use um número de 1 a 255").arg(porta),
                                              LogTela::Vermelho}}));
    }

    // Stopping calls fecharPorta on slot 4 only when concentrador 4 selected it; with concentrador
    // 0 slot 4 is never used.
    void paradaFechaPortaSoDoVLTech_data()
    {
        QTest::addColumn<int>("concentrador");
        QTest::addColumn<int>("fechamentos");
        QTest::newRow("companytec") << 0 << 0;
        QTest::newRow("vltech") << 4 << 1;
    }
    void paradaFechaPortaSoDoVLTech()
    {
        QFETCH(int, concentrador);
        QFETCH(int, fechamentos);
        postoConfigurado(concentrador, 0);
        // Start, then stop.
        f->btnIniciarClick();
        f->btnIniciarClick();
        // The cast holds because init put an AdaptadorTeste in slot 4.
        auto* vltech = static_cast<AdaptadorTeste*>(f->adaptadores[4].get());
        QCOMPARE(int(vltech->chamadas.count(QStringLiteral("fecharPorta"))), fechamentos);
        QCOMPARE(f->estado(), ServicoPosto::Estado::Parado);
    }
};

// A GUI-less main: the service core runs without any widget application.
QTEST_GUILESS_MAIN(TstServico)
#include "tst_servico.moc"
