// brimo-quarentena on a real station folder: the list shows every kept value with
// control characters made visible, a fueling sent back lands in its vendor's spool,
// every misuse is refused in Portuguese with code 2 and changes nothing, and a
// fueling sent back whose cause still holds returns under its old number, also in a
// file of an earlier version.
#include "station/AbastecimentosPendentes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Stdout and stderr are kept apart because linhaDeComando requires answers on stdout with stderr
// empty, and refusals on stderr with stdout empty.
struct Execucao {
    int codigo;
    QString saida;
    QString erro;
};

// Exit code is -1 when the process did not exit normally, so a crash never matches an expected 0
// or 2.
Execucao brimoQuarentena(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(BRIMO_BIN_DIR "/brimo-quarentena"), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Builds a quarantined fueling of vendor HIRO with the motive "Abastecimento sem bico"; only the
// raw text differs between calls. The id passed is 0, and the tests use the number quarentenar
// returns.
AbastecimentosPendentes::Quarentenado quarentenado(const QString& textoBruto)
{
    return {0, QStringLiteral("HIRO"), QStringLiteral("Abastecimento sem bico"), {}, textoBruto, QStringLiteral("Bico: "), "h"};
}

// Renders the quarantine as "number motive" strings in the order quarentena() gives them, so one
// comparison checks both numbers and motives.
QStringList ids(AbastecimentosPendentes& a)
{
    QStringList r;
    for (const AbastecimentosPendentes::Quarentenado& q : a.quarentena())
        r << QString::number(q.id) + QLatin1Char(' ') + q.motivo;
    return r;
}

}

class TstBrimoQuarentena : public QObject {
    Q_OBJECT

    QTemporaryDir pasta_;
    // The database file the tool is expected to find inside the folder given in --pasta.
    QString arquivo() const { return pasta_.filePath(QStringLiteral("AbastecimentosPendentes.db")); }

private slots:
    void listaEReenvia()
    {
        // The inner block ends the AbastecimentosPendentes object before the tool runs, so this
        // process holds no handle to the file while the tool opens it.
        qint64 id = 0;
        {
            AbastecimentosPendentes a(arquivo());
            // The raw text carries an escape byte starting a terminal control sequence and the
            // values span two lines; the list must show the first harmlessly and indent the
            // second.
            id = a.quarentenar({0, QStringLiteral("VLTECH"), QString::fromUtf8("Sem preço unitário para o canal 09"), {},
                                QStringLiteral("0109\x1b[2J"), QStringLiteral("nBico: 09\nValor: 00000000"), "{}"});
        }
        const Execucao lista = brimoQuarentena({"--pasta", pasta_.path()});
        QCOMPARE(lista.codigo, 0);
        // Expected pieces: the number followed by two spaces, the escape written out as the four
        // characters \x1b, and each line of the values indented by four spaces.
        for (const QString& parte : {QString::number(id) + "  ", QStringLiteral("VLTECH"),
                                     QString::fromUtf8("motivo: Sem preço unitário para o canal 09"),
                                     QStringLiteral("texto bruto: 0109\\x1b[2J"), QStringLiteral("    nBico: 09"),
                                     QStringLiteral("    Valor: 00000000")})
            QVERIFY2(lista.saida.contains(parte), qPrintable(lista.saida));
        // No raw escape byte may reach the terminal.
        QVERIFY(!lista.saida.contains(QChar(0x1b)));

        const Execucao reenvio = brimoQuarentena({"--pasta", pasta_.path(), "--reenviar", QString::number(id)});
        QCOMPARE(reenvio.codigo, 0);
        // Opened after the tool ran, this object reads what the tool changed: the quarantine is
        // empty and the fueling sits in VLTECH's spool.
        AbastecimentosPendentes a(arquivo());
        QVERIFY(a.quarentena().isEmpty());
        QCOMPARE(a.pendentes(QStringLiteral("VLTECH")).size(), 1);
        // With the quarantine empty the list says so instead of printing nothing.
        QVERIFY(brimoQuarentena({"--pasta", pasta_.path()}).saida.contains(QStringLiteral("Nenhum abastecimento")));
    }

    // PASTA, ID and ID2 stand for the folder and the two quarantined fuelings; 'restam'
    // is how many stay in the quarantine afterwards.
    void linhaDeComando_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<int>("restam");
        // Every misuse row expects code 2, its message, and both fuelings still in quarantine.
        const auto uso = [](const char* nome, const QStringList& args, const char* mensagem) {
            QTest::newRow(nome) << args << 2 << QString::fromUtf8(mensagem) << 2;
        };
        // Listing succeeds and shows the second number followed by two spaces.
        QTest::newRow("lista") << QStringList{"--pasta", "PASTA"} << 0 << "ID2  " << 2;
        QTest::newRow("reenvia") << QStringList{"--pasta", "PASTA", "--reenviar", "ID"} << 0
                                 << "Abastecimento ID devolvido" << 1;
        // Options also work in the --name=value form and in either order.
        QTest::newRow("reenvia com =") << QStringList{"--reenviar=ID2", "--pasta=PASTA"} << 0
                                       << "Abastecimento ID2 devolvido" << 1;
        QTest::newRow("ajuda") << QStringList{"--help"} << 0 << "Uso: brimo-quarentena --pasta" << 2;
        // Help goes to stdout with code 0 even after a valid --pasta.
        QTest::newRow("ajuda curta") << QStringList{"--pasta", "PASTA", "-h"} << 0 << "-h, --help       Mostra esta ajuda." << 2;
        uso("sem argumentos", {}, "informe em --pasta a pasta de um posto");
        // A folder without AbastecimentosPendentes.db counts as no station folder.
        uso("pasta sem arquivo", {"--pasta", "PASTA/outra"}, "informe em --pasta a pasta de um posto");
        uso("pasta vazia", {"--pasta="}, "informe em --pasta a pasta de um posto");
        uso("pasta sem valor", {"--pasta"}, "falta o valor de --pasta");
        // A following option is not taken as the folder's value.
        uso("pasta seguida de opção", {"--pasta", "--reenviar", "ID"}, "falta o valor de --pasta");
        uso("pasta duas vezes", {"--pasta", "PASTA", "--pasta=PASTA"}, "--pasta informado mais de uma vez");
        uso("reenviar sem valor", {"--pasta", "PASTA", "--reenviar"}, "falta o valor de --reenviar");
        uso("número inválido", {"--pasta", "PASTA", "--reenviar", "x"}, "--reenviar: número inválido: x");
        uso("número fora da quarentena", {"--pasta", "PASTA", "--reenviar", "999"},
            "nenhum abastecimento em quarentena com o número 999");
        uso("reenviar duas vezes", {"--pasta", "PASTA", "--reenviar", "ID", "--reenviar", "ID2"},
            "--reenviar informado mais de uma vez: devolva um abastecimento por vez");
        // A repeated --reenviar is refused even when both give the same number.
        uso("reenviar duas vezes com =", {"--reenviar=ID", "--pasta", "PASTA", "--reenviar=ID"},
            "--reenviar informado mais de uma vez");
        uso("opção desconhecida", {"--pasta", "PASTA", "--listar"}, "opção desconhecida: --listar");
        uso("opção curta desconhecida", {"-v", "--pasta", "PASTA"}, "opção desconhecida: -v");
        // A bare word is refused rather than taken as a number to send back.
        uso("argumento a mais", {"--pasta", "PASTA", "ID"}, "argumento a mais: ID");
        uso("argumento a mais após o número", {"--pasta", "PASTA", "--reenviar", "ID", "ID2"}, "argumento a mais: ID2");
    }
    void linhaDeComando()
    {
        QFETCH(QStringList, args);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QFETCH(int, restam);
        QTemporaryDir pasta;
        AbastecimentosPendentes a(pasta.filePath(QStringLiteral("AbastecimentosPendentes.db")));
        const qint64 id = a.quarentenar(quarentenado(QStringLiteral("HR1")));
        const qint64 id2 = a.quarentenar(quarentenado(QStringLiteral("HR2")));
        // Replaces the placeholders with real values. ID2 must be replaced before ID, since ID is
        // a prefix of ID2: with id 1 and id2 2, "ID2" becomes "2" in this order but "12" in the
        // other.
        const auto preencher = [&](QString t) {
            return t.replace(QStringLiteral("PASTA"), pasta.path())
                .replace(QStringLiteral("ID2"), QString::number(id2))
                .replace(QStringLiteral("ID"), QString::number(id));
        };
        for (QString& arg : args)
            arg = preencher(arg);
        mensagem = preencher(mensagem);

        const Execucao e = brimoQuarentena(args);
        QCOMPARE(e.codigo, codigo);
        if (codigo == 0) {
            // A success prints its message on stdout and nothing on stderr.
            QVERIFY2(e.saida.contains(mensagem) && e.erro.isEmpty(), qPrintable(e.saida + e.erro));
        } else {
            // A refusal is one line on stderr starting with the program name and the message, with
            // stdout empty.
            QVERIFY2(e.erro.startsWith(QStringLiteral("brimo-quarentena: ") + mensagem) && e.saida.isEmpty(),
                     qPrintable(e.saida + e.erro));
            QCOMPARE(e.erro.count(QLatin1Char('\n')), 1);
        }
        // What left the quarantine became pending, so the two counts always add to 2.
        QCOMPARE(a.quarentena().size(), restam);
        QCOMPARE(a.pendentes().size(), 2 - restam);
    }

    // Sent back while its cause still holds, a fueling returns to the quarantine under
    // the number the installer knows; a new one still gets a number never used.
    void reenviadoVoltaComONumero()
    {
        QTemporaryDir pasta;
        AbastecimentosPendentes a(pasta.filePath(QStringLiteral("AbastecimentosPendentes.db")));
        const qint64 id = a.quarentenar(quarentenado(QStringLiteral("HR1")));
        const qint64 id2 = a.quarentenar(quarentenado(QStringLiteral("HR2")));
        // Sending back puts the fueling in the spool and records its quarantine number in the
        // pending entry's quarentena field.
        QVERIFY(a.reenviar(id));
        QCOMPARE(a.pendentes().size(), 1);
        QCOMPARE(a.pendentes().first().quarentena, id);
        // Quarantining that pending entry again, with a new motive, must reuse the number it
        // carried.
        a.quarentenarPendente(a.pendentes().first(), QStringLiteral("ainda sem bico"), QStringLiteral("Bico: "));
        QVERIFY(a.pendentes().isEmpty());
        // The old number comes back with the new motive, beside id2 with its first motive.
        QCOMPARE(ids(a), (QStringList{QString::number(id) + " ainda sem bico",
                                      QString::number(id2) + " Abastecimento sem bico"}));
        // A fresh quarantine still gets a number above the largest used, so numbers are not
        // reused.
        QVERIFY(a.quarentenar(quarentenado(QStringLiteral("HR3"))) > id2);
        // A fueling read from the concentrator had no number before.
        a.guardar(QStringLiteral("HIRO"), "h", QStringLiteral("HR4"));
        QCOMPARE(a.pendentes().first().quarentena, 0);
    }

    // A file of an earlier version, without the column for the old number, still opens:
    // its spool and quarantine are read, and what it sends back keeps its number.
    void arquivoAnterior()
    {
        QTemporaryDir pasta;
        const QString caminho = pasta.filePath(QStringLiteral("AbastecimentosPendentes.db"));
        // Builds a file by hand with the earlier tables: no column for the old number, one pending
        // row taking the default vendor, and quarantine row 7 of VLTECH.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(caminho.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                              "create table PENDENTES (ID integer primary key autoincrement, DADOS blob not null, "
                              "TEXTO_BRUTO text not null, FORNECEDOR text not null default 'COMPANYTEC');"
                              "create table QUARENTENA (ID integer primary key autoincrement, FORNECEDOR text not null, "
                              "MOTIVO text not null, QUANDO text not null, DADOS blob not null, TEXTO_BRUTO text not null, "
                              "VALORES text not null);"
                              "create table GRAVADOS (FORNECEDOR text not null, TEXTO_BRUTO text not null, "
                              "QUANDO text not null, primary key (FORNECEDOR, TEXTO_BRUTO));"
                              "insert into PENDENTES (DADOS, TEXTO_BRUTO) values ('c', 'CT1');"
                              "insert into QUARENTENA values (7, 'VLTECH', 'sem preço', '2024-03-15T14:35:00', 'v', "
                              "'VL7', 'Bico: 09');",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);

        AbastecimentosPendentes a(caminho);
        // The earlier spool is read, and its entry has no old number.
        QCOMPARE(a.pendentes().size(), 1);
        QCOMPARE(a.pendentes().first().textoBruto, QStringLiteral("CT1"));
        QCOMPARE(a.pendentes().first().quarentena, 0);
        // Number 7 comes from the hand-made row, so keeping it shows the earlier quarantine is
        // read with its own numbers.
        QVERIFY(a.reenviar(7));
        const AbastecimentosPendentes::Pendente p = a.pendentes(QStringLiteral("VLTECH")).first();
        QCOMPARE(p.quarentena, 7);
        a.quarentenarPendente(p, QString::fromUtf8("sem preço"), QStringLiteral("Bico: 09"));
        // Quarantined again, the fueling returns as 7 with its motive.
        QCOMPARE(ids(a), QStringList{QString::fromUtf8("7 sem preço")});
        // The tool lists the earlier file too, starting with number 7.
        const Execucao lista = brimoQuarentena({"--pasta", pasta.path()});
        QCOMPARE(lista.codigo, 0);
        QVERIFY2(lista.saida.startsWith(QStringLiteral("7  ")) && lista.saida.contains(QStringLiteral("VLTECH")),
                 qPrintable(lista.saida));
    }
};

QTEST_GUILESS_MAIN(TstBrimoQuarentena)
#include "tst_brimoquarentena.moc"
