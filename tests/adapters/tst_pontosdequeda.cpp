// Crash points: the real program on each vendor's stand-in, with fuelings it stores, one
// it can never store and one whose date does not read, is killed at each of its
// durable writes in turn (strace delivers SIGKILL at the Nth fdatasync), or meets a
// full disk from the Nth write on; then it runs again until the station settles. Every
// fueling ends once in BICOSABAST or the quarantine: never twice, never gone. The
// stand-in keeps what left it across the restarts, as a concentrator does.
#include "tests/suporte/ProgramaPosto.h"
#include "tests/suporte/ProgramaSemTela.h"

#include <QJsonArray>
#include <QStandardPaths>

#include <map>

#include "CenarioSimulador.h"

namespace {

enum Vendedor { Companytec = 0, Hiro = 3, VLTech = 4 };

// A VLTech fueling string: channel 02, 59,71 for 10,123 L at 5,899, and its date text.
QString textoVLTech(int sequencial, const QString& dataHora)
{
    return QStringLiteral("0102") + QString::number(sequencial) + "00" + "00005971" + "00010123" + "5899" + "0000100000"
           + "0000101012" + "0000001234" + "0000000000" + dataHora;
}

struct Caso {
    QString fornecedor;
    QString mapaBicos;   // how BICOS names the concentrator's nozzles for this vendor
    QJsonObject cenario;
    QList<int> gravados;   // REGISTRO of the rows a settled station holds, each once
};

Caso caso(int vendedor)
{
    if (vendedor == Companytec) {
        const auto a = [](int registro, const QJsonObject& m = {}) {
            QJsonObject o = abastecimentoBom(QStringLiteral("COMPANYTEC"), m);
            o["registro"] = registro;
            o["textoBruto"] = QStringLiteral("CT02 %1").arg(registro);
            return o;
        };
        return {QStringLiteral("COMPANYTEC"), {},
                {{"abastecimentos", QJsonArray{a(601), a(602, {{"valor", 0}, {"litros", 12.345}}),
                                               a(603, {{"data", "00/00/0000"}})}}},
                {601, 603}};
    }
    if (vendedor == Hiro) {
        const auto a = [](int registro, const QJsonObject& m = {}, const QJsonObject& h = {}) {
            QJsonObject o = abastecimentoBom(QStringLiteral("HIRO"), m, h);
            o["registro"] = registro;
            o["textoBruto"] = QStringLiteral("HR03 %1").arg(registro);
            return o;
        };
        return {QStringLiteral("HIRO"), QStringLiteral("cast(POSICAO_ST_CONCENTRADOR as text)"),
                {{"abastecimentos", QJsonArray{a(601), a(602, {{"precoUnitario", 0}}),
                                               a(603, {}, {{"dataHora", "31/12/2009 14:00:00"}})}}},
                {601, 603}};
    }
    const QJsonObject semPreco{{"bico", "09"},       {"valor", 0},       {"litros", 10.0},
                               {"precoUnitario", 0}, {"registro", 601},  {"encerranteInicial", 1000.0},
                               {"encerrante", 1010.0}, {"data", "15/03/2024"}, {"hora", "14:35"},
                               {"valido", "00"}};
    QJsonObject bom = abastecimentoBom(QStringLiteral("VLTECH"));
    bom["registro"] = 602;
    return {QStringLiteral("VLTECH"), QStringLiteral("printf('%02d', POSICAO_ST_CONCENTRADOR)"),
            {{"abastecimentos",
              QJsonArray{semPreco, bom, QJsonObject{{"textoVLTech", textoVLTech(603, "32/13/99 99:99:99")}}}},
             {"bicos", QJsonObject{{"02", QJsonObject{}}, {"09", QJsonObject{}}}}},
            {602, 603}};
}

// One station run on a scenario: started under 'envoltorio' until it ends or
// 'primeiraVez' ms pass, then started plainly until everything settled.
class Rodada {
public:
    ProgramaPosto programa;

    explicit Rodada(const Caso& c) : caso_(c)
    {
        if (!c.mapaBicos.isEmpty())
            programa.posto.executar(QStringLiteral("update BICOS set NRBICO_CONCENTRADOR = ") + c.mapaBicos);
    }

    void iniciar(const QStringList& envoltorio)
    {
        QJsonObject cenario = caso_.cenario;
        cenario["persistente"] = true;
        programa.envoltorio = envoltorio;
        programa.iniciar(caso_.fornecedor == QLatin1String("COMPANYTEC") ? Companytec
                         : caso_.fornecedor == QLatin1String("HIRO")   ? Hiro
                                                                       : VLTech,
                         cenario);
    }

    QString pendentes() const { return programa.posto.pasta.filePath(QStringLiteral("AbastecimentosPendentes.db")); }
    int linhas(int registro) { return int(programa.real(QStringLiteral("select count(*) as v from BICOSABAST where REGISTRO=%1").arg(registro))); }
    int todasAsLinhas() { return int(programa.real(QStringLiteral("select count(*) as v from BICOSABAST"))); }

    // Every fueling left the concentrator and sits in one place.
    bool assentado()
    {
        return programa.retirados() == caso_.cenario.value("abastecimentos").toArray().size()
               && contarLinhas(pendentes(), "PENDENTES where FORNECEDOR <> ''") == 0
               && todasAsLinhas() + contarLinhas(pendentes(), "QUARENTENA") == 3;
    }

    // What is wrong with the settled station; empty when nothing.
    QString defeito()
    {
        QStringList d;
        for (const int r : caso_.gravados)
            if (linhas(r) != 1)
                d << QStringLiteral("registro %1 em %2 linhas").arg(r).arg(linhas(r));
        if (todasAsLinhas() != caso_.gravados.size())
            d << QStringLiteral("%1 linhas em BICOSABAST").arg(todasAsLinhas());
        const qint64 quarentena = contarLinhas(pendentes(), "QUARENTENA");
        if (quarentena != 1)
            d << QStringLiteral("%1 em quarentena").arg(quarentena);
        const qint64 espera = contarLinhas(pendentes(), "PENDENTES where FORNECEDOR <> ''");
        if (espera != 0)
            d << QStringLiteral("%1 pendentes").arg(espera);
        return d.join(QStringLiteral("; "));
    }

private:
    Caso caso_;
};

const QString Strace = QStringLiteral("strace");
constexpr int Fatias = 6;

QStringList strace(const QStringList& opcoes)
{
    // Without --seccomp-bpf: with it, strace 6.1 delivers no injected signal.
    return QStringList{Strace, "-f", "-qq", "-o", "/dev/null"} + opcoes + QStringList{"--"};
}

}  // namespace

class TstPontosDeQueda : public QObject {
    Q_OBJECT

    // The fdatasync calls a whole undisturbed run makes until it settled, by thread.
    int sincronizacoes(const Caso& c, QString& saida)
    {
        Rodada r(c);
        QTemporaryDir pasta;
        const QString rastro = pasta.filePath(QStringLiteral("rastro"));
        r.iniciar({Strace, "-f", "-qq", "--seccomp-bpf", "-e", "trace=fdatasync", "-o", rastro, "--"});
        if (!QTest::qWaitFor([&] { return r.assentado(); }, 60000))
            qWarning() << "rodada sem queda não assentou";
        r.programa.matar();
        saida = r.programa.saida();
        const QString defeito = r.defeito();
        if (!defeito.isEmpty())
            qWarning().noquote() << "rodada sem queda:" << defeito;
        QFile f(rastro);
        f.open(QIODevice::ReadOnly);
        std::map<QString, int> porThread;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.contains("fdatasync("))
                ++porThread[QString::fromLatin1(l.left(l.indexOf(' ')))];
        int maior = 0;
        for (const auto& [t, n] : porThread)
            maior = std::max(maior, n);
        return maior;
    }

    // Runs the scenario with 'envoltorio' first, then plainly; the settled station's defect.
    QString quedaEDepois(const Caso& c, const QStringList& envoltorio, int esperaMs, QString& saida)
    {
        Rodada r(c);
        r.iniciar(envoltorio);
        if (!r.programa.esperarFim(esperaMs))
            r.programa.matar();
        r.programa.envoltorio.clear();
        r.programa.reiniciar();
        if (!QTest::qWaitFor([&] { return r.assentado(); }, 60000))
            qWarning() << "não assentou";
        QTest::qWait(3 * CicloTesteMs);   // a second row would come now
        r.programa.matar();
        saida = r.programa.saida() + QStringLiteral("\nLogAutomacao.txt:\n")
                + linhasLogAutomacao(r.programa.posto.pasta.path()).join(QLatin1Char('\n'));
        return r.defeito();
    }

    // A settled station with a defect fails, with all the program wrote.
    static void conferir(const QString& defeito, const QString& onde, const QString& saida)
    {
        if (defeito.isEmpty())
            return;
        qInfo().noquote() << saida;
        QFAIL(qPrintable(onde + QStringLiteral(": ") + defeito));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(Strace).isEmpty())
            QFAIL("strace não encontrado: instale o pacote strace");
    }

    // Each vendor's crash points in Fatias slices (the Nth, N+Fatias-th...), so that
    // the slices run side by side.
    void quedas_data()
    {
        QTest::addColumn<int>("vendedor");
        QTest::addColumn<int>("fatia");
        for (const auto& [nome, v] : {std::pair{"companytec", Companytec}, {"hiro", Hiro}, {"vltech", VLTech}})
            for (int f = 1; f <= Fatias; ++f)
                QTest::addRow("%s-%d", nome, f) << int(v) << f;
    }

    // Killed at each durable write in turn.
    void quedas()
    {
        QFETCH(int, vendedor);
        QFETCH(int, fatia);
        const Caso c = caso(vendedor);
        QString saida;
        const int total = sincronizacoes(c, saida);
        QVERIFY2(total > 3, qPrintable(saida));
        qInfo() << "sincronizações de uma rodada:" << total;
        const int primeira = qEnvironmentVariableIntValue("BRIMO_PRIMEIRA_QUEDA");   // to look at one again
        for (int n = primeira > 0 ? primeira : fatia; n <= total; n += Fatias) {
            const QString defeito = quedaEDepois(
                c, strace({"-e", "trace=fdatasync", "-e", QStringLiteral("inject=fdatasync:signal=KILL:when=%1").arg(n)}),
                60000, saida);
            conferir(defeito, QStringLiteral("queda na sincronização %1").arg(n), saida);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The disk fills up at the Nth write and stays full for a while.
    void discoCheio()
    {
        QFETCH(int, vendedor);
        const Caso c = caso(vendedor);
        QString saida;
        for (const int n : {1, 5, 10, 20, 40, 80}) {
            const QString defeito = quedaEDepois(
                c,
                strace({"-e", "trace=pwrite64", "-e",
                        QStringLiteral("inject=pwrite64:error=ENOSPC:when=%1+").arg(n)}),
                4000, saida);
            conferir(defeito, QStringLiteral("disco cheio na escrita %1").arg(n), saida);
            if (QTest::currentTestFailed())
                return;
        }
    }
    void discoCheio_data()
    {
        QTest::addColumn<int>("vendedor");
        QTest::newRow("companytec") << int(Companytec);
        QTest::newRow("hiro") << int(Hiro);
        QTest::newRow("vltech") << int(VLTech);
    }
};

QTEST_GUILESS_MAIN(TstPontosDeQueda)
#include "tst_pontosdequeda.moc"
