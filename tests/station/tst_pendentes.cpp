// The file of fuelings waiting to be stored: kept across a restart, oldest first,
// and an unusable file raises instead of losing anything.
#include "base/Erro.h"
#include "station/AbastecimentosPendentes.h"

#include "base/LogAutomacao.h"
#include "base/PastaPosto.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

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
    void initTestCase() { PastaPosto::definir(pasta_.path()); }
    void init()
    {
        for (const QString& f : QDir(pasta_.path()).entryList(QDir::Files))
            QFile::remove(pasta_.filePath(f));
    }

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

    // Every change is in the main file at once: a copy of it alone (as after a kill
    // that lost the write-ahead file) holds every row.
    void semArquivoDeLog()
    {
        AbastecimentosPendentes p(arquivo());
        for (const char* d : {"a", "b", "c"})
            p.guardar(QStringLiteral("COMPANYTEC"), d, QStringLiteral("CT"));
        p.quarentenar({0, QStringLiteral("HIRO"), QStringLiteral("motivo"), {}, QStringLiteral("HR"), {}, "q"});
        const QString copia = pasta_.filePath(QStringLiteral("copia.db"));
        QVERIFY(QFile::copy(arquivo(), copia));
        AbastecimentosPendentes c(copia);
        QCOMPARE(c.pendentes().size(), 3);
        QCOMPARE(c.quarentena().size(), 1);
    }

    // A file that is no readable database is moved aside and named in the log, never
    // silently replaced; a new one takes fuelings.
    void arquivoDanificado_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("vazio") << QByteArray() << "arquivo vazio";
        QTest::newRow("lixo") << QByteArray(8192, 'x') << "file is not a database";
    }
    void arquivoDanificado()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, motivo);
        {
            QFile f(arquivo());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conteudo);
        }
        AbastecimentosPendentes p(arquivo());
        p.guardar(QStringLiteral("VLTECH"), "a", QStringLiteral("VL01"));
        QCOMPARE(textos(p), QStringList{"a|VL01"});
        const QStringList separados = QDir(pasta_.path()).entryList({QStringLiteral("*.danificado-*")}, QDir::Files);
        QCOMPARE(separados.size(), 1);
        QFile separado(pasta_.filePath(separados.first()));
        QVERIFY(separado.open(QIODevice::ReadOnly));
        QCOMPARE(separado.readAll(), conteudo);
        const QString linhas = LogAutomacao::linhas().join(QLatin1Char('\n'));
        QVERIFY2(linhas.contains(motivo) && linhas.contains(separados.first()), qPrintable(linhas));
    }

    // The quarantine keeps every value and sends a fueling back to its vendor's spool;
    // what was stored is remembered until forgotten.
    void quarentenaEMemoria()
    {
        AbastecimentosPendentes p(arquivo());
        const qint64 id = p.guardar(QStringLiteral("COMPANYTEC"), "c", QStringLiteral("CT"));
        p.quarentenarPendente(p.pendentes().first(), QStringLiteral("data ilegível"), QStringLiteral("data: 31/02"));
        QVERIFY(p.pendentes().isEmpty());
        const auto q = p.quarentena();
        QCOMPARE(q.size(), 1);
        QCOMPARE(q.first().fornecedor, QStringLiteral("COMPANYTEC"));
        QCOMPARE(q.first().motivo, QString::fromUtf8("data ilegível"));
        QCOMPARE(q.first().valores, QStringLiteral("data: 31/02"));
        QCOMPARE(q.first().textoBruto, QStringLiteral("CT"));
        QVERIFY(q.first().quando.secsTo(QDateTime::currentDateTime()) < 60);
        QVERIFY(p.reenviar(q.first().id));
        QVERIFY(p.quarentena().isEmpty());
        QCOMPARE(p.pendentes(QStringLiteral("COMPANYTEC")).size(), 1);
        QVERIFY(p.pendentes(QStringLiteral("HIRO")).isEmpty());
        QVERIFY(p.pendentes().first().id > id);

        using M = AbastecimentosPendentes::Memoria;
        const QString hiro = QStringLiteral("HIRO");
        QCOMPARE(p.memoria(hiro, QStringLiteral("HR1")), M::Nenhuma);
        p.pretenderGravar(hiro, QStringLiteral("HR1"));
        QCOMPARE(p.memoria(hiro, QStringLiteral("HR1")), M::Gravando);
        p.lembrarGravado(hiro, QStringLiteral("HR1"));
        p.pretenderGravar(hiro, QStringLiteral("HR1"));   // never undoes what was stored
        QCOMPARE(p.memoria(hiro, QStringLiteral("HR1")), M::Gravado);
        QCOMPARE(p.memoria(QStringLiteral("VLTECH"), QStringLiteral("HR1")), M::Nenhuma);
        p.esquecerGravado(hiro, QStringLiteral("HR1"));
        QCOMPARE(p.memoria(hiro, QStringLiteral("HR1")), M::Nenhuma);

        // A quarantined fueling the concentrator still holds is remembered with it.
        p.quarentenarRetido({0, hiro, QStringLiteral("motivo"), {}, QStringLiteral("HR2"), {}, "q"});
        QCOMPARE(p.quarentena().size(), 1);
        QCOMPARE(p.memoria(hiro, QStringLiteral("HR2")), M::Gravado);
    }

    // The place reserved before a read is no fueling until filled, and is used once.
    void lugarReservado()
    {
        AbastecimentosPendentes p(arquivo());
        const qint64 lugar = p.reservar();
        QCOMPARE(p.reservar(), lugar);
        QVERIFY(p.pendentes().isEmpty());
        p.preencher(lugar, QStringLiteral("COMPANYTEC"), "a", QStringLiteral("CT01"));
        QCOMPARE(textos(p), QStringList{"a|CT01"});
        QVERIFY_THROWS_EXCEPTION(Erro, p.preencher(lugar, QStringLiteral("COMPANYTEC"), "b", QStringLiteral("CT02")));
        QVERIFY(p.reservar() > lugar);
        QCOMPARE(textos(p), QStringList{"a|CT01"});
    }

    // Someone deletes, replaces or overwrites the file while the program runs: the
    // program notices at its next look, sets aside what is there, names it in the log
    // and goes on with a new file holding what it had.
    void arquivoMexidoAoVivo_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<QString>("como");
        QTest::addColumn<bool>("separado");
        QTest::newRow("apagado") << "apagar" << "apagado" << false;
        QTest::newRow("substituído") << "substituir" << "substituído por outro arquivo" << true;
        QTest::newRow("truncado") << "truncar" << "truncado ou sobrescrito" << true;
        QTest::newRow("sobrescrito") << "sobrescrever" << "truncado ou sobrescrito" << true;
    }
    void arquivoMexidoAoVivo()
    {
        QFETCH(QString, acao);
        QFETCH(QString, como);
        QFETCH(bool, separado);
        AbastecimentosPendentes p(arquivo());
        p.guardar(QStringLiteral("COMPANYTEC"), "a", QStringLiteral("CT01"));
        p.quarentenar({0, QStringLiteral("HIRO"), QStringLiteral("motivo"), {}, QStringLiteral("HR"), {}, "q"});
        p.verificar();
        QCOMPARE(QDir(pasta_.path()).entryList({QStringLiteral("*.danificado-*")}, QDir::Files).size(), 0);

        if (acao == QLatin1String("apagar")) {
            QVERIFY(QFile::remove(arquivo()));
        } else if (acao == QLatin1String("substituir")) {
            const QString outro = pasta_.filePath(QStringLiteral("outro"));
            QFile f(outro);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("outro");
            f.close();
            QVERIFY(::rename(QFile::encodeName(outro).constData(), QFile::encodeName(arquivo()).constData()) == 0);
        } else {
            QFile f(arquivo());
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (acao == QLatin1String("truncar"))
                QVERIFY(f.resize(0));
            else
                f.write(QByteArray(4096, 'x'));
        }
        p.verificar();

        QCOMPARE(textos(p), QStringList{"a|CT01"});
        QCOMPARE(p.quarentena().size(), 1);
        const QStringList separados = QDir(pasta_.path()).entryList({QStringLiteral("*.danificado-*")}, QDir::Files);
        QCOMPARE(separados.size(), separado ? 1 : 0);
        const QString linhas = LogAutomacao::linhas().join(QLatin1Char('\n'));
        QVERIFY2(linhas.contains(QStringLiteral("Arquivo de abastecimentos pendentes ") + como
                                 + QStringLiteral(" enquanto o programa rodava"))
                     && linhas.contains(QStringLiteral("1 abastecimento(s) pendente(s) e 1 em quarentena"))
                     && (!separado || linhas.contains(separados.first())),
                 qPrintable(linhas));
        // The new file is the one at the path, and holds it all for the next start.
        AbastecimentosPendentes depois(arquivo());
        QCOMPARE(textos(depois), QStringList{"a|CT01"});
    }
};

QTEST_GUILESS_MAIN(TstPendentes)
#include "tst_pendentes.moc"
