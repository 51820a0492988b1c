// The status page's address and password rules, on a real server: where it listens,
// when it refuses to start and says why, and what a request needs.
#include "PedidoHttp.h"

#include "app/AplicacaoPosto.h"
#include "service/ServicoPosto.h"
#include "base/ArquivoIni.h"
#include "base/LogTela.h"
#include "painel/ConfiguracaoPainel.h"
#include "painel/PainelStatus.h"
#include "painel/ServidorPainel.h"
#include "tests/suporte/AmbientePrograma.h"
#include "tests/suporte/PostoTeste.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

class TstConfiguracaoPainel : public QObject {
    Q_OBJECT
    // A port of its own, so programs of other tests never hold it.
    const int Porta = portaLivre();

private slots:
    // Each row sets ENDERECO, PORTA and SENHA in the station's configuration. An empty motivo
    // means the page must start; otherwise it is text the refusal log line must contain.
    void regras_data()
    {
        QTest::addColumn<QString>("endereco");
        QTest::addColumn<int>("porta");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("motivo");   // empty: it starts

        QTest::newRow("local sem senha") << "127.0.0.1" << Porta << "" << "";
        QTest::newRow("local por padrão") << "" << Porta << "" << "";
        QTest::newRow("local com senha") << "127.0.0.1" << Porta << "s3nha do painel" << "";
        // Listening on every interface without a password is refused, while the same address with
        // a password is accepted.
        QTest::newRow("todas as interfaces sem senha") << "0.0.0.0" << Porta << "" << "não é local";
        QTest::newRow("todas as interfaces com senha") << "0.0.0.0" << Porta << "s3nha do painel" << "";
        QTest::newRow("endereço de rede sem senha") << "192.168.0.10" << Porta << "" << "não é local";
        QTest::newRow("endereço que não é desta máquina") << "192.0.2.1" << Porta << "s3nha" << "não pôde ser aberto";
        QTest::newRow("endereço que não é IP") << "posto.local" << Porta << "s3nha" << "ENDERECO \"posto.local\" inválido";
        // 70000 is above the 16-bit port range, so it is rejected before any socket is opened.
        QTest::newRow("porta fora da faixa") << "127.0.0.1" << 70000 << "" << "PORTA 70000 inválida";
    }
    void regras()
    {
        QFETCH(QString, endereco);
        QFETCH(int, porta);
        QFETCH(QString, senha);
        QFETCH(QString, motivo);

        PostoTeste posto;
        ArquivoIni ini(posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")));
        ini.gravarTexto(ConfiguracaoPainel::Secao, QStringLiteral("ENDERECO"), endereco);
        ini.gravarInteiro(ConfiguracaoPainel::Secao, QStringLiteral("PORTA"), porta);
        if (!senha.isEmpty()) {
            ConfiguracaoPainel::definirSenha(senha);
            // The password is written by definirSenha, and the file must not hold it as plain
            // text.
            QVERIFY(!ini.lerTexto(ConfiguracaoPainel::Secao, QStringLiteral("SENHA")).contains(senha));
        }

        ServicoPosto servico(posto.dm);
        PainelStatus painel(servico);
        // The page is started by the service-started notification, as in the running program.
        painel.servicoIniciado(servico);

        const QString url = QStringLiteral("http://127.0.0.1:%1/estado.json").arg(Porta);
        if (!motivo.isEmpty()) {
            // Port 0 and status 0 (no connection) together show that nothing listens after a
            // refusal.
            QCOMPARE(painel.porta(), quint16(0));
            QCOMPARE(pedirHttp(url).status, 0);
            const QString linha = QStringLiteral(" - Painel de status não iniciado: ");
            QVERIFY2(servico.logStatus.texto().contains(linha) && servico.logStatus.texto().contains(motivo),
                     qPrintable(servico.logStatus.texto()));
            // Besides the service's status log, the reason must be the last line written to the
            // log.
            QVERIFY(linhasDoLog().constLast().startsWith(linha));
            QVERIFY(linhasDoLog().constLast().contains(motivo));
            return;
        }
        QCOMPARE(painel.porta(), quint16(Porta));
        QVERIFY(servico.logStatus.texto().contains(QStringLiteral(" - Painel de status em http://")));
        // Without a password every request is served. With one, a missing or wrong password gets
        // 401 and only the right one gets 200.
        if (senha.isEmpty()) {
            QCOMPARE(pedirHttp(url).status, 200);
        } else {
            QCOMPARE(pedirHttp(url).status, 401);
            QCOMPARE(pedirHttp(url, QStringLiteral("outra senha")).status, 401);
            QCOMPARE(pedirHttp(url, senha).status, 200);
            QCOMPARE(pedirHttp(url, senha).status, 200);   // the remembered credentials
        }
        // Nothing but reading: no other method is served.
        QCOMPARE(pedirHttp(url, senha, "POST").status, 404);
        // Also checked on the root path with DELETE, so the refusal does not depend on the path.
        QCOMPARE(pedirHttp(QStringLiteral("http://127.0.0.1:%1/").arg(Porta), senha, "DELETE").status, 404);
    }

    // Idle connections hold the page only up to the bound, and it answers again once
    // they are gone; connections that ended free their places.
    void conexoesLimitadas()
    {
        // Only the port is set, so the page runs local and without a password, as in the "local
        // por padrão" row.
        PostoTeste posto;
        ArquivoIni(posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")))
            .gravarInteiro(ConfiguracaoPainel::Secao, QStringLiteral("PORTA"), Porta);
        ServicoPosto servico(posto.dm);
        PainelStatus painel(servico);
        painel.servicoIniciado(servico);
        const QString url = QStringLiteral("http://127.0.0.1:%1/metrics").arg(Porta);
        // Three times the bound of requests in a row all succeed, which shows that ended
        // connections give back their places.
        for (int i = 0; i < 3 * ServidorPainel::MaximoConexoes; ++i)
            QCOMPARE(pedirHttp(url).status, 200);

        std::vector<std::unique_ptr<QTcpSocket>> ociosas;
        // Eight more idle sockets than the bound, each connected but never sending a request.
        for (int i = 0; i < ServidorPainel::MaximoConexoes + 8; ++i) {
            ociosas.push_back(std::make_unique<QTcpSocket>());
            ociosas.back()->connectToHost(QHostAddress::LocalHost, Porta);
            QVERIFY(ociosas.back()->waitForConnected(5000));
        }
        // Once the page's thread took them all (later under load), no place is left.
        QTRY_COMPARE(pedirHttp(url).status, 0);
        // Destroying the sockets closes them, which must give the page its places back.
        ociosas.clear();
        QTRY_COMPARE(pedirHttp(url).status, 200);
    }
};

int main(int argc, char** argv)
{
    // AplicacaoPosto wraps the application object the program itself uses, so the test runs under
    // the same setup.
    AplicacaoPosto<QApplication> app(argc, argv);
    TstConfiguracaoPainel t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_configuracaopainel.moc"
