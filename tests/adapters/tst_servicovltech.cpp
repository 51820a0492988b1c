// The service with the real VLTech adapter in slot 4 on the real main window
// (offscreen), a real gate and station database: a station without the VLOne library
// still starts and stops cleanly.
#include "adapters/vltech/AdaptadorVLTech.h"
#include "app/uPrincipal.h"
#include "base/TemposServico.h"
#include "base/ArquivoIni.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "tests/suporte/PostoTeste.h"
#include "tests/suporte/ServidorRestTeste.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class TstServicoVLTech : public QObject {
    Q_OBJECT

private slots:
    // The service starts with the VLTech adapter pointed at an empty folder. The missing library
    // shows as a connection error while the button still turns to Parar. A second click stops the
    // service and closes the command port.
    void semBibliotecaParaPorInteiro()
    {
        PostoTeste posto;
        ServidorRestTeste rest;
        rest.iniciar(posto.pasta.filePath(QStringLiteral("posto.db")), QStringLiteral("posto"), QStringLiteral("senha"));
        posto.gravarDados(rest.porta, QStringLiteral("posto"), QStringLiteral("senha"));
        // Concentrator 4 in the station settings matches adapter slot 4, filled below.
        ArquivoIni(posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")))
            .gravarInteiro(QStringLiteral("POSTO"), QStringLiteral("CONCENTRADOR"), 4);
        posto.dm.Conexao.desconectar();
        // An empty folder is given as the library folder, so no VLOne library can be found.
        QTemporaryDir semBiblioteca;
        ServicoPosto servico(posto.dm);
        TForm1 f(servico);
        auto adaptador = std::make_unique<AdaptadorVLTech>(servico.ambienteAdaptador(), nullptr, semBiblioteca.path());
        // A wait that returns at once keeps the adapter's waits from delaying the test.
        adaptador->definirEspera([](int) {});
        f.servico.adaptadores[4] = std::move(adaptador);

        f.btnIniciarClick();
        QCOMPARE(f.btnIniciar->text(), "Parar");
        QVERIFY(f.Memo1->toPlainText().startsWith(QStringLiteral("Erro Conexão: ")));
        QVERIFY(f.Memo1->toPlainText().contains(QStringLiteral("Biblioteca VLOne não encontrada")));

        f.btnIniciarClick();
        QCOMPARE(f.btnIniciar->text(), "Iniciar");
        QVERIFY(f.MemoLog->toPlainText().endsWith(QStringLiteral(" - Serviço do Posto Parado...")));
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), TemposServico::atual().portaComandos);
        // A connection that fails within 2 s shows the command port closed once the service
        // stopped.
        QVERIFY(!s.waitForConnected(2000));
        // The missing library is also written to the automation log, not only to the screen.
        QVERIFY(LogAutomacao::linhas().join(QLatin1Char('\n')).contains(QStringLiteral("Biblioteca VLOne não encontrada")));
    }
};

QTEST_MAIN(TstServicoVLTech)
#include "tst_servicovltech.moc"
