// Faults after a Companytec fueling left the concentrator, on the real program: another
// connection holding the station database's write lock, the database file renamed, the
// station folder read-only. Every fueling is stored exactly once after the fault ends.
#include "base/LogAutomacao.h"
#include "station/AbastecimentosPendentes.h"

#include "tests/suporte/ProgramaPosto.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sqlite3.h>

namespace {

constexpr int Abastecimentos = 4;
constexpr int PrimeiroRegistro = 701;

QJsonObject abastecimento(int registro)
{
    const QString bico = registro % 2 ? QStringLiteral("02") : QStringLiteral("04");
    return {{"bico", bico},          {"valor", 50.0 + registro % 7}, {"litros", 8.5},
            {"precoUnitario", 5.899}, {"duracao", "00:00:45"},       {"data", "15/03/2024"},
            {"hora", "10:20"},        {"textoBruto", QStringLiteral("CT%1 R%2").arg(bico).arg(registro)},
            {"registro", registro},   {"encerrante", 100000.0 + registro}};
}

enum class Falha { BancoTravado, ArquivoRenomeado, PastaSomenteLeitura };

}  // namespace

Q_DECLARE_METATYPE(Falha)

class TstFalhasCompanytec : public QObject {
    Q_OBJECT

    static qint64 linhas(PostoTeste& posto, const QString& filtro)
    {
        try {
            return posto.contar(QStringLiteral("BICOSABAST") + filtro);
        } catch (const std::exception&) {
            return -1;   // busy or moved: QTRY_* looks again
        }
    }

private slots:
    void falha_data()
    {
        QTest::addColumn<Falha>("falha");
        // A WAL database keeps taking writes through its open files when it is moved or
        // its folder turns read-only, so those faults fail no store: what they must not
        // do is lose or double a fueling.
        QTest::addColumn<bool>("gravacaoFalha");
        QTest::newRow("banco travado") << Falha::BancoTravado << true;
        QTest::newRow("arquivo renomeado") << Falha::ArquivoRenomeado << false;
        QTest::newRow("pasta somente leitura") << Falha::PastaSomenteLeitura << false;
    }
    void falha()
    {
        QFETCH(Falha, falha);
        QFETCH(bool, gravacaoFalha);
        ProgramaPosto programa;
        PostoTeste& posto = programa.posto;
        // The log file exists, so it takes lines while the folder takes no new file.
        QFile log(posto.pasta.filePath(QStringLiteral("LogAutomacao.txt")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        QJsonArray lista;
        for (int r = PrimeiroRegistro; r < PrimeiroRegistro + Abastecimentos; ++r)
            lista.append(abastecimento(r));
        programa.semPoderesDeRoot = true;
        programa.iniciar(0, {{"abastecimentos", lista}});
        const auto saida = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qInfo().noquote() << "Saída do BrimoPosto:\n" << programa.saida();
        });

        // The first fueling is stored before the fault: the pending file is open.
        QTRY_VERIFY_WITH_TIMEOUT(linhas(posto, {}) == 1, 40000);

        const QString banco = posto.pasta.filePath(QStringLiteral("posto.db"));
        const QString movido = banco + QStringLiteral(".movido");
        sqlite3* outra = nullptr;
        switch (falha) {
        case Falha::BancoTravado:
            QCOMPARE(sqlite3_open(banco.toUtf8().constData(), &outra), SQLITE_OK);
            QCOMPARE(sqlite3_exec(outra, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case Falha::ArquivoRenomeado:
            QVERIFY(QFile::rename(banco, movido));
            break;
        case Falha::PastaSomenteLeitura:
            QVERIFY(QFile::setPermissions(posto.pasta.path(), QFile::ReadOwner | QFile::ExeOwner));
            break;
        }
        // Two stores fail while the fault lasts (each a new read or its retry), or,
        // where stores go on, two more fuelings are read.
        const auto falhas = [&programa] { return programa.saida().count(QStringLiteral("- Erro ao Gravar ")); };
        const auto lidos = [&programa] { return programa.saida().count(QStringLiteral("- Lendo Abastecimento ")) - 1; };
        if (gravacaoFalha)
            QTRY_VERIFY_WITH_TIMEOUT(falhas() >= 2, 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(lidos() >= 2, 60000);
        const qsizetype lidosNaFalha = lidos();

        switch (falha) {
        case Falha::BancoTravado:
            sqlite3_exec(outra, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(outra);
            break;
        case Falha::ArquivoRenomeado:
            QVERIFY(QFile::rename(movido, banco));
            break;
        case Falha::PastaSomenteLeitura:
            QVERIFY(QFile::setPermissions(posto.pasta.path(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(linhas(posto, {}) == Abastecimentos, 60000);

        programa.encerrar();
        for (int r = PrimeiroRegistro; r < PrimeiroRegistro + Abastecimentos; ++r)
            QCOMPARE(linhas(posto, QStringLiteral(" where REGISTRO=%1").arg(r)), 1);
        QCOMPARE(AbastecimentosPendentes(posto.pasta.filePath(QStringLiteral("AbastecimentosPendentes.db")))
                     .pendentes().size(), 0);
        if (gravacaoFalha) {
            // Each failed store left the raw record in the log file.
            const QString texto = LogAutomacao::linhas(log.fileName()).join(QLatin1Char('\n'));
            QVERIFY2(texto.contains(QString::fromUtf8("-Abastecimento Não Gravado, Fica Pendente: ")), qPrintable(texto));
            QVERIFY2(texto.contains(QStringLiteral(" ST_FULL: CT0")), qPrintable(texto));
        }
        qInfo().noquote() << QStringLiteral("%1: %2 abastecimentos, %3 lidos durante a falha, %4 gravações falharam, "
                                            "cada um gravado uma vez")
                                 .arg(QTest::currentDataTag())
                                 .arg(Abastecimentos)
                                 .arg(lidosNaFalha)
                                 .arg(falhas());
    }
};

QTEST_MAIN(TstFalhasCompanytec)
#include "tst_falhascompanytec.moc"
