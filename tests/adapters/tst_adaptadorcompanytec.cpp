// The Companytec adapter's link, clock and command step against the stand-in library.
#include "adapters/companytec/AdaptadorCompanytec.h"
#include "app/CodigoPagina.h"
#include "app/Erro.h"
#include "app/LogTela.h"
#include "app/PastaPosto.h"
#include "station/uDM.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include "app/Temporizador.h"

#include "CenarioSimulador.h"

class TstAdaptadorCompanytec : public QObject {
    Q_OBJECT

    CenarioSimulador cenario_;

    // The service's pieces an adapter works on, fresh for each test.
    struct Posto {
        Tdm dm;
        EstadoPosto estado;
        QPlainTextEdit caixa;
        LogTela memo1{&caixa};
        Temporizador timer1{2000};
        QLabel labelPorta, labelIP;
        int escrituracoes = 0;
        QString erroEscrituracao;
        AdaptadorCompanytec adaptador;

        explicit Posto(const QString& pastaBiblioteca = BRIMO_BIN_DIR)
            : adaptador({estado, dm, memo1, timer1, labelPorta, labelIP},
                        [this](const RegistroComando&) {
                            ++escrituracoes;
                            if (!erroEscrituracao.isEmpty())
                                throw Erro(erroEscrituracao);
                        },
                        pastaBiblioteca)
        {
            adaptador.definirPausaRede(std::chrono::milliseconds(0));
        }
        void comando(const QString& COMANDO, const QString& BICO, double PRECO = 0, double DECIMAL = 0)
        {
            RegistroComando r;
            r.COMANDO = COMANDO;
            r.BICO = BICO;
            r.PRECO = PRECO;
            r.DECIMAL = DECIMAL;
            dm.cdsEncerrante.postar(r);
        }
    };

    QString logAutomacao() const
    {
        QFile f(QDir(cenario_.pasta()).filePath(QStringLiteral("LogAutomacao.txt")));
        return f.open(QIODevice::ReadOnly) ? CodigoPagina::decodificar(f.readAll()) : QString();
    }

private slots:
    void initTestCase() { PastaPosto::definir(cenario_.pasta()); }

    void comandoDePreco_data()
    {
        QTest::addColumn<QString>("COMANDO");
        QTest::addColumn<QString>("BICO");
        QTest::addColumn<double>("PRECO");
        QTest::addColumn<int>("resultado");
        QTest::addColumn<QString>("RETORNO");
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<int>("escrituracoes");
        QTest::newRow("P aceito") << "P" << "0A" << 5.899 << 1 << "None"
                                  << QStringList{"SetPrice bico=0A preco=5.899 decimais=3 resultado=1"} << 1;
        QTest::newRow("P código 7") << "P" << "01" << 5.899 << 7 << ""
                                    << QStringList{"SetPrice bico=01 preco=5.899 decimais=3 resultado=7"} << 0;
        QTest::newRow("P bico G1") << "P" << "G1" << 5.899 << 1 << "Erro String" << QStringList{} << 0;
        QTest::newRow("nível 1") << "1" << "02" << 5.999 << 1 << "None"
                                 << QStringList{"AlteraPrecoNivel bico=02 preco=5999 decimais=3 nivel=1 resultado=1"} << 0;
        QTest::newRow("nível 2, 5,900") << "2" << "02" << 5.9 << 3 << QString::fromUtf8("Caracter modo inválido")
                                        << QStringList{"AlteraPrecoNivel bico=02 preco=59 decimais=3 nivel=2 resultado=3"} << 0;
        QTest::newRow("nível bico G1") << "2" << "G1" << 5.9 << 1 << "Erro String" << QStringList{} << 0;
    }
    void comandoDePreco()
    {
        QFETCH(QString, COMANDO);
        QFETCH(QString, BICO);
        QFETCH(double, PRECO);
        QFETCH(int, resultado);
        QFETCH(QString, RETORNO);
        QFETCH(QStringList, linhas);
        QFETCH(int, escrituracoes);
        cenario_.usar({{"resultadosPreco", QJsonArray{resultado}}, {"status", QJsonArray{0}}});
        Posto p;
        p.comando(COMANDO, BICO, PRECO, 3);
        p.adaptador.ProcessarCompanyTec();

        const RegistroComando r = *p.dm.cdsEncerrante.registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.RETORNO, RETORNO);
        QCOMPARE(p.escrituracoes, escrituracoes);
        QCOMPARE(cenario_.diario(), linhas);
    }

    void comandoDesconhecidoFicaPendente()
    {
        cenario_.usar({});
        Posto p;
        p.comando(QStringLiteral("X"), QStringLiteral("01"));
        p.adaptador.ProcessarCompanyTec();
        QCOMPARE(p.dm.cdsEncerrante.registro()->PROCESSADO, "");
    }

    // A price change the tables could not follow is answered, not repeated every cycle.
    void escrituracaoQueFalha()
    {
        cenario_.usar({});
        Posto p;
        p.erroEscrituracao = QStringLiteral("tabela de preços indisponível");
        p.comando(QStringLiteral("P"), QStringLiteral("01"), 5.899, 3);
        p.adaptador.ProcessarCompanyTec();

        const RegistroComando r = *p.dm.cdsEncerrante.registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.RETORNO, p.erroEscrituracao);
        const QString log = logAutomacao();
        QVERIFY2(log.contains(QString::fromUtf8("-Erro Ler Abastecimento, tabela de preços indisponível Registro: 0")),
                 qPrintable(log));
    }

    void encerrante_data()
    {
        QTest::addColumn<QJsonArray>("respostas");
        QTest::addColumn<double>("ENCERRANTE");
        QTest::newRow("primeira resposta") << QJsonArray{"(0100123456789F)"} << 123456.78;
        QTest::newRow("dígitos inválidos, depois válida") << QJsonArray{"(0100ab345678C1)", "(01000000015031)"} << 1.5;
        QTest::newRow("cinco sem parêntese") << QJsonArray{"x", "x", "x", "x", "x", "(0100123456789F)"} << -1.0;
        QTest::newRow("sempre zero") << QJsonArray{"(01000000000000)", "(01000000000000)", "(01000000000000)", "(01000000000000)",
                                                   "(01000000000000)", "(0100123456789F)"}
                                     << 0.0;
    }
    void encerrante()
    {
        QFETCH(QJsonArray, respostas);
        QFETCH(double, ENCERRANTE);
        cenario_.usar({{"respostasEncerrante", respostas}, {"status", QJsonArray{0}}});
        Posto p;
        p.comando(QStringLiteral("E"), QStringLiteral("01"));
        p.adaptador.ProcessarCompanyTec();
        const RegistroComando r = *p.dm.cdsEncerrante.registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.ENCERRANTE, ENCERRANTE);
        QCOMPARE(r.RETORNO, "");
    }

    void encerranteComErro()
    {
        cenario_.usar({{"falhas", QJsonObject{{"LeEncerrante2", "excecao"}}}});
        Posto p;
        p.comando(QStringLiteral("E"), QStringLiteral("01"));
        p.adaptador.ProcessarCompanyTec();
        const RegistroComando r = *p.dm.cdsEncerrante.registro();
        QCOMPARE(r.ENCERRANTE, -1.0);
        QCOMPARE(r.RETORNO, "Falha simulada em LeEncerrante2");
    }

    void conectar_data()
    {
        QTest::addColumn<int>("vPorta");
        QTest::addColumn<QString>("vIP");
        QTest::addColumn<QJsonObject>("cenario");
        QTest::addColumn<QString>("labelPorta");
        QTest::addColumn<QString>("labelIP");
        QTest::addColumn<int>("intervalo");
        QTest::addColumn<QStringList>("linhas");
        QTest::newRow("serial") << 3 << "10.0.0.9" << QJsonObject{} << "CONECTADO: COM3" << "" << 3000
                                << QStringList{"FechaSerial", "InicializaSerial porta=3 resultado=1"};
        QTest::newRow("serial falha") << 3 << "" << QJsonObject{{"conexao", 0}} << "ERRO SERIAL" << "" << 3000
                                      << QStringList{"FechaSerial", "InicializaSerial porta=3 resultado=0"};
        QTest::newRow("rede") << 0 << "10.0.0.9" << QJsonObject{} << "" << "CONECTADO: 10.0.0.9" << 10000
                              << QStringList{"FechaSocket", "InicializaSocket ip=10.0.0.9 resultado=1"};
        QTest::newRow("rede falha") << 0 << "10.0.0.9" << QJsonObject{{"conexao", 0}} << "" << "ERRO REDE" << 10000
                                    << QStringList{"FechaSocket", "InicializaSocket ip=10.0.0.9 resultado=0"};
        QTest::newRow("rede com erro") << 0 << "10.0.0.9"
                                       << QJsonObject{{"falhas", QJsonObject{{"InicializaSocket", "excecao"}}}} << ""
                                       << "ERRO REDE Falha simulada em InicializaSocket" << 10000
                                       << QStringList{"FechaSocket"};
        QTest::newRow("USB") << 0 << "" << QJsonObject{} << "" << "" << 1 << QStringList{};
    }
    void conectar()
    {
        QFETCH(int, vPorta);
        QFETCH(QString, vIP);
        QFETCH(QJsonObject, cenario);
        QFETCH(QString, labelPorta);
        QFETCH(QString, labelIP);
        QFETCH(int, intervalo);
        QFETCH(QStringList, linhas);
        cenario_.usar(cenario);
        Posto p;
        p.estado.vPorta = vPorta;
        p.estado.vIP = vIP;
        p.timer1.setInterval(1);
        p.adaptador.ConectarCompanyTec(false);
        QCOMPARE(p.labelPorta.text(), labelPorta);
        QCOMPARE(p.labelIP.text(), labelIP);
        QCOMPARE(p.timer1.interval(), intervalo);
        QCOMPARE(cenario_.diario(), linhas);
        QCOMPARE(p.memo1.linhas(), 0);
    }

    void conectarSemBiblioteca()
    {
        QTemporaryDir vazia;
        Posto p(vazia.path());
        p.estado.vPorta = 3;
        p.adaptador.ConectarCompanyTec(false);
        QVERIFY2(QRegularExpression(QString::fromUtf8(
                     "^Erro Conexão: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d-Biblioteca COMPANYTEC não encontrada"))
                     .match(p.memo1.texto())
                     .hasMatch(),
                 qPrintable(p.memo1.texto()));
    }

    void calendario_data()
    {
        QTest::addColumn<int>("resultado");
        QTest::addColumn<QString>("linha");
        QTest::newRow("ajustado") << 1 << QString::fromUtf8("- Calendário Companytec Ajustado");
        QTest::newRow("não ajustado") << 0 << QString::fromUtf8("- Calendário Companytec Não Ajustado");
    }
    void calendario()
    {
        QFETCH(int, resultado);
        QFETCH(QString, linha);
        cenario_.usar({{"relogio", resultado}});
        Posto p;
        p.adaptador.AjustaCalendario();
        QVERIFY2(p.memo1.texto().endsWith(linha), qPrintable(p.memo1.texto()));
        QCOMPARE(cenario_.diario(), QStringList{QStringLiteral("C_SetClock modo=AUTO resultado=%1").arg(resultado)});
    }
};

QTEST_MAIN(TstAdaptadorCompanytec)
#include "tst_adaptadorcompanytec.moc"
