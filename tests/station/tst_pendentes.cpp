// The file of fuelings waiting to be stored: kept across a restart, oldest first,
// and an unusable file raises instead of losing anything.
#include "base/Erro.h"
#include "station/AbastecimentosPendentes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TstPendentes : public QObject {
    Q_OBJECT

    QTemporaryDir pasta_;
    QString arquivo() const { return pasta_.filePath(QStringLiteral("AbastecimentosPendentes.db")); }

    static QStringList textos(AbastecimentosPendentes& p)
    {
        QStringList r;
        for (const AbastecimentosPendentes::Pendente& x : p.pendentes())
            r << QString::fromUtf8(x.dados) + QLatin1Char('|') + x.textoBruto;
        return r;
    }

private slots:
    void init() { QFile::remove(arquivo()); }

    void guardadosSobrevivemAoReinicio()
    {
        qint64 segundo = 0;
        {
            AbastecimentosPendentes p(arquivo());
            p.guardar(QStringLiteral("COMPANYTEC"), "a", QStringLiteral("CT01 É"));
            segundo = p.guardar(QStringLiteral("COMPANYTEC"), "b", QStringLiteral("CT02"));
            p.guardar(QStringLiteral("COMPANYTEC"), "c", QStringLiteral("CT03"));
            p.atualizar(segundo, "b2");
        }
        AbastecimentosPendentes p(arquivo());
        QCOMPARE(textos(p), (QStringList{QString::fromUtf8("a|CT01 É"), "b2|CT02", "c|CT03"}));
        p.remover(segundo);
        QCOMPARE(textos(p), (QStringList{QString::fromUtf8("a|CT01 É"), "c|CT03"}));
        // A removed number is never given again, so the order stays the reading order.
        QVERIFY(p.guardar(QStringLiteral("COMPANYTEC"), "d", QStringLiteral("CT04")) > segundo + 1);
    }

    // A place that cannot hold the file: every use raises, and the file is used as soon
    // as the place can hold it.
    void arquivoInutilizavel()
    {
        QVERIFY(QDir(pasta_.path()).mkpath(arquivo()));   // a folder where the file should be
        AbastecimentosPendentes p(arquivo());
        QVERIFY_THROWS_EXCEPTION(Erro, p.abrir());
        QVERIFY_THROWS_EXCEPTION(Erro, p.guardar(QStringLiteral("COMPANYTEC"), "a", QStringLiteral("CT01")));
        QVERIFY(QDir(arquivo()).removeRecursively());
        p.guardar(QStringLiteral("COMPANYTEC"), "a", QStringLiteral("CT01"));
        QCOMPARE(textos(p), QStringList{"a|CT01"});
    }
};

QTEST_GUILESS_MAIN(TstPendentes)
#include "tst_pendentes.moc"
