// Capture never stops: a fueling that can never be stored as read goes to the
// quarantine once and leaves the concentrator, and the fueling behind it is stored;
// a re-read of a stored fueling never becomes a second row; a quarantined fueling
// sent back after its cause was mended is stored. Each adapter against its stand-in
// and a real station database.
#include "station/AbastecimentosPendentes.h"

#include <QJsonArray>
#include <QJsonObject>

#include "CenarioSimulador.h"
#include "PostoAdaptador.h"

namespace {

QJsonObject companytec(const QJsonObject& m = {})
{
    return abastecimentoBom(QStringLiteral("COMPANYTEC"), m);
}

QJsonObject vltech(const QJsonObject& m = {})
{
    return abastecimentoBom(QStringLiteral("VLTECH"), m);
}

QJsonObject hiro(const QJsonObject& m = {}, const QJsonObject& h = {})
{
    return abastecimentoBom(QStringLiteral("HIRO"), m, h);
}

// A VLTech fueling string as received: channel 02, 59,71 for 10,123 L at 5,899.
QString textoVLTech(const QString& dataHora = QStringLiteral("15/03/24 14:35:00"))
{
    return QStringLiteral("0102123") + "00" + "00005971" + "00010123" + "5899" + "0000100000" + "0000101012"
           + "0000001234" + "0000000000" + dataHora;
}

QList<AbastecimentosPendentes::Quarentenado> quarentena()
{
    return AbastecimentosPendentes().quarentena();
}

QStringList linhasDeQuarentena()
{
    return linhasDoLog().filter(QStringLiteral("-Abastecimento em Quarentena: "));
}

}  // namespace

class TstQuarentena : public QObject {
    Q_OBJECT

    CenarioSimulador cenario_;

    QStringList diario(const QString& funcao) const { return chamadasDoDiario(cenario_.diario(), funcao); }

    // The bad fueling, then a good one: the bad one is quarantined once and let go, the
    // good one is stored in the same cycle; two more cycles change nothing.
    template <class Posto>
    void quarentenaUmaVez(const QJsonObject& ruim, const QJsonObject& bom, const QString& motivo,
                          const QString& liberacao)
    {
        cenario_.usar({{"abastecimentos", QJsonArray{ruim, bom}}, {"bicos", QJsonObject{{"09", QJsonObject{}}}}});
        Posto p;
        p.abrir();
        p.ciclo();
        QCOMPARE(p.linhasGravadas(), 1);
        const auto q = quarentena();
        QCOMPARE(q.size(), 1);
        QVERIFY2(q.first().motivo.contains(motivo), qPrintable(q.first().motivo));
        QVERIFY(!q.first().valores.isEmpty());
        QCOMPARE(linhasDeQuarentena().size(), 1);
        QVERIFY2(linhasDeQuarentena().first().contains(motivo), qPrintable(linhasDeQuarentena().first()));
        for (int i = 0; i < 2; ++i)
            p.ciclo();
        QCOMPARE(p.linhasGravadas(), 1);
        QCOMPARE(quarentena().size(), 1);
        QCOMPARE(linhasDeQuarentena().size(), 1);
        if (!liberacao.isEmpty())
            QCOMPARE(diario(liberacao).size(), 2);   // the bad one and the good one
        QVERIFY(AbastecimentosPendentes().pendentes().isEmpty());
    }

    void casos()
    {
        QTest::addColumn<QJsonObject>("ruim");
        QTest::addColumn<QString>("motivo");
    }

private slots:
    void init() { QFile::remove(LogAutomacao::caminho()); }

    void companytec_data()
    {
        casos();
        QTest::newRow("data ilegível") << ::companytec({{"data", "31/02/2024"}, {"registro", 1}}) << "não é uma data válida";
        QTest::newRow("preço zero") << ::companytec({{"precoUnitario", 0}, {"registro", 2}})
                                    << "Preço unitário não é maior que zero";
        // Read, so gone from the concentrator: the litres must not vanish.
        QTest::newRow("valor zero com litros") << ::companytec({{"valor", 0}, {"litros", 12.345}, {"registro", 3}})
                                               << "Valor zerado com 12,345 litros";
        QTest::newRow("valor negativo") << ::companytec({{"valor", -12.5}, {"litros", 2.084}, {"registro", 4}})
                                        << "Valor negativo -12,5 com 2,084 litros";
    }
    void companytec()
    {
        QFETCH(QJsonObject, ruim);
        QFETCH(QString, motivo);
        quarentenaUmaVez<PostoCompanytec>(ruim, ::companytec(), motivo, {});
    }

    void vltech_data()
    {
        casos();
        const QString semPreco = QString::fromUtf8("Sem preço unitário para o canal");
        QTest::newRow("texto vazio") << QJsonObject{{"textoVLTech", ""}} << semPreco;
        QTest::newRow("86 Z") << QJsonObject{{"textoVLTech", QString(86, QLatin1Char('Z'))}} << semPreco;
        QTest::newRow("zerado fora de BICOS")
            << ::vltech({{"bico", "09"}, {"valor", 0}, {"litros", 0}, {"precoUnitario", 0}, {"valido", "01"}})
            << semPreco;
        // 0,01 over 50 litres cuts to a price of 0,000.
        QTest::newRow("preço calculado zero")
            << ::vltech({{"bico", "09"}, {"valor", 0.01}, {"litros", 50.0}, {"precoUnitario", 0}}) << semPreco;
    }
    void vltech()
    {
        QFETCH(QJsonObject, ruim);
        QFETCH(QString, motivo);
        quarentenaUmaVez<PostoVLTech>(ruim, ::vltech(), motivo, QStringLiteral("VL_ApagaAbastMem"));
    }

    void hiro_data()
    {
        casos();
        QTest::newRow("preço zero") << ::hiro({{"precoUnitario", 0}, {"registro", 1}, {"textoBruto", "HR ZERO"}})
                                    << "Preço unitário não é maior que zero";
        QTest::newRow("encerrante inicial ilegível")
            << ::hiro({{"registro", 2}, {"textoBruto", "HR ENC"}}, {{"encerranteFinal", "0"}, {"encerranteInicial", "abc"}})
            << "'abc'";
        QTest::newRow("texto maior que a coluna")
            << ::hiro({{"registro", 4}, {"textoBruto", QString(300, QLatin1Char('H'))}}) << "ST_FULL com 300 caracteres";
        QTest::newRow("sem bico") << ::hiro({{"registro", 3}, {"textoBruto", "HR SEM BICO"}}, {{"semBico", true}})
                                  << "Abastecimento sem bico";
    }
    void hiro()
    {
        QFETCH(QJsonObject, ruim);
        QFETCH(QString, motivo);
        quarentenaUmaVez<PostoHiro>(ruim, ::hiro(), motivo, QStringLiteral("SetConfirmacaoLeituraAbastecimento"));
    }

    // A fueling whose date does not read is dated "now" at each read; its deletion
    // fails, so it is read four times, and stored once.
    void releituraVLTech()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{QJsonObject{{"textoVLTech", textoVLTech("32/13/99 99:99:99")}}}},
                       {"falhas", QJsonObject{{"VL_ApagaAbastMem", "retorno"}}}});
        PostoVLTech p;
        p.abrir();
        for (int i = 0; i < 4; ++i) {
            p.ciclo();
            QTest::qWait(1100);   // a new "now" for the date that does not read
        }
        QCOMPARE(diario("VL_LerDadosAbast").size() + diario("VL_ApagaAbastMem").size(), 4);
        QCOMPARE(p.linhasGravadas(), 1);
    }

    // A stored Hiro fueling whose confirmation fails is read again after the day
    // changed (its corrected date is another one then): still one row.
    void releituraHiro()
    {
        cenario_.usar({{"abastecimentos", QJsonArray{::hiro({}, {{"dataHora", "31/12/2009 14:00:00"}})}},
                       {"falhas", QJsonObject{{"SetConfirmacaoLeituraAbastecimento", "excecao"}}}});
        PostoHiro p;
        for (int i = 0; i < 3; ++i) {
            p.ciclo();
            // The day changes: the row stored earlier now bears yesterday's date.
            p.banco.executar(QStringLiteral("update BICOSABAST set DATA = datetime(DATA, '-1 day'), "
                                            "HORA = datetime(HORA, '-1 day')"));
        }
        QCOMPARE(p.linhasGravadas(), 1);
        QCOMPARE(diario("GetLeituraDeAbastecimento").size(), 3);
    }

    // A fueling quarantined for want of a price is sent back once its nozzle is in
    // BICOS: the ordinary storing step stores it at its product's price; sent back
    // before the mend, it is quarantined again.
    void reenvioDepoisDoConserto()
    {
        const QJsonObject zerado =
            ::vltech({{"bico", "09"}, {"valor", 0}, {"litros", 10.0}, {"precoUnitario", 0}, {"registro", 77}});
        cenario_.usar({{"abastecimentos", QJsonArray{zerado}}, {"bicos", QJsonObject{{"09", QJsonObject{}}}}});
        PostoVLTech p;
        p.abrir();
        p.ciclo();
        QCOMPARE(quarentena().size(), 1);

        QVERIFY(AbastecimentosPendentes().reenviar(quarentena().first().id));
        p.ciclo();
        QCOMPARE(p.linhasGravadas(), 0);
        QCOMPARE(quarentena().size(), 1);

        p.banco.executar(QStringLiteral("insert into BICOS (NRTANQUE, NRBICO, CODIGO, NRBICO_CONCENTRADOR, "
                                        "ID_CONTRIBUINTE) values ('01', '009', 1, '09', 1)"));
        QVERIFY(AbastecimentosPendentes().reenviar(quarentena().first().id));
        QVERIFY(!AbastecimentosPendentes().reenviar(9999));
        p.ciclo();
        QCOMPARE(quarentena().size(), 0);
        QVERIFY(AbastecimentosPendentes().pendentes().isEmpty());
        const double venda = p.banco.consultar(QStringLiteral("select valor_venda from produtos where id=1"))
                                 .campoReal(QStringLiteral("valor_venda"));
        QCOMPARE(p.banco.consultar(QStringLiteral("select PRECO_UNITARIO, NRBICO, REGISTRO from BICOSABAST"))
                     .campoReal(QStringLiteral("PRECO_UNITARIO")),
                 venda);
        QCOMPARE(p.linhasGravadas(), 1);
    }
};

QTEST_MAIN(TstQuarentena)
#include "tst_quarentena.moc"
