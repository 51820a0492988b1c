// Totalizer continuity per nozzle as fuelings are stored on a real station database,
// the gaps in the local file and in LogAutomacao.txt, the command E read, and the
// day's closing against a hand computation.
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/ContinuidadeEncerrante.h"
#include "station/FechamentoDia.h"
#include "tests/suporte/PostoTeste.h"

#include <QtTest>

namespace {

// One fueling on nozzle 'canal': its totalizer after, its litres.
struct Venda {
    // The nozzle number as the automation sends it, such as "01", which the stored gap reports as
    // nozzle "001".
    QString canal;
    // The totalizer after the fueling; in the rows below a value of 0 is counted as unknown.
    double encerrante = 0;
    double litros = 0;
    // Copied into encerranteDesconhecido: a totalizer flagged this way is counted as unknown, like
    // a zero one.
    bool desconhecido = false;
};

}
// Registers the list type so QTest can use it as a data column and QFETCH can read it back.
Q_DECLARE_METATYPE(QList<Venda>)

class TstContinuidade : public QObject {
    Q_OBJECT
    std::unique_ptr<PostoTeste> posto_;
    LogTela memo1_;
    // Each gravar raises this, so every fueling gets its own register. Its value mod 60, taken
    // before the increment, is the minute: the first fueling of a test is at hh:00 and the second
    // at hh:01.
    int registro_ = 0;
    QDate dia_;

    // Stores one fueling at 5,00 per litre. valor is the litres times 5, rounded to cents: 15.5
    // litres gives 7750 / 100 = 77,50. The test fails unless the Companytec profile reports
    // Gravado.
    void gravar(const Venda& v, int hora = 8)
    {
        AbastecimentoLido a;
        a.bico = v.canal;
        a.litros = v.litros;
        a.precoUnitario = 5.0;
        a.valor = std::round(v.litros * 500) / 100;
        a.data = Regional::soData(dia_);
        a.hora = Regional::horaDoDia(QTime(hora, registro_ % 60));
        a.tempo = Regional::horaDoDia(QTime(0, 1));
        a.registro = ++registro_;
        a.textoBruto = QStringLiteral("VENDA %1").arg(registro_);
        a.encerrante = v.encerrante;
        a.encerranteDesconhecido = v.desconhecido;
        QCOMPARE(GravarAbastecimento(posto_->dm, memo1_, a, PerfisAdaptador::companytec()).situacao,
                 ResultadoGravacao::Gravado);
    }
    // Gap lines are the lines in LogAutomacao.txt that mention encerrante, in any letter case.
    QStringList linhasLacuna() const
    {
        return LogAutomacao::linhas().filter(QStringLiteral("encerrante"), Qt::CaseInsensitive);
    }

private slots:
    void initTestCase() { posto_ = std::make_unique<PostoTeste>(); }

    // Each test starts from a recreated database, with no continuity file and no log, so gaps from
    // earlier tests cannot leak in. The fixed day matches the 15/12/2026 in the expected log text.
    void init()
    {
        posto_->recriar();
        QFile::remove(ContinuidadeEncerrante::arquivoPadrao());
        QFile::remove(LogAutomacao::caminho());
        registro_ = 0;
        dia_ = QDate(2026, 12, 15);
    }

    // A gap is the next fueling's starting totalizer (its totalizer minus its litres) minus the
    // previous totalizer on the same nozzle: 1060 - 10 - 1010 = 40 in "lacuna", and 1000 - 5 -
    // 1010 = -15 in "recuo".
    void lacunas_data()
    {
        QTest::addColumn<QList<Venda>>("vendas");
        QTest::addColumn<QList<double>>("litros");   // the gaps, oldest first
        QTest::addColumn<int>("desconhecidos");
        const QString c = QStringLiteral("01");
        QTest::newRow("contínuo") << QList<Venda>{{c, 1010, 10}, {c, 1025.5, 15.5}, {c, 1030.75, 5.25}}
                                  << QList<double>{} << 0;
        // Litres to the millilitre, totalizers to the centilitre: within the resolution.
        QTest::newRow("arredondamento") << QList<Venda>{{c, 1010.01, 10.005}, {c, 1020.02, 10.014}, {c, 1030.02, 9.995}}
                                        << QList<double>{} << 0;
        // 1020.01 - 10 - 1010 = 0,01 is tolerated, while the 0,02 in the next row is reported.
        QTest::newRow("um centésimo") << QList<Venda>{{c, 1010, 10}, {c, 1020.01, 10}} << QList<double>{} << 0;
        QTest::newRow("dois centésimos") << QList<Venda>{{c, 1010, 10}, {c, 1020.02, 10}} << QList<double>{0.02} << 0;
        QTest::newRow("lacuna") << QList<Venda>{{c, 1010, 10}, {c, 1060, 10}, {c, 1070, 10}} << QList<double>{40} << 0;
        QTest::newRow("recuo") << QList<Venda>{{c, 1010, 10}, {c, 1000, 5}} << QList<double>{-15} << 0;
        QTest::newRow("só o próprio bico")
            << QList<Venda>{{c, 1010, 10}, {QStringLiteral("02"), 5000, 10}, {c, 1020, 10}, {QStringLiteral("02"), 5010, 10}}
            << QList<double>{} << 0;
        // A totalizer of 0, or one flagged unknown, is counted once and breaks the chain. The next
        // fueling's 40-litre difference from 1010 is not reported as a gap.
        QTest::newRow("encerrante zero") << QList<Venda>{{c, 1010, 10}, {c, 0, 10}, {c, 1060, 10}} << QList<double>{} << 1;
        QTest::newRow("encerrante refeito")
            << QList<Venda>{{c, 1010, 10}, {c, 1060, 10, true}, {c, 1200, 10}} << QList<double>{} << 1;
    }

    void lacunas()
    {
        QFETCH(QList<Venda>, vendas);
        QFETCH(QList<double>, litros);
        QFETCH(int, desconhecidos);
        // Counter snapshot after the first store, which has nothing before it to compare with.
        quint64 depoisDoPrimeiro = 0;
        for (const Venda& v : vendas) {
            gravar(v);
            if (&v == &vendas.first())
                depoisDoPrimeiro = ContinuidadeEncerrante::alteracoes();
        }
        // The page reads the gaps again only when the count moved.
        QCOMPARE(ContinuidadeEncerrante::alteracoes() != depoisDoPrimeiro, !litros.isEmpty() || desconhecidos > 0);
        ContinuidadeEncerrante c;
        QList<ContinuidadeEncerrante::Lacuna> l = c.lacunas();
        // lacunas() lists the newest gap first; reversing gives the oldest-first order of the
        // litros column.
        std::reverse(l.begin(), l.end());
        QCOMPARE(l.size(), litros.size());
        for (int i = 0; i < l.size(); ++i) {
            QCOMPARE(l.at(i).litros, litros.at(i));
            QCOMPARE(l.at(i).bico, QStringLiteral("001"));
            // Both sides are rounded to whole litres, so the 0,02 case compares 0 with 0.
            QCOMPARE(qRound64(l.at(i).encerrantePosterior - l.at(i).encerranteAnterior), qRound64(litros.at(i)));
            QVERIFY(l.at(i).idPosterior > l.at(i).idAnterior);
        }
        QCOMPARE(c.desconhecidos().size(), desconhecidos);
        // Each gap once in the log, with its figures.
        const QStringList log = linhasLacuna();
        QCOMPARE(log.size(), litros.size());
        for (int i = 0; i < log.size(); ++i)
            QVERIFY2(log.at(i).contains(Regional::formatarNumero(QStringLiteral("###,###,##0.00"), std::abs(litros.at(i)))
                                        + QStringLiteral(" litros")),
                     qPrintable(log.at(i)));
    }

    void lacunaUmaVezSo()
    {
        gravar({QStringLiteral("01"), 1010, 10});
        gravar({QStringLiteral("01"), 1060, 10});
        ContinuidadeEncerrante c;
        // Checking the last row again must add neither a second gap nor a second log line.
        c.verificarAbastecimento(posto_->dm, QStringLiteral("01"), false);   // asked again for the same row
        QCOMPARE(c.lacunas().size(), 1);
        QCOMPARE(linhasLacuna().size(), 1);
        // mid(19) drops the time stamp. The starting totalizer 1.050,00 is 1060 minus the 10
        // litres.
        QCOMPARE(linhasLacuna().first().mid(19),
                 QStringLiteral("-Lacuna no encerrante do bico 001 (canal 01): 40,00 litros sem abastecimento gravado "
                                "entre o abastecimento ID 1 de 15/12/2026 08:00:00 (encerrante final 1.010,00) e o ID 2 "
                                "de 15/12/2026 08:01:00 (encerrante inicial 1.050,00)"));
    }

    void lacunaEscritaQuandoOLogVolta()
    {
        // A log that takes no line (a folder in its place): the gap waits in the file.
        QVERIFY(QDir().mkdir(LogAutomacao::caminho()));
        gravar({QStringLiteral("01"), 1010, 10});
        gravar({QStringLiteral("01"), 1060, 10});
        QCOMPARE(ContinuidadeEncerrante().lacunas().size(), 1);
        QVERIFY(QDir().rmdir(LogAutomacao::caminho()));
        // While the log path is a directory, the gap is kept only in the continuity file. The
        // store after rmdir writes the waiting line once, and the next store does not repeat it.
        gravar({QStringLiteral("01"), 1070, 10});
        QCOMPARE(linhasLacuna().size(), 1);
        gravar({QStringLiteral("01"), 1080, 10});
        QCOMPARE(linhasLacuna().size(), 1);
    }

    // The stored totalizer on nozzle 01 is 1010. A read equal to it gives no gap, 1025.5 gives
    // 15.5 and 1000 gives -10. "1" must match "01", and a nozzle with no fueling has nothing to
    // compare against.
    void leituraDoComandoE_data()
    {
        QTest::addColumn<QString>("bico");
        QTest::addColumn<double>("lido");
        QTest::addColumn<double>("litros");   // 0: no gap
        QTest::newRow("igual") << "01" << 1010.0 << 0.0;
        QTest::newRow("sem zero à esquerda") << "1" << 1025.5 << 15.5;
        QTest::newRow("abaixo") << "01" << 1000.0 << -10.0;
        QTest::newRow("bico sem abastecimento") << "03" << 5000.0 << 0.0;
    }

    void leituraDoComandoE()
    {
        QFETCH(QString, bico);
        QFETCH(double, lido);
        QFETCH(double, litros);
        gravar({QStringLiteral("01"), 1010, 10});
        ContinuidadeEncerrante c;
        const auto l = c.verificarLeitura(posto_->dm, bico, lido);
        // verificarLeitura returns a gap only when the read differs. The gap names the stored
        // fueling, ID 1, as its predecessor, and its log line mentions command E.
        QCOMPARE(l.has_value(), litros != 0);
        QCOMPARE(c.lacunas().size(), litros != 0 ? 1 : 0);
        QCOMPARE(linhasLacuna().size(), litros != 0 ? 1 : 0);
        if (l) {
            QCOMPARE(l->litros, litros);
            QCOMPARE(l->origem, ContinuidadeEncerrante::Lacuna::Leitura);
            QCOMPARE(l->idAnterior, 1);
            QVERIFY(linhasLacuna().first().contains(QStringLiteral("comando E")));
        }
    }

    void desconhecidosDesdeUmDia()
    {
        // The page's closings ask only for yesterday's and today's rebuilt totalizers.
        gravar({QStringLiteral("01"), 1010, 10, true}, 23);
        dia_ = dia_.addDays(1);
        gravar({QStringLiteral("01"), 1020, 10, true}, 0);
        ContinuidadeEncerrante c;
        // The fuelings are at 23:00 on the 15th and at 00:01 on the 16th. desconhecidos(day)
        // counts those from that day on (2, 1, 0), and with no day it counts all of them.
        QCOMPARE(c.desconhecidos().size(), 2);
        QCOMPARE(c.desconhecidos(dia_.addDays(-1)).size(), 2);
        QCOMPARE(c.desconhecidos(dia_).size(), 1);
        QCOMPARE(c.desconhecidos(dia_.addDays(1)).size(), 0);
    }

    void fechamentoConfereComContaManual()
    {
        // Nozzle 001: 1000 -> 1010 -> (gap 5) 1015 -> 1030; nozzle 002: 500 -> 520 -> 0 (unknown).
        gravar({QStringLiteral("01"), 1010, 10}, 7);
        gravar({QStringLiteral("02"), 520, 20}, 8);
        gravar({QStringLiteral("01"), 1030, 15}, 9);
        gravar({QStringLiteral("02"), 0, 4}, 10);
        dia_ = dia_.addDays(1);   // another day stays out
        gravar({QStringLiteral("01"), 1040, 10}, 8);
        const QDate ontem = dia_.addDays(-1);
        // Holds the data module's lock while calcular queries the connection directly; lk releases
        // it when the test ends.
        auto lk = posto_->dm.travar();
        const QList<FechamentoDia::Bico> f
            = FechamentoDia::calcular(posto_->dm.Conexao, ontem, ContinuidadeEncerrante().desconhecidos());
        // Nozzle 001 on the 15th: 50 + 75 = 125 in value. Its totalizer goes from 1010 - 10 = 1000
        // to 1030, which is 30 litres against 25 stored, a difference of 5. Nozzle 002 runs from
        // 500 to 520, which is 20 litres, but its zero totalizer is unknown, so no difference is
        // given and that CSV field is empty.
        QCOMPARE(f.size(), 2);
        QCOMPARE(f.at(0).bico, QStringLiteral("001"));
        QCOMPARE(f.at(0).abastecimentos, 2);
        QCOMPARE(f.at(0).valor, 125.0);
        QCOMPARE(*f.at(0).encerranteInicial, 1000.0);
        QCOMPARE(*f.at(0).encerranteFinal, 1030.0);
        QCOMPARE(*f.at(0).litrosEncerrante(), 30.0);
        QCOMPARE(f.at(0).litrosCapturados, 25.0);
        QCOMPARE(*f.at(0).diferenca(), 5.0);
        QCOMPARE(f.at(1).bico, QStringLiteral("002"));
        QCOMPARE(f.at(1).desconhecidos, 1);
        QCOMPARE(*f.at(1).litrosEncerrante(), 20.0);
        QVERIFY(!f.at(1).diferenca());
        QCOMPARE(FechamentoDia::csv(f),
                 QStringLiteral("bico;abastecimentos;valor;encerrante_inicial;encerrante_final;litros_encerrante;"
                                "litros_gravados;diferenca;encerrantes_desconhecidos\n"
                                "001;2;125;1000;1030;30;25;5;0\n"
                                "002;2;120;500;520;20;24;;1\n"));
        QVERIFY(FechamentoDia::texto(ontem, f).startsWith(QStringLiteral("Fechamento do dia 15/12/2026\n")));
    }
};

QTEST_GUILESS_MAIN(TstContinuidade)
#include "tst_continuidade.moc"
