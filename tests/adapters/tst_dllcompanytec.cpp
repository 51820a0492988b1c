// The Companytec library binding: record layouts and code tables, and the calls
// against the real stand-in library driven by a scenario file.
#include "adapters/companytec/dllcompanytec.h"
#include "base/Erro.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "CenarioSimulador.h"
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// A record buffer filled by hand at the given offsets, with the fueling the scenario
// tests hand to the stand-in library.
struct Buffer {
    // Filled with 0xEE, so a byte the test never writes shows as filler instead of zero.
    std::vector<uint8_t> bytes;
    explicit Buffer(int tamanho) : bytes(size_t(tamanho), 0xEE) {}
    template <class T>
    void valor(int offset, T v) { qToLittleEndian<T>(v, bytes.data() + offset); }
    // Stores a length-prefixed text: the byte at offset holds comprimento, and t's bytes follow.
    // comprimento may exceed t's size, as textoCortado does with 255.
    void texto(int offset, int comprimento, const QByteArray& t)
    {
        bytes[size_t(offset)] = uint8_t(comprimento);
        std::memcpy(bytes.data() + offset + 1, t.constData(), size_t(t.size()));
    }
    // The shared fields sit at fixed offsets 8 to 61. Register, totalizer, integrity and checksum
    // move with the layout: 120/128/136/137 for the plain record and 152/160/168/169 for the
    // identified one.
    void abastecimento(int registro, int encerrante, int integridade, int checksum)
    {
        bytes[0] = 1;
        valor<qint64>(8, 503400);
        valor<double>(16, 8.406);
        valor<qint64>(24, 59890);
        texto(32, 8, "00:02:11");
        texto(41, 2, "0A");
        texto(44, 10, "15/03/2024");
        texto(55, 5, "14:05");
        texto(61, 4, "R\xC9G\x80");   // Windows-1252: É, €
        valor<qint32>(registro, 4711);
        valor<double>(encerrante, 123456.789);
        bytes[size_t(integridade)] = 1;
        bytes[size_t(checksum)] = 0;
    }
};

// Checks every field against the values Buffer::abastecimento writes and the scenario's
// abastecimento() describes. The st_full bytes are expected to decode from Windows-1252 to "RÉG€".
void conferirAbastecimento(const CompanytecAbast& a)
{
    QCOMPARE(a.value, 1);
    QCOMPARE(a.total_dinheiro, 503400);
    QCOMPARE(a.total_litros, 8.406);
    QCOMPARE(a.PU, 59890);
    QCOMPARE(a.tempo, "00:02:11");
    QCOMPARE(a.Canal, "0A");
    QCOMPARE(a.data, "15/03/2024");
    QCOMPARE(a.hora, "14:05");
    QCOMPARE(a.st_full, QString::fromUtf8("RÉG€"));
    QCOMPARE(a.registro, 4711);
    QCOMPARE(a.Encerrante, 123456.789);
    QCOMPARE(a.integridade, 1);
    QCOMPARE(a.checksum, 0);
}

}  // namespace

class TstDllCompanytec : public QObject {
    Q_OBJECT

    CenarioSimulador cenario_;

    // The amount 50.34 and price 5.989 are checked as 503400 and 59890, four implied decimals,
    // while the volume stays a double.
    static QJsonObject abastecimento()
    {
        return QJsonObject{{"valor", 50.34},       {"litros", 8.406},        {"precoUnitario", 5.989},
                           {"duracao", "00:02:11"}, {"bico", "0A"},           {"data", "15/03/2024"},
                           {"hora", "14:05"},       {"textoBruto", QString::fromUtf8("RÉG€")}, {"registro", 4711},
                           {"encerrante", 123456.789}, {"integridade", 1},   {"checksum", 0},
                           {"resultado", 1},        {"cartao", "0000000000012345"}};
    }

private slots:
    // --- record layouts ---
    void registroPlano()
    {
        Buffer b(CompanytecAbast::Tamanho);
        b.abastecimento(120, 128, 136, 137);
        conferirAbastecimento(CompanytecAbast::ler(b.bytes.data()));
    }

    void registroIdentificado()
    {
        Buffer b(CompanytecAbastFid::Tamanho);
        b.abastecimento(152, 160, 168, 169);
        // The operator card field starts at 170, right after the checksum byte, with length 4.
        b.texto(170, 4, "C\xC9\x44\x31");
        const CompanytecAbastFid fid = CompanytecAbastFid::ler(b.bytes.data());

        CompanytecAbast plano;
        QString cartao = QStringLiteral("antigo");
        // copiarPara fills the plain record and overwrites the card, replacing "antigo".
        fid.copiarPara(plano, cartao);
        conferirAbastecimento(plano);
        QCOMPARE(cartao, QString::fromUtf8("CÉD1"));
    }

    // A length byte larger than the field never reads into the next field.
    void textoCortado_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("maximo");
        QTest::newRow("tempo") << 32 << 8;
        QTest::newRow("Canal") << 41 << 2;
        QTest::newRow("data") << 44 << 10;
        QTest::newRow("hora") << 55 << 5;
        // st_full starts at 61, so its length byte plus 55 characters end at 117, before the
        // register at 120.
        QTest::newRow("st_full") << 61 << 55;
    }
    void textoCortado()
    {
        QFETCH(int, offset);
        QFETCH(int, maximo);
        Buffer b(CompanytecAbast::Tamanho);
        // A length byte of 255 and one character more than fits. The field read must hold exactly
        // maximo characters.
        b.texto(offset, 255, QByteArray(maximo + 1, 'x'));
        const CompanytecAbast a = CompanytecAbast::ler(b.bytes.data());
        const QString lidos[] = {a.tempo, a.Canal, a.data, a.hora, a.st_full};
        const QString esperado(maximo, QLatin1Char('x'));
        // Which member holds the offset's field is not known here, so all five are searched.
        QVERIFY(std::find(std::begin(lidos), std::end(lidos), esperado) != std::end(lidos));
    }

    void cartaoNoFimDoBuffer()
    {
        Buffer b(CompanytecAbastFid::Tamanho);
        // The length byte says 255, and the card read is cut to 37 characters.
        b.texto(170, 255, QByteArray(37, '9'));
        QCOMPARE(CompanytecAbastFid::ler(b.bytes.data()).cartaoFrentista, QString(37, QLatin1Char('9')));
    }

    // --- code tables ---
    void status_data()
    {
        QTest::addColumn<QList<int>>("codigos");
        QTest::addColumn<QStringList>("palavras");
        QTest::newRow("todos") << QList<int>{0, 1, 2, 3, 4, 5, 6}
                               << QStringList{"Livre", "Pronto", "Falha", "Concluiu", "ABASTEC", "Bloqueado", "Espera"};
        // An unknown code repeats the word passed as anterior, so 9 and 200 after 4 give ABASTEC
        // again.
        QTest::newRow("desconhecido repete o anterior") << QList<int>{4, 9, 200, 0} << QStringList{"ABASTEC", "ABASTEC", "ABASTEC", "Livre"};
        // At the first position anterior is still empty, so an unknown code gives "".
        QTest::newRow("desconhecido na posição 1") << QList<int>{9, 1} << QStringList{"", "Pronto"};
    }
    void status()
    {
        QFETCH(QList<int>, codigos);
        QFETCH(QStringList, palavras);
        QString anterior;
        QStringList obtidas;
        for (const int c : codigos)
            obtidas << (anterior = palavraStatus(c, anterior));
        QCOMPARE(obtidas, palavras);
    }

    void resultadoPreco_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0") << 0 << "Erro String";
        QTest::newRow("1") << 1 << "None";
        QTest::newRow("2") << 2 << QString::fromUtf8("Bico inválido");
        QTest::newRow("3") << 3 << QString::fromUtf8("Caracter modo inválido");
        QTest::newRow("4") << 4 << "Time out";
        QTest::newRow("5") << 5 << "Erro resposta";
        // A code without a text, such as 7, gives an empty string.
        QTest::newRow("7") << 7 << "";
    }
    void resultadoPreco()
    {
        QFETCH(int, codigo);
        QFETCH(QString, texto);
        QCOMPARE(textoResultadoPreco(codigo), texto);
    }

    // --- against the stand-in library ---
    void abastecimentoDoCenario_data()
    {
        QTest::addColumn<bool>("identificado");
        QTest::newRow("LeAbastecimento") << false;
        QTest::newRow("LeAbastecimentoFid2") << true;
    }
    void abastecimentoDoCenario()
    {
        QFETCH(bool, identificado);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimento()}}});
        DllCompanytec dll(BRIMO_BIN_DIR);

        CompanytecAbast a;
        QString cartao;
        if (identificado)
            dll.LeAbastecimentoFid2().copiarPara(a, cartao);
        else
            a = dll.LeAbastecimento();
        conferirAbastecimento(a);
        // Only the identified read yields a card.
        QCOMPARE(cartao, identificado ? "0000000000012345" : "");

        // Handed out once: the next read finds nothing.
        const CompanytecAbast vazio = identificado ? dll.LeAbastecimentoFid2().abast : dll.LeAbastecimento();
        // The empty read shows channel "00" and amount 0.
        QCOMPARE(vazio.Canal, "00");
        QCOMPARE(vazio.total_dinheiro, 0);
        // The journal holds one line, so the empty read leaves no entry.
        QCOMPARE(cenario_.diario(), QStringList{(identificado ? "LeAbastecimentoFid2" : "LeAbastecimento")
                                       + QStringLiteral(" registro=4711 canal=0A")});
    }

    static QJsonObject bicos()
    {
        return {{"01", QJsonObject{{"preco", 5.0}}}, {"02", QJsonObject{{"preco", 5.0}}}, {"0A", QJsonObject{{"preco", 5.0}}}};
    }

    void precos()
    {
        // The answers 1 and 7 are used in order by the first two calls.
        cenario_.usar({{"resultadosPreco", QJsonArray{1, 7}}, {"bicos", bicos()}});
        DllCompanytec dll(BRIMO_BIN_DIR);
        // Nozzle 0x0A is journalled as "0A".
        QCOMPARE(dll.SetPrice(0x0A, 5.899, 3), 1);
        QCOMPARE(dll.SetPrice(1, 6.5, 2), 7);
        QCOMPARE(dll.AlteraPrecoNivel("02", 5999, 3, 2), 1);   // the scenario's list is used up: success
        QCOMPARE(cenario_.diario(), (QStringList{"SetPrice bico=0A preco=5.899 decimais=3 resultado=1",
                                        "SetPrice bico=01 preco=6.5 decimais=2 resultado=7",
                                        "AlteraPrecoNivel bico=02 preco=5999 decimais=3 nivel=2 resultado=1"}));
    }

    // The arguments the concentrator checks: the nozzle, the decimal places, the level.
    void argumentosDePreco_data()
    {
        QTest::addColumn<QString>("bico");
        QTest::addColumn<int>("decimais");
        QTest::addColumn<int>("nivel");   // 0: SetPrice
        QTest::addColumn<int>("resultado");
        // SetPrice accepts 1 to 4 decimals on a nozzle the scenario has and answers 2 for an
        // absent one. AlteraPrecoNivel answers 3 for level 3, and 0 for 9 decimals.
        QTest::newRow("SetPrice aceito") << "0A" << 3 << 0 << 1;
        QTest::newRow("SetPrice bico ausente") << "0B" << 3 << 0 << 2;
        QTest::newRow("SetPrice 0 casas") << "01" << 0 << 0 << 0;
        QTest::newRow("SetPrice 5 casas") << "01" << 5 << 0 << 0;
        QTest::newRow("nível 1, 4 casas") << "02" << 4 << 1 << 1;
        QTest::newRow("nível 2, 1 casa") << "02" << 1 << 2 << 1;
        QTest::newRow("nível 3") << "02" << 3 << 3 << 3;
        QTest::newRow("nível bico ausente") << "03" << 3 << 1 << 2;
        QTest::newRow("nível 9 casas") << "02" << 9 << 1 << 0;
    }
    void argumentosDePreco()
    {
        QFETCH(QString, bico);
        QFETCH(int, decimais);
        QFETCH(int, nivel);
        QFETCH(int, resultado);
        cenario_.usar({{"bicos", bicos()}});
        DllCompanytec dll(BRIMO_BIN_DIR);
        // SetPrice takes the nozzle as a number parsed in base 16, so "0A" is 10.
        const int r = nivel == 0 ? dll.SetPrice(uint8_t(bico.toInt(nullptr, 16)), 5.899, decimais)
                                 : dll.AlteraPrecoNivel(bico, 5899, decimais, nivel);
        QCOMPARE(r, resultado);
        // Every call, refused or not, leaves exactly one journal line ending in its result.
        QCOMPARE(cenario_.diario().size(), 1);
        QVERIFY2(cenario_.diario().constFirst().endsWith(QStringLiteral("resultado=%1").arg(resultado)),
                 qPrintable(cenario_.diario().constFirst()));
    }

    void relogioELink()
    {
        // relogio 0 is C_SetClock's answer, and the forced failure makes InicializaSocket return
        // 0.
        cenario_.usar({{"relogio", 0}, {"falhas", QJsonObject{{"InicializaSocket", "retorno"}}}});
        DllCompanytec dll(BRIMO_BIN_DIR);
        QCOMPARE(dll.C_SetClock("AUTO"), 0);
        QCOMPARE(dll.InicializaSocket("192.168.0.50"), 0);
        QCOMPARE(dll.InicializaSerial(3), 1);
        // Port 3 opens and gives 1, while port 0 gives 0.
        QCOMPARE(dll.InicializaSerial(0), 0);   // no port 0
        QCOMPARE(cenario_.diario(), (QStringList{"C_SetClock modo=AUTO resultado=0", "InicializaSocket ip=192.168.0.50 resultado=0",
                                        "InicializaSerial porta=3 resultado=1", "InicializaSerial porta=0 resultado=0"}));
    }

    // A closed link answers nothing but failures, and keeps the stored fueling; the
    // link opened, the same calls work; closed again, they fail again.
    void linkFechado()
    {
        cenario_.usar({{"linkAberto", false},
                       {"abastecimentos", QJsonArray{abastecimento()}},
                       {"bicos", QJsonObject{{"0A", QJsonObject{{"encerrante", 1234.5}}}}},
                       {"status", QJsonArray{0, 1}}});
        DllCompanytec dll(BRIMO_BIN_DIR);
        const auto tudo = [&dll] {
            QStringList r;
            r << QString::number(dll.Comunica()) << QString::number(dll.C_SetClock("AUTO"))
              << QString::number(dll.SetPrice(0x0A, 5.5, 3)) << QString::number(dll.AlteraPrecoNivel("0A", 5500, 3, 1))
              << dll.LeEncerrante2("L", "0A").left(1) << dll.LeAbastecimento().Canal
              << QString::number(dll.LeStatus()[1]);
            return r;
        };
        // On a closed link: zero results, an empty totalizer reply, channel "00" and status 2 at
        // index 1.
        const QStringList falhas{"0", "0", "0", "0", "", "00", "2"};
        QCOMPARE(tudo(), falhas);
        // On a closed link InicializaSocket still opens it and answers 1.
        QCOMPARE(dll.InicializaSocket("10.0.0.9"), 1);
        // With the link open, the reply starts with "(" and the fueling held through the closed
        // calls is handed out.
        QCOMPARE(tudo(), (QStringList{"1", "1", "1", "1", "(", "0A", "1"}));
        // Closing the socket brings back the same failures.
        dll.FechaSocket();
        QCOMPARE(tudo(), falhas);
        // The failed read while closed is journalled with result 0.
        QVERIFY2(cenario_.diario().contains("LeAbastecimento resultado=0"), qPrintable(cenario_.diario().join('\n')));
    }

    void chamadaQueLevantaErro()
    {
        cenario_.usar({{"falhas", QJsonObject{{"SetPrice", "excecao"}}}});
        DllCompanytec dll(BRIMO_BIN_DIR);
        // The forced exception leaves nothing in the journal.
        QVERIFY_THROWS_EXCEPTION(std::exception, dll.SetPrice(1, 5.0, 3));
        QVERIFY(cenario_.diario().isEmpty());
    }

    void statusDoCenario()
    {
        cenario_.usar({{"status", QJsonArray{0, 2, 9, 4}}});
        const DllCompanytec::Status s = DllCompanytec(BRIMO_BIN_DIR).LeStatus();
        // The fifth entry is absent from the scenario and reads 0.
        QCOMPARE(QList<int>(s.begin(), s.begin() + 5), (QList<int>{0, 2, 9, 4, 0}));
    }

    // Every totalizer read is journalled; only mode "L" on a nozzle the concentrator has
    // gets a reply.
    void encerrante()
    {
        cenario_.usar({{"respostasEncerrante", QJsonArray{"sem parêntese"}},
                     {"bicos", QJsonObject{{"04", QJsonObject{{"encerrante", 1234567.891}}}}}});
        DllCompanytec dll(BRIMO_BIN_DIR);
        // A missing nozzle and mode V get no reply, and the scenario's reply waits for the first
        // call that gets one.
        QCOMPARE(dll.LeEncerrante2("L", "09"), "");   // no such nozzle: no reply, the scenario's reply waits
        QCOMPARE(dll.LeEncerrante2("V", "04"), "");
        QCOMPARE(dll.LeEncerrante2("L", "04"), QString::fromUtf8("sem parêntese"));
        // Then the concentrator's own reply: characters 6 to 13 are the lower six integer digits and two decimals.
        const QString r = dll.LeEncerrante2("L", "04");
        QVERIFY2(r.startsWith(QLatin1Char('(')), qPrintable(r));
        // From 1234567.891, characters 6 to 13 hold 234567 and 89.
        QCOMPARE(r.mid(5, 8), "23456789");
        QCOMPARE(cenario_.diario(), (QStringList{"LeEncerrante2 modo=L bico=09 resposta=\"\"",
                                                 "LeEncerrante2 modo=V bico=04 resposta=\"\"",
                                                 QString::fromUtf8("LeEncerrante2 modo=L bico=04 resposta=\"sem parêntese\""),
                                                 "LeEncerrante2 modo=L bico=04 resposta=" + r}));
    }

    void bibliotecaAusente()
    {
        QTemporaryDir vazia;
        // Constructing on an empty folder raises nothing; the error comes with the first call.
        DllCompanytec dll(vazia.path());
        try {
            dll.LeStatus();
            QFAIL("sem erro");
        } catch (const Erro& e) {
            QVERIFY2(e.mensagem().startsWith(QString::fromUtf8("Biblioteca COMPANYTEC não encontrada")),
                     qPrintable(e.mensagem()));
        }
    }
};

QTEST_GUILESS_MAIN(TstDllCompanytec)
#include "tst_dllcompanytec.moc"
