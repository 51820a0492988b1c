// Storing a fueling on a real station database: the row of each adapter's profile,
// duplicates, guards, tank flag, log trimming, date validation, closing log step.
#include "base/Erro.h"
#include "base/LogAutomacao.h"
#include "base/LogTela.h"
#include "base/Regional.h"
#include "station/Abastecimento.h"
#include "station/ValidacaoData.h"
#include "tests/suporte/PostoTeste.h"

#include <QPlainTextEdit>
#include <QtTest>

namespace {

using Colunas = QList<QPair<QString, QVariant>>;

// Today at midnight, the value expected in DATA_CAPITURA; it is computed once when the test
// program starts.
const QDateTime hoje = Regional::soData(QDate::currentDate());

// A time of day built by Regional::horaDoDia, the form expected in the HORA and TEMPO columns for
// Companytec and VLTech.
QDateTime hora(int h, int m, int s = 0)
{
    return Regional::horaDoDia(QTime(h, m, s));
}

// A reading, plus the columns and values expected in the one BICOSABAST row it produces.
struct Caso {
    AbastecimentoLido lido;
    Colunas esperado;
};

// Companytec: nozzle "02" (002, product 1 at cost 5,12, tank 01), fixed point, texts.
Caso companytec()
{
    AbastecimentoLido a;
    a.bico = QStringLiteral("02");
    // Amount and price in fixed point over 10000: 100,00 at 5,999, which the adjustment turns into
    // 16.672 litres.
    a.pontoFixo = AbastecimentoLido::PontoFixo{1000000, 59990};
    a.litros = 16.669;
    // Date, hour and duration as text: DATA becomes 15/03/2024 at midnight, HORA becomes 14:35 and
    // TEMPO becomes 00:01:20.
    a.textos = AbastecimentoLido::Textos{QStringLiteral("15/03/2024"), QStringLiteral("14:35"),
                                         QStringLiteral("00:01:20")};
    a.registro = 1234;
    a.textoBruto = QStringLiteral("CT02 0100000 16669 5999");
    // The previous totalizer is 123456.78 minus the 16.669 litres read, giving 123440.111; the
    // adjusted litres are not used.
    a.encerrante = 123456.78;
    a.integridade = 1;
    a.resultado = 1;
    return {a,
            {{"NRBICO", "002"}, {"TOTAL_PAGAR", 100.0}, {"ST_FULL", "CT02 0100000 16669 5999"},
             {"TOTAL_LITROS", 16.669}, {"PRECO_UNITARIO", 5.999}, {"TEMPO", hora(0, 1, 20)}, {"CANAL", "02"},
             {"DATA", QDateTime(QDate(2024, 3, 15), QTime(0, 0))}, {"HORA", hora(14, 35)}, {"REGISTRO", 1234},
             {"ENCERRANTE", 123456.78}, {"ENCERRANTEL", 123456.78}, {"INTEGRIDADE", 1}, {"CHECKSUM", 0},
             {"RESULTADO", 1}, {"ENCERRANTE_ANTERIOR", 123440.111}, {"ENCERRANTEL_ANTERIOR", 123440.111},
             {"CARTAO", ""}, {"TOTAL_LITROS_AJUSTADO", 16.672}, {"CUPOM_SN", 0}, {"VL_CUSTO", 5.12},
             {"PRECO_UNITARIO_A", 5.999}, {"DATA_CAPITURA", hoje}}};
}

// Hiro: nozzle "7" (added by the test: 007, product 2 at 3,31, tank 02, MIL 2), its own
// totalizer rule, the whole date-time as HORA.
Caso hiro()
{
    AbastecimentoLido a;
    a.bico = QStringLiteral("7");
    // 50,00 at 5,00 is exactly 10 litres, so TOTAL_LITROS_AJUSTADO stays 10.
    a.valor = 50.0;
    a.precoUnitario = 5.0;
    a.litros = 10.0;
    a.data = QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30));
    // HORA receives the whole date-time, so that column holds 15/03/2024 10:20:30, not only a
    // time.
    a.hora = a.data;
    a.tempo = QDateTime(QDate(2024, 3, 15), QTime(10, 22, 0));
    a.registro = 77;
    a.textoBruto = QStringLiteral("HIRO 7 50,00");
    a.cartao = QStringLiteral("CARTAO01");
    // Called with the nozzle's MIL (2 for 007). It returns ENCERRANTE, ENCERRANTEL,
    // ENCERRANTE_ANTERIOR and ENCERRANTEL_ANTERIOR in that order: 2999999.99, 999999.99,
    // 2999989.99 and 999999.99, as expected below.
    a.regraEncerrante = [](qint64 mil) {
        return CalculoAbastecimento::Encerrantes{mil * 1000000.0 + 999999.99, 999999.99, mil * 1000000.0 + 999989.99,
                                                 999999.99};
    };
    return {a,
            {{"NRBICO", "007"}, {"TOTAL_PAGAR", 50.0}, {"ST_FULL", "HIRO 7 50,00"}, {"TOTAL_LITROS", 10.0},
             {"PRECO_UNITARIO", 5.0}, {"TEMPO", QDateTime(QDate(2024, 3, 15), QTime(10, 22))}, {"CANAL", "7"},
             {"DATA", QDateTime(QDate(2024, 3, 15), QTime(0, 0))},
             {"HORA", QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30))}, {"REGISTRO", 77},
             {"ENCERRANTE", 2999999.99}, {"ENCERRANTEL", 999999.99}, {"INTEGRIDADE", 0}, {"CHECKSUM", 0},
             {"RESULTADO", 0}, {"ENCERRANTE_ANTERIOR", 2999989.99}, {"ENCERRANTEL_ANTERIOR", 999999.99},
             {"CARTAO", "CARTAO01"}, {"TOTAL_LITROS_AJUSTADO", 10.0}, {"CUPOM_SN", 0}, {"VL_CUSTO", 3.31},
             {"PRECO_UNITARIO_A", 5.0}, {"DATA_CAPITURA", hoje}}};
}

// VLTech: nozzle "04" (004, product 2, tank 02, MIL 1), totalizer rule adds the million.
Caso vltech()
{
    AbastecimentoLido a;
    a.bico = QStringLiteral("04");
    a.valor = 30.0;
    a.precoUnitario = 3.999;
    a.litros = 7.501;
    a.data = QDateTime(QDate(2024, 3, 15), QTime(9, 15));
    a.hora = hora(9, 15);
    a.tempo = hora(9, 16, 10);
    a.registro = 123;
    a.textoBruto = QStringLiteral("(VL04...)");
    // MIL 1 adds a million, giving 1999999.99. The previous totals are 1999999.99 - 7.501 =
    // 1999992.489 and 999999.99 - 7.501 = 999992.489.
    a.encerrante = 999999.99;
    // 30 / 3,999 = 7,5018...: 7,502 x 3,999 = 30,000498 already covers it.
    return {a,
            {{"NRBICO", "004"}, {"TOTAL_PAGAR", 30.0}, {"ST_FULL", "(VL04...)"}, {"TOTAL_LITROS", 7.501},
             {"PRECO_UNITARIO", 3.999}, {"TEMPO", hora(9, 16, 10)}, {"CANAL", "04"},
             {"DATA", QDateTime(QDate(2024, 3, 15), QTime(0, 0))}, {"HORA", hora(9, 15)}, {"REGISTRO", 123},
             {"ENCERRANTE", 1999999.99}, {"ENCERRANTEL", 999999.99}, {"INTEGRIDADE", 0}, {"CHECKSUM", 0},
             {"RESULTADO", 0}, {"ENCERRANTE_ANTERIOR", 1999992.489}, {"ENCERRANTEL_ANTERIOR", 999992.489},
             {"CARTAO", ""}, {"TOTAL_LITROS_AJUSTADO", 7.502}, {"CUPOM_SN", 0}, {"VL_CUSTO", 3.31},
             {"PRECO_UNITARIO_A", 3.999}, {"DATA_CAPITURA", hoje}}};
}

}

class TstGravacao : public QObject {
    Q_OBJECT
    std::unique_ptr<PostoTeste> posto_;
    // The widget given to memo1_. A widget needs a QApplication, which is why this file ends with
    // QTEST_MAIN while the others use QTEST_GUILESS_MAIN.
    QPlainTextEdit caixa_;
    LogTela memo1_{&caixa_};
    int acoes_ = 0;  // after-duplicate / after-insert actions run

    // Hiro and VLTech profiles get an action that counts into acoes_. The Companytec profile takes
    // none, so tests expect 0 actions for it.
    PerfilAdaptador perfil(const QString& adaptador)
    {
        auto acao = [this] { ++acoes_; };
        if (adaptador == QLatin1String("hiro"))
            return PerfisAdaptador::hiro(acao);
        if (adaptador == QLatin1String("vltech"))
            return PerfisAdaptador::vltech(acao);
        return PerfisAdaptador::companytec();
    }
    Caso caso(const QString& adaptador)
    {
        return adaptador == QLatin1String("hiro") ? hiro() : adaptador == QLatin1String("vltech") ? vltech() : companytec();
    }
    void gravar(const AbastecimentoLido& a, const PerfilAdaptador& p) { GravarAbastecimento(posto_->dm, memo1_, a, p); }
    // Stores with the VLTech profile and an empty action, for tests that do not count actions.
    void gravar(const AbastecimentoLido& a) { gravar(a, PerfisAdaptador::vltech({})); }

    // The log lines without their time stamps.
    QStringList linhas() const
    {
        QStringList r;
        for (const QString& l : memo1_.texto().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            r << l.mid(19);
        return r;
    }
    // contar takes a table name, optionally followed by a where clause, as tanqueMarcado shows.
    qint64 linhasGravadas() { return posto_->contar(QStringLiteral("BICOSABAST")); }
    void estoque(const QString& tanque, double qtd)
    {
        // Sets one tank's stock, which is the input to the stock-flag rule checked in tanque.
        posto_->executar(QStringLiteral("update tanques set qtd_Estoque=%1 where nrtanque='%2'").arg(qtd).arg(tanque));
    }
    bool tanqueMarcado(const QString& tanque)
    {
        // A flagged tank has FLAG_ESTOQUE 'S', FLAG_IESTOQ null and a DATA_ESTOQUE; exactly one
        // matching row is required.
        return posto_->contar(QStringLiteral("tanques where FLAG_ESTOQUE='S' and FLAG_IESTOQ is null and "
                                             "DATA_ESTOQUE is not null and nrtanque='%1'").arg(tanque)) == 1;
    }

private slots:
    void initTestCase() { posto_ = std::make_unique<PostoTeste>(); }

    void init()
    {
        posto_->recriar();
        // Adds nozzle 007 for the Hiro case: concentrator number 7, tank 02, product 2, MIL 2.
        posto_->executar(QStringLiteral("insert into BICOS (NRTANQUE, NRBICO, CODIGO, NRBICO_CONCENTRADOR, MIL, "
                                        "ID_CONTRIBUINTE) values ('02', '007', 2, '7', 2, 1)"));
        // The screen log, the action count and the log file all start empty, so each test sees
        // only its own lines.
        memo1_.limpar();
        acoes_ = 0;
        QFile::remove(LogAutomacao::caminho());
    }

    void linhaGravada_data()
    {
        QTest::addColumn<QString>("adaptador");
        QTest::newRow("companytec") << "companytec";
        QTest::newRow("hiro") << "hiro";
        QTest::newRow("vltech") << "vltech";
    }

    void linhaGravada()
    {
        QFETCH(QString, adaptador);
        const Caso c = caso(adaptador);
        // HORA_CAPITURA must fall between these two times, with one second of slack on either
        // side.
        const QTime antes = QTime::currentTime().addSecs(-1);
        gravar(c.lido, perfil(adaptador));
        const QTime depois = QTime::currentTime().addSecs(1);

        QCOMPARE(linhas(), (QStringList{"- Iniciando Gravação ", "- Gravação Bem Sucedida "}));
        // Hiro and VLTech run their action once after the insert; Companytec has none.
        QCOMPARE(acoes_, adaptador == QLatin1String("companytec") ? 0 : 1);
        QCOMPARE(linhasGravadas(), 1);
        Consulta& linha = posto_->consultar(QStringLiteral("select * from BICOSABAST"));
        for (const auto& [coluna, esperado] : c.esperado) {
            // Compares by the expected value's type: doubles fuzzily, ints as integers, date-times
            // exactly, and anything else, text literals included, as text.
            switch (esperado.typeId()) {
            case QMetaType::Double:
                QVERIFY2(qFuzzyCompare(linha.campoReal(coluna), esperado.toDouble()),
                         qPrintable(coluna + ": " + QString::number(linha.campoReal(coluna), 'f', 6)));
                break;
            case QMetaType::Int:
                QCOMPARE(linha.campoInteiro(coluna), esperado.toLongLong());
                break;
            case QMetaType::QDateTime:
                QVERIFY2(linha.campoDataHora(coluna) == esperado.toDateTime(),
                         qPrintable(coluna + ": " + Regional::dataHora(linha.campoDataHora(coluna))));
                break;
            default:
                QVERIFY2(linha.campoTexto(coluna) == esperado.toString(), qPrintable(coluna));
            }
        }
        const QDateTime captura = linha.campoDataHora(QStringLiteral("HORA_CAPITURA"));
        // The capture time is stored on Regional's origin date, so it carries only the time of
        // day.
        QCOMPARE(captura.date(), Regional::origem().date());
        QVERIFY(captura.time() >= antes && captura.time() <= depois);
        // A plain store leaves discount, surcharge and net total null.
        QCOMPARE(posto_->contar(QStringLiteral("BICOSABAST where DESCONTO is null and ACRESCIMO is null and "
                                               "TOTAL_LIQUIDO is null")),
                 1);
    }

    void duplicadoRecusado_data() { linhaGravada_data(); }

    void duplicadoRecusado()
    {
        QFETCH(QString, adaptador);
        const Caso c = caso(adaptador);
        const PerfilAdaptador p = perfil(adaptador);
        gravar(c.lido, p);
        // Clears the log and the count, so only the second, duplicate store is measured.
        memo1_.limpar();
        acoes_ = 0;
        gravar(c.lido, p);
        // A duplicate writes only the profile's duplicate text and adds no row. It still runs the
        // action once for Hiro and VLTech.
        QCOMPARE(linhas(), QStringList{p.textoDuplicado});
        QCOMPARE(acoes_, adaptador == QLatin1String("companytec") ? 0 : 1);
        QCOMPARE(linhasGravadas(), 1);
    }

    void outroRegistroNaoEhDuplicado()
    {
        AbastecimentoLido a = vltech().lido;
        gravar(a);
        // The same reading under the next register is stored as a new fueling.
        a.registro += 1;
        gravar(a);
        QCOMPARE(linhasGravadas(), 2);
    }

    void tanque_data()
    {
        QTest::addColumn<double>("qtd");
        QTest::addColumn<bool>("marcado");
        // Storing a fueling on tank 02 flags the tank when its stock is zero or below. A stock of
        // 0,001 leaves it unflagged, and tank 01 is never touched.
        QTest::newRow("zero") << 0.0 << true;
        QTest::newRow("negativo") << -12.5 << true;
        QTest::newRow("0,001") << 0.001 << false;
    }

    void tanque()
    {
        QFETCH(double, qtd);
        QFETCH(bool, marcado);
        estoque(QStringLiteral("02"), qtd);
        gravar(vltech().lido);  // tank 02
        QCOMPARE(tanqueMarcado(QStringLiteral("02")), marcado);
        QVERIFY(!tanqueMarcado(QStringLiteral("01")));
    }

    void precoZeroTerminaNaGuardaGeral()
    {
        estoque(QStringLiteral("02"), 0);
        AbastecimentoLido a = vltech().lido;
        // A zero price raises a division-by-zero error that ends in the general guard. Nothing is
        // stored, no action runs and the tank is not flagged, even with stock 0.
        a.precoUnitario = 0;
        gravar(a, perfil(QStringLiteral("vltech")));
        const QStringList l = linhas();
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0], QStringLiteral("- Iniciando Gravação "));
        QVERIFY2(l[1].startsWith(QStringLiteral("- Erro Geral ao Gravar Divisão por zero")), qPrintable(l[1]));
        QCOMPARE(linhasGravadas(), 0);
        QCOMPARE(acoes_, 0);
        QVERIFY(!tanqueMarcado(QStringLiteral("02")));
    }

    void valorZeroNaoGrava()
    {
        estoque(QStringLiteral("02"), 0);
        AbastecimentoLido a = hiro().lido;
        // Hiro with a zero amount stops after the start line, with no error line, row, action or
        // tank flag.
        a.valor = 0;
        gravar(a, perfil(QStringLiteral("hiro")));
        QCOMPARE(linhas(), QStringList{"- Iniciando Gravação "});
        QCOMPARE(linhasGravadas(), 0);
        QCOMPARE(acoes_, 0);
        QVERIFY(!tanqueMarcado(QStringLiteral("02")));
    }

    void insercaoRecusadaSegueParaOTanque()
    {
        estoque(QStringLiteral("02"), 0);
        // The trigger makes the insert fail with the message shown after "Erro ao Gravar". The
        // tank is still flagged, so the tank step runs even when the insert fails, while the
        // action does not.
        posto_->executar(QStringLiteral("create trigger recusa before insert on BICOSABAST "
                                        "begin select raise(abort, 'gravação recusada'); end"));
        gravar(vltech().lido, perfil(QStringLiteral("vltech")));
        QCOMPARE(linhas(), (QStringList{"- Iniciando Gravação ", "- Erro ao Gravar gravação recusada"}));
        QCOMPARE(acoes_, 0);
        QVERIFY(tanqueMarcado(QStringLiteral("02")));
    }

    void bicoForaDeBicos()
    {
        AbastecimentoLido a = vltech().lido;
        // Nozzle 99 is not in BICOS. NRBICO stays empty, CANAL keeps the raw number, the cost is
        // 0, and the totalizer gets no million, as with MIL 0.
        a.bico = QStringLiteral("99");
        gravar(a);
        Consulta& linha = posto_->consultar(QStringLiteral("select * from BICOSABAST"));
        QCOMPARE(linha.campoTexto(QStringLiteral("NRBICO")), QString());
        QCOMPARE(linha.campoTexto(QStringLiteral("CANAL")), QStringLiteral("99"));
        QCOMPARE(linha.campoReal(QStringLiteral("VL_CUSTO")), 0.0);
        QCOMPARE(linha.campoReal(QStringLiteral("ENCERRANTE")), 999999.99);  // MIL 0
    }

    void erroInicialCompanytecVaiParaOArquivo()
    {
        AbastecimentoLido a = companytec().lido;
        // An impossible Companytec date writes nothing on screen and stores nothing. One line,
        // with the text and the register, goes to the log file.
        a.textos->data = QStringLiteral("31/02/2024");
        a.registro = 55;
        gravar(a, PerfisAdaptador::companytec());
        QCOMPARE(linhasGravadas(), 0);
        QVERIFY(linhas().isEmpty());
        QCOMPARE(linhasDoLog(),
                 QStringList{"-Abastecimento Seria Gravado Mas Não Foi, '31/02/2024' não é uma data válida Registro: 55"});
    }

    void tempoIlegivelCompanytecTerminaNaGuardaGeral()
    {
        AbastecimentoLido a = companytec().lido;
        // An unreadable duration does not take the bad-date path. It reaches the general guard,
        // shown as the second screen line.
        a.textos->tempo = QStringLiteral("xx");
        gravar(a, PerfisAdaptador::companytec());
        QCOMPARE(linhasGravadas(), 0);
        QVERIFY2(linhas().value(1).startsWith(QStringLiteral("- Erro Geral ao Gravar ")), qPrintable(linhas().join('|')));
    }

    void erroInicialDosOutrosSaiParaOCiclo()
    {
        // With the connection closed, the error for profiles other than Companytec is thrown out
        // of GravarAbastecimento, with no screen line and no action. Reconnecting keeps the shared
        // station usable for the following tests.
        posto_->dm.Conexao.desconectar();
        QVERIFY_THROWS_EXCEPTION(Erro, gravar(vltech().lido, perfil(QStringLiteral("vltech"))));
        QCOMPARE(acoes_, 0);
        QVERIFY(linhas().isEmpty());
        posto_->dm.Conexao.conectar();
    }

    void memo1Limpo_data()
    {
        QTest::addColumn<int>("antes");
        QTest::addColumn<int>("depois");
        // Storing adds two lines. 998 + 2 reaches 1000 and the box is cleared, while 997 + 2 = 999
        // is kept.
        QTest::newRow("chega a 1000") << 998 << 0;
        QTest::newRow("fica em 999") << 997 << 999;
    }

    void memo1Limpo()
    {
        QFETCH(int, antes);
        QFETCH(int, depois);
        for (int i = 0; i < antes; ++i)
            memo1_.adicionar(QStringLiteral("linha"));
        gravar(vltech().lido);
        QCOMPARE(memo1_.linhas(), depois);
    }

    void validarTexto_data()
    {
        const QString d = Regional::data(QDate::currentDate());
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QStringList>("log");
        const QStringList troca{"- Validando data " + d, "- data " + d + " Validada"};
        // Zero dates and dates up to 01/01/2010 become today, with two log lines. 02/01/2010 is
        // kept. A text that is not a date comes back unchanged and logs nothing.
        QTest::newRow("zeros") << "00/00/0000" << d << troca;
        QTest::newRow("01/01/2010") << "01/01/2010" << d << troca;
        QTest::newRow("antiga") << "31/12/1999" << d << troca;
        QTest::newRow("02/01/2010") << "02/01/2010" << "02/01/2010" << QStringList();
        QTest::newRow("ilegivel fica") << "32/13/2024" << "32/13/2024" << QStringList();
    }

    void validarTexto()
    {
        QFETCH(QString, texto);
        QFETCH(QString, resultado);
        QFETCH(QStringList, log);
        QCOMPARE(ValidacaoData::validar(memo1_, texto), resultado);
        QCOMPARE(linhas(), log);
    }

    void validarDataHora_data()
    {
        const QString d = Regional::data(QDate::currentDate());
        QTest::addColumn<QDateTime>("dataHora");
        QTest::addColumn<QDateTime>("resultado");
        QTest::addColumn<int>("linhasLog");
        // The origin date and dates before 2010 become today at midnight, with two log lines. A
        // good date-time is returned as given.
        QTest::newRow("zero") << Regional::origem() << hoje << 2;
        QTest::newRow("antiga") << QDateTime(QDate(2009, 12, 31), QTime(23, 0)) << hoje << 2;
        const QDateTime boa(QDate(2024, 3, 15), QTime(10, 20));
        QTest::newRow("boa") << boa << boa << 0;
    }

    void validarDataHora()
    {
        QFETCH(QDateTime, dataHora);
        QFETCH(QDateTime, resultado);
        QFETCH(int, linhasLog);
        QCOMPARE(ValidacaoData::validar(memo1_, dataHora), resultado);
        QCOMPARE(linhas().size(), linhasLog);
    }

    // An error that repeats cycle after cycle is written once, and again after a cycle
    // without it.
    void passoFinalDoLog()
    {
        StatusLeitura::Registro r;
        // Trace: the empty status and no-fueling write nothing. The first communication error is
        // written and its repeat is not. "Outro erro" is written, and the no-fueling cycle in
        // between lets the next "Outro erro" be written again.
        for (const QString& s : {QString(), StatusLeitura::SemAbastecimento, QStringLiteral("Erro de comunicação"),
                                 QStringLiteral("Erro de comunicação"), QStringLiteral("Outro erro"),
                                 StatusLeitura::SemAbastecimento, QStringLiteral("Outro erro")})
            r.registrar(s);
        QCOMPARE(linhasDoLog(), (QStringList{"-Erro de comunicação", "-Outro erro", "-Outro erro"}));
    }
};

QTEST_MAIN(TstGravacao)
#include "tst_gravacao.moc"
