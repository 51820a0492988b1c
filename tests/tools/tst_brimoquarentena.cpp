// brimo-quarentena on a real station folder: the list shows every kept value with
// control characters made visible, and a fueling sent back lands in its vendor's spool.
#include "station/AbastecimentosPendentes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Execucao {
    int codigo;
    QString saida;   // stdout and stderr
};

Execucao brimoQuarentena(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(BRIMO_BIN_DIR "/brimo-quarentena"), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

}

class TstBrimoQuarentena : public QObject {
    Q_OBJECT

    QTemporaryDir pasta_;
    QString arquivo() const { return pasta_.filePath(QStringLiteral("AbastecimentosPendentes.db")); }

private slots:
    void listaEReenvia()
    {
        qint64 id = 0;
        {
            AbastecimentosPendentes a(arquivo());
            id = a.quarentenar({0, QStringLiteral("VLTECH"), QString::fromUtf8("Sem preço unitário para o canal 09"), {},
                                QStringLiteral("0109\x1b[2J"), QStringLiteral("nBico: 09\nValor: 00000000"), "{}"});
        }
        const Execucao lista = brimoQuarentena({"--pasta", pasta_.path()});
        QCOMPARE(lista.codigo, 0);
        for (const QString& parte : {QString::number(id) + "  ", QStringLiteral("VLTECH"),
                                     QString::fromUtf8("motivo: Sem preço unitário para o canal 09"),
                                     QStringLiteral("texto bruto: 0109\\x1b[2J"), QStringLiteral("    nBico: 09"),
                                     QStringLiteral("    Valor: 00000000")})
            QVERIFY2(lista.saida.contains(parte), qPrintable(lista.saida));
        QVERIFY(!lista.saida.contains(QChar(0x1b)));

        const Execucao reenvio = brimoQuarentena({"--pasta", pasta_.path(), "--reenviar", QString::number(id)});
        QCOMPARE(reenvio.codigo, 0);
        AbastecimentosPendentes a(arquivo());
        QVERIFY(a.quarentena().isEmpty());
        QCOMPARE(a.pendentes(QStringLiteral("VLTECH")).size(), 1);
        QVERIFY(brimoQuarentena({"--pasta", pasta_.path()}).saida.contains(QStringLiteral("Nenhum abastecimento")));
    }

    void erros_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("sem pasta") << QStringList{} << "informe em --pasta";
        QTest::newRow("pasta sem arquivo") << QStringList{"--pasta", "/"} << "informe em --pasta";
        QTest::newRow("número inválido") << QStringList{"--reenviar", "x"} << "--reenviar: número inválido: x";
        QTest::newRow("número ausente") << QStringList{"--reenviar", "999"} << "nenhum abastecimento em quarentena com o número 999";
    }
    void erros()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mensagem);
        AbastecimentosPendentes(arquivo()).abrir();
        if (!args.contains(QStringLiteral("--pasta")) && !args.isEmpty())
            args << "--pasta" << pasta_.path();
        const Execucao e = brimoQuarentena(args);
        QCOMPARE(e.codigo, 2);
        QVERIFY2(e.saida.contains(mensagem), qPrintable(e.saida));
    }
};

QTEST_GUILESS_MAIN(TstBrimoQuarentena)
#include "tst_brimoquarentena.moc"
