// The station end to end: the real BrimoPosto without a display, the Companytec
// stand-in on a scenario, a real brimo-rest as the gate, the station's SQLite database
// and the command port 5088.
#include "base/Regional.h"
#include "tests/command/ClienteLinha.h"
#include "tests/station/PostoTeste.h"
#include "tests/tools/ServidorRestTeste.h"

#include "ProgramaPosto.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>


namespace {

const QString ApiUsuario = QStringLiteral("posto");
const QString ApiSenha = QStringLiteral("senha-da-api-de-teste");

QJsonObject abastecimento(const QString& bico, double valor, double litros, double preco, const QString& data,
                          const QString& hora, int registro, double encerrante)
{
    return {{"bico", bico},         {"valor", valor},   {"litros", litros},       {"precoUnitario", preco},
            {"duracao", "00:00:45"}, {"data", data},     {"hora", hora},           {"textoBruto", "CT" + bico},
            {"registro", registro}, {"encerrante", encerrante}, {"integridade", 1}, {"checksum", 0},
            {"resultado", 1}};
}

}

class TstPostoCompanytec : public QObject {
    Q_OBJECT

    PostoTeste posto_;   // the station folder and its demonstration database
    QTemporaryDir temp_;  // instance guard, scenario, gate database, program output
    ServidorRestTeste rest_;
    QProcess programa_;

    QString arquivo(const QString& nome) const { return temp_.filePath(nome); }
    QString cenario() const { return arquivo(QStringLiteral("cenario.json")); }
    QString saida() const
    {
        QFile f(arquivo(QStringLiteral("saida.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList diarioSimulador() const
    {
        QFile f(cenario() + QStringLiteral(".diario"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList{};
    }
    // Column v of the first row of a select on the station database, read while the
    // program writes it; a busy database reads as nothing, so QTRY_* loops look again.
    template <class T>
    T ler(const QString& sql, T (Consulta::*campo)(const QString&) const)
    {
        try {
            return (posto_.consultar(sql).*campo)(QStringLiteral("v"));
        } catch (const std::exception&) {
            return T{};
        }
    }
    QString texto(const QString& sql) { return ler(sql, &Consulta::campoTexto); }
    double real(const QString& sql) { return ler(sql, &Consulta::campoReal); }
    QDateTime dataHora(const QString& sql) { return ler(sql, &Consulta::campoDataHora); }

    void escreverCenario()
    {
        const QJsonObject f1 = abastecimento("02", 50.0, 8.476, 5.899, "15/03/2024", "10:20", 501, 100008.476);
        // The concentrator lost the date: stored with today's.
        const QJsonObject f2 = abastecimento("04", 20.0, 5.001, 3.999, "00/00/0000", "10:25", 502, 50005.001);
        const QJsonObject c{{"abastecimentos", QJsonArray{f1, f2, f1}},
                            {"bicos", QJsonObject{{"01", QJsonObject{}},
                                                  {"05", QJsonObject{{"preco", 6.199}, {"encerrante", 234567.89}}},
                                                  {"06", QJsonObject{}}}},
                            {"status", QJsonArray{3, 4, 5, 6, 1, 2}}};
        QFile f(cenario());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(c).toJson());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(temp_.isValid());
        const QString gate = arquivo(QStringLiteral("gate.db"));
        criarBanco(gate, "create table eco (id integer);");
        rest_.iniciar(gate, ApiUsuario, ApiSenha);
        escreverCenario();
        configurarPostoCompanytec(posto_, rest_.porta, ApiUsuario, ApiSenha);
        // The price change of nozzle 001 must be visible in produtos.
        posto_.executar(QStringLiteral("update produtos set valor_venda=5.5 where id=1"));

        iniciarPrograma(programa_, posto_.pasta.path(), cenario(), arquivo(QStringLiteral("guarda.lock")),
                        arquivo(QStringLiteral("saida.txt")));
        QVERIFY(programa_.waitForStarted());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Saída do BrimoPosto:\n" << saida();
    }

    // Three fuelings, the last one a duplicate of the first: two rows.
    void abastecimentosGravados()
    {
        QTRY_VERIFY_WITH_TIMEOUT(saida().contains(QStringLiteral("- Existe Registro Igual no Banco ")), 40000);
        QCOMPARE(real(QStringLiteral("select count(*) as v from BICOSABAST")), 2.0);

        const auto sql = [](const char* coluna, const char* canal) {
            return QStringLiteral("select %1 as v from BICOSABAST where CANAL='%2'").arg(coluna, canal);
        };
        QCOMPARE(texto(sql("NRBICO", "02")), "002");
        QCOMPARE(real(sql("TOTAL_PAGAR", "02")), 50.0);
        QCOMPARE(real(sql("TOTAL_LITROS", "02")), 8.476);
        QCOMPARE(real(sql("PRECO_UNITARIO", "02")), 5.899);
        QCOMPARE(real(sql("REGISTRO", "02")), 501.0);
        QCOMPARE(real(sql("ENCERRANTE", "02")), 100008.476);
        QCOMPARE(real(sql("VL_CUSTO", "02")), 5.12);
        QCOMPARE(texto(sql("CARTAO", "02")), "");
        QCOMPARE(dataHora(sql("DATA", "02")), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        QCOMPARE(dataHora(sql("HORA", "02")), Regional::horaDoDia(QTime(10, 20)));

        QCOMPARE(texto(sql("NRBICO", "04")), "004");
        QCOMPARE(real(sql("TOTAL_PAGAR", "04")), 20.0);
        QCOMPARE(real(sql("REGISTRO", "04")), 502.0);
        QCOMPARE(real(sql("ENCERRANTE", "04")), 1050005.001);   // MIL 1
        QCOMPARE(real(sql("VL_CUSTO", "04")), 3.31);
        QCOMPARE(dataHora(sql("DATA", "04")), Regional::soData(QDate::currentDate()));
        QVERIFY(saida().contains(QStringLiteral("- Validando data ") + Regional::data(QDate::currentDate())));
    }

    void comandosDePreco_data()
    {
        QTest::addColumn<QByteArray>("linha");
        QTest::addColumn<QString>("diario");
        QTest::addColumn<QString>("consulta");
        QTest::addColumn<double>("preco");
        QTest::newRow("preço do produto") << QByteArray("|P|1|5,899|3|\r\n")
                                          << "SetPrice bico=01 preco=5.899 decimais=3 resultado=1"
                                          << "select valor_venda as v from produtos where id=1" << 5.899;
        QTest::newRow("tabela de preço") << QByteArray("|P|6|6,049|3|\r\n")
                                         << "SetPrice bico=06 preco=6.049 decimais=3 resultado=1"
                                         << "select valor as v from TABELA_PRECO_PROD where id_produto=3 and "
                                            "id_tabela='2'"
                                         << 6.049;
    }
    void comandosDePreco()
    {
        QFETCH(QByteArray, linha);
        QFETCH(QString, diario);
        QFETCH(QString, consulta);
        QFETCH(double, preco);
        const Resposta r = enviarLinha(5088, linha, 40000);
        QVERIFY(r.conectou);
        QCOMPARE(r.dados.trimmed(), QByteArray("None"));
        QVERIFY2(diarioSimulador().contains(diario), qPrintable(diarioSimulador().join('\n')));
        QCOMPARE(real(consulta), preco);
    }

    void encerrante()
    {
        const Resposta r = enviarLinha(5088, "|E|05|\r\n", 40000);
        QVERIFY(r.conectou);
        QCOMPARE(r.dados.trimmed(), QByteArray("234567,89"));
    }

    void statusDosBicos()
    {
        const QStringList esperado{"Concluiu", "ABASTEC", "Bloqueado", "Espera", "Pronto", "Falha", "Livre"};
        const auto lidos = [this] {
            QStringList r;
            for (int p = 1; p <= 7; ++p)
                r << texto(QStringLiteral("select status as v from BICOSAP where POSICAO_ST_CONCENTRADOR=%1").arg(p));
            return r;
        };
        QTRY_COMPARE_WITH_TIMEOUT(lidos(), esperado, 40000);
    }

    // SIGTERM stops the service and ends the program cleanly.
    void encerramento()
    {
        programa_.terminate();
        QVERIFY(programa_.waitForFinished(30000));
        QCOMPARE(programa_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(programa_.exitCode(), 0);
        QVERIFY(saida().contains(QStringLiteral(" - Serviço do Posto Parado...")));
    }

    void cleanupTestCase()
    {
        if (programa_.state() != QProcess::NotRunning) {
            programa_.kill();
            programa_.waitForFinished(30000);
        }
    }
};

QTEST_MAIN(TstPostoCompanytec)
#include "tst_postocompanytec.moc"
