// Price commands on the real program with the Companytec stand-in while another program
// holds the station database write-locked: what the stand-in's journal shows the
// concentrator took is what the client is told, and what the price table could not
// follow is in LogAutomacao.txt.
#include "adapters/PassoComando.h"
#include "base/ArquivoIni.h"
#include "tests/command/TravaEscrita.h"
#include "tests/suporte/ClienteLinha.h"
#include "tests/suporte/ProgramaPosto.h"

#include <QJsonArray>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

QByteArray ascii(const QString& texto)
{
    QByteArray b;
    for (char32_t c : texto.toUcs4())
        b += c < 0x80 ? char(c) : '?';
    return b;
}

}

class TstComandosPosto : public QObject {
    Q_OBJECT

private slots:
    // The command a cycle took runs past its lifetime (the bookkeeping waits for the
    // lock and fails) and its client gets that real result; the one behind it in line
    // times out and never reaches the concentrator.
    void precoComBancoTravado()
    {
        ProgramaPosto p;
        p.posto.executar(QStringLiteral("update produtos set valor_venda=5.5 where id=1"));
        ArquivoIni(p.posto.pasta.filePath(QStringLiteral("ConfigGeral.ini")))
            .gravarInteiro(QStringLiteral("POSTO"), QStringLiteral("TEMPO_VIDA_COMANDO"), 1);
        p.iniciar(0, {{"abastecimentos", QJsonArray{}},
                      {"bicos", QJsonObject{{"01", QJsonObject{}}, {"02", QJsonObject{}}}},
                      {"status", QJsonArray{1, 1}}});
        QTRY_VERIFY_WITH_TIMEOUT(enviarLinha(p.portaComandos, "CONEXAO\n", 2000).dados == "OK\r\n", 60000);

        TravaEscrita trava(p.posto.pasta.filePath(QStringLiteral("posto.db")));
        // A cycle may itself be waiting on the lock: a command it did not take within the
        // lifetime times out untouched, and the next one is sent.
        std::unique_ptr<QThread> cliente;
        Resposta resposta;
        QString preco;
        for (int n = 101; n < 200; ++n) {
            if (n % 10 == 0)
                continue;  // the journal writes no trailing zero
            preco = QStringLiteral("6,%1").arg(n);
            const QString chamada = QStringLiteral("SetPrice bico=01 preco=6.%1 decimais=3 resultado=1").arg(n);
            const QByteArray linha = QStringLiteral("|P|1|%1|3|\r\n").arg(preco).toLatin1();
            cliente.reset(QThread::create([&p, &resposta, linha] { resposta = enviarLinha(p.portaComandos, linha, 60000); }));
            cliente->start();
            QTRY_VERIFY_WITH_TIMEOUT(cliente->isFinished() || p.diarioSimulador().contains(chamada), 30000);
            if (p.diarioSimulador().contains(chamada))
                break;
            QVERIFY(cliente->wait());
            QCOMPARE(resposta.dados, QByteArray("Tempo esgotado: comando P nao concluido em 1 s\r\n"));
            QVERIFY(!p.diarioSimulador().join('\n').contains(QStringLiteral("preco=6.%1 ").arg(n)));
            cliente.reset();
        }
        QVERIFY2(cliente, qPrintable(p.saida()));

        const Resposta naFila = enviarLinha(p.portaComandos, "|P|2|7,777|3|\r\n", 30000);
        QCOMPARE(naFila.dados, QByteArray("Tempo esgotado: comando P nao concluido em 1 s\r\n"));
        QVERIFY(cliente->wait());
        QCOMPARE(resposta.dados, ascii(PrecoSemEscrituracao) + "\r\n");
        QCOMPARE(p.real(QStringLiteral("select valor_venda as v from produtos where id=1")), 5.5);
        const QStringList log = linhasDoLog().filter(QString::fromUtf8("diverge"));
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].startsWith(QString::fromUtf8(" - Preço do bico 1 diverge: o concentrador (bico 01) recebeu %1,"
                                                     " a tabela de preços mantém 5,5 (produtos). Causa: ")
                                       .arg(preco)),
                 qPrintable(log[0]));
        trava.soltar();
        QVERIFY(!p.diarioSimulador().join('\n').contains(QStringLiteral("preco=7.777")));
        p.encerrar();
    }
};

QTEST_GUILESS_MAIN(TstComandosPosto)
#include "tst_comandosposto.moc"
