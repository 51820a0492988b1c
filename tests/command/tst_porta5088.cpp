#include "base/Erro.h"
#include "command/ServidorComandos.h"
#include "station/uDM.h"
#include "tests/suporte/ClienteLinha.h"

#include <QtTest>

// The default binding, and a start on a server that already listens.
class TstPorta5088 : public QObject {
    Q_OBJECT
private slots:
    void ativarPadrao()
    {
        Tdm dm;
        FilaComandos fila;
        ServidorComandos servidor(dm, fila);
        servidor.ativar();
        QVERIFY(servidor.ativo());
        QCOMPARE(servidor.porta(), quint16(5088));
        QCOMPARE(enviarLinha(5088, "CONEXAO\n").dados, QByteArray("OK\r\n"));

        // A second start leaves the listening server as it is instead of binding again.
        servidor.ativar();
        QVERIFY(servidor.ativo());
        QVERIFY(servidor.ativo());
        QCOMPARE(enviarLinha(5088, "CONEXAO\n").dados, QByteArray("OK\r\n"));

        servidor.desativar();
        QVERIFY(!servidor.ativo());
        QVERIFY(!enviarLinha(5088, "CONEXAO\n", 5000).conectou);

        servidor.ativar();
        QVERIFY(servidor.ativo());
        QCOMPARE(enviarLinha(5088, "CONEXAO\n").dados, QByteArray("OK\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstPorta5088)
#include "tst_porta5088.moc"
