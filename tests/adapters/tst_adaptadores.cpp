// What every vendor's adapter does alike, each against its stand-in and a real station
// database: the link error line, the calendar lines, the command step's guards, and a
// price bookkeeping that fails. One row per vendor; the wire details stay in each
// vendor's own test.
#include "station/AbastecimentosPendentes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "CenarioSimulador.h"
#include "PostoAdaptador.h"

namespace {

// Another program holding the station database's write lock: reads go on, every write
// waits out the busy time-out and is refused.
class TravaEscrita {
public:
    explicit TravaEscrita(const QString& arquivo)
    {
        if (sqlite3_open(arquivo.toUtf8().constData(), &db_) != SQLITE_OK
            || sqlite3_exec(db_, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("trava de escrita não obtida: %s", sqlite3_errmsg(db_));
    }
    ~TravaEscrita() { soltar(); }
    void soltar()
    {
        if (db_)
            sqlite3_close_v2(db_);   // the open transaction is rolled back
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

const QString FicaPendente = QString::fromUtf8("-Abastecimento Não Gravado, Fica Pendente: ");
const QString SeriaGravado = QString::fromUtf8("-Abastecimento Seria Gravado Mas Não Foi, ");

}  // namespace

class TstAdaptadores : public QObject {
    Q_OBJECT

    CenarioSimulador cenario_;

    // The journal's price calls of every vendor.
    QStringList chamadasDePreco() const
    {
        return cenario_.diario().filter(QRegularExpression(QStringLiteral("^(SetPrice|AlteraPrecoNivel|SetPrecoBico|"
                                                                          "SetPrecoBicoNivel|VL_MudarPrecoBomba)\\b")));
    }

    // The fueling each vendor's stand-in offers, and its register number.
    static void fornecedores()
    {
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<int>("registro");
        QTest::newRow("Companytec") << "COMPANYTEC" << 1234;
        QTest::newRow("Hiro") << "HIRO" << 1234;
        QTest::newRow("VLTech") << "VLTECH" << 123;
    }
    // The row's vendor with its fueling waiting, the link open.
    std::unique_ptr<Estacao> estacaoComAbastecimento()
    {
        QFETCH(QString, fornecedor);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimentoBom(fornecedor)}}});
        auto p = novaEstacao(fornecedor);
        p->abrir();
        return p;
    }
    // The row's fueling kept for 'causa'.
    static bool ficaPendente(const QString& linha, const QString& causa)
    {
        QFETCH(int, registro);
        return linha.startsWith(FicaPendente + causa) && linha.contains(QStringLiteral(" Registro: %1 ST_FULL: ").arg(registro));
    }

private slots:
    void init() { QFile::remove(LogAutomacao::caminho()); }

    // A link that cannot be opened: one line, and the start goes on.
    void conectarComErro_data()
    {
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<bool>("semBiblioteca");
        QTest::addColumn<QJsonObject>("cenario");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("Companytec sem biblioteca") << "COMPANYTEC" << true << QJsonObject{}
                                                   << QString::fromUtf8("Biblioteca COMPANYTEC não encontrada");
        QTest::newRow("Hiro sem biblioteca") << "HIRO" << true << QJsonObject{}
                                             << QString::fromUtf8("Biblioteca HIRO não encontrada");
        QTest::newRow("Hiro sem servidor") << "HIRO" << false
                                           << QJsonObject{{"falhas", QJsonObject{{"ComunicacaoDelphi", "excecao"}}}}
                                           << "Falha simulada em ComunicacaoDelphi";
        QTest::newRow("VLTech sem biblioteca") << "VLTECH" << true << QJsonObject{}
                                               << QString::fromUtf8("Biblioteca VLOne não encontrada");
    }
    void conectarComErro()
    {
        QFETCH(QString, fornecedor);
        QFETCH(bool, semBiblioteca);
        QFETCH(QJsonObject, cenario);
        QFETCH(QString, mensagem);
        cenario_.usar(cenario);
        QTemporaryDir vazia;
        const auto p = novaEstacao(fornecedor, semBiblioteca ? vazia.path() : QStringLiteral(BRIMO_BIN_DIR));
        p->estado.vPorta = 3;
        p->geral->conectar();
        QVERIFY2(soErroConexao(p->memo1, mensagem), qPrintable(p->memo1.texto()));
    }

    void calendario_data()
    {
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<QJsonObject>("cenario");
        QTest::addColumn<bool>("aberto");
        QTest::addColumn<QString>("linha");
        QTest::addColumn<QString>("chamada");   // the journal's clock call
        QTest::newRow("Companytec ajustado") << "COMPANYTEC" << QJsonObject{{"relogio", 1}} << true
                                             << QString::fromUtf8("@- Calendário Companytec Ajustado")
                                             << "C_SetClock modo=AUTO resultado=1";
        QTest::newRow("Companytec não ajustado") << "COMPANYTEC" << QJsonObject{{"relogio", 0}} << true
                                                 << QString::fromUtf8("@- Calendário Companytec Não Ajustado")
                                                 << "C_SetClock modo=AUTO resultado=0";
        QTest::newRow("Hiro ajustado") << "HIRO" << QJsonObject{{"hiro", QJsonObject{{"relogio", QJsonArray{115}}}}}
                                       << true << QString::fromUtf8("@- Calendário Hiro Ajustado")
                                       << "SetRelogioConcentrador";
        QTest::newRow("Hiro não ajustado") << "HIRO" << QJsonObject{{"hiro", QJsonObject{{"relogio", QJsonArray{114}}}}}
                                           << true << QString::fromUtf8("@- Calendário Hiro Não Ajustado")
                                           << "SetRelogioConcentrador";
        QTest::newRow("VLTech ajustado") << "VLTECH" << QJsonObject{{"vltech", QJsonObject{{"acertaDataHora", 0}}}}
                                         << true << QString::fromUtf8("@- Calendário VLTech Ajustado") << "VL_AcertaDataHora";
        QTest::newRow("VLTech recusado") << "VLTECH" << QJsonObject{{"vltech", QJsonObject{{"acertaDataHora", 3}}}}
                                         << true << QString::fromUtf8("@- Calendário VLTech Não Ajustado")
                                         << "VL_AcertaDataHora";
        QTest::newRow("VLTech porta fechada") << "VLTECH" << QJsonObject{{"vltech", QJsonObject{{"acertaDataHora", 0}}}}
                                              << false << QString::fromUtf8("@- Calendário VLTech Não Ajustado")
                                              << "VL_AcertaDataHora";
    }
    void calendario()
    {
        QFETCH(QString, fornecedor);
        QFETCH(QJsonObject, cenario);
        QFETCH(bool, aberto);
        QFETCH(QString, linha);
        QFETCH(QString, chamada);
        cenario_.usar(cenario);
        const auto p = novaEstacao(fornecedor);
        if (aberto)
            p->abrir();
        p->geral->ajustarCalendario();
        QCOMPARE(linhasMemo(p->memo1), QStringList{linha});
        QCOMPARE(chamadasDoDiario(cenario_.diario(), chamada.section(QLatin1Char(' '), 0, 0)).size(), 1);
        QVERIFY2(chamadasDoDiario(cenario_.diario(), chamada.section(QLatin1Char(' '), 0, 0)).constFirst().startsWith(chamada),
                 qPrintable(cenario_.diario().join('\n')));
    }

    // A command the vendor's concentrator cannot carry out stays pending and untaken
    // (the server can still withdraw it); the cycle goes on and stores the fueling waiting.
    void comandoFicaPendente_data()
    {
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<QString>("COMANDO");
        QTest::newRow("Companytec X") << "COMPANYTEC" << "X";
        QTest::newRow("Hiro X") << "HIRO" << "X";
        QTest::newRow("VLTech X") << "VLTECH" << "X";
        QTest::newRow("VLTech nível 1") << "VLTECH" << "1";
        QTest::newRow("VLTech nível 2") << "VLTECH" << "2";
    }
    void comandoFicaPendente()
    {
        QFETCH(QString, fornecedor);
        QFETCH(QString, COMANDO);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimentoBom(fornecedor)}},
                       {"bicos", QJsonObject{{"01", QJsonObject{{"preco", 4.59}}}}}});
        const auto p = novaEstacao(fornecedor);
        p->abrir();
        p->comando(COMANDO, QStringLiteral("01"), 4.599, 3, QStringLiteral("1"));
        p->ciclo();
        QCOMPARE(p->registro().PROCESSADO, "");
        QVERIFY(p->fila.retirar(p->registro().identidade));
        QCOMPARE(chamadasDePreco(), QStringList{});
        QCOMPARE(p->linhasGravadas(), 1);
    }

    // The station database refuses the write (another program holds its lock): the
    // fueling waits, and LogAutomacao.txt says why, the same line for every vendor. Once
    // the lock is gone it is stored, and nothing more is written.
    // A still station writes no status rows after its first full write: a row changed
    // by someone else stays as it is, a word that changes is written at the next cycle,
    // and a new database session writes every position again.
    void statusSoQuandoMuda_data()
    {
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<QJsonObject>("abastecendo");   // the scenario with position 1 busy
        QTest::newRow("Companytec") << "COMPANYTEC" << QJsonObject{{"status", QJsonArray{4}}};
        QTest::newRow("Hiro") << "HIRO" << QJsonObject{{"hiro", QJsonObject{{"status", QJsonArray{'O'}}}}};
    }
    void statusSoQuandoMuda()
    {
        QFETCH(QString, fornecedor);
        QFETCH(QJsonObject, abastecendo);
        cenario_.usar({});
        auto p = novaEstacao(fornecedor);
        p->abrir();
        p->ciclo();
        QCOMPARE(p->statusBicosap(1), "Livre");
        QCOMPARE(p->statusBicosap(2), "Livre");

        p->banco.executar(QStringLiteral("update BICOSAP set status='x' where POSICAO_ST_CONCENTRADOR=2"));
        p->ciclo();
        QCOMPARE(p->statusBicosap(2), "x");

        cenario_.usar(abastecendo);
        p->ciclo();
        QCOMPARE(p->statusBicosap(1), "ABASTEC");
        QCOMPARE(p->statusBicosap(2), "x");

        {
            auto lk = p->dm.travar();
            p->dm.Conexao.desconectar();
            p->dm.Conexao.conectar();
        }
        p->ciclo();
        QCOMPARE(p->statusBicosap(1), "ABASTEC");
        QCOMPARE(p->statusBicosap(2), "Livre");
        QCOMPARE(p->memo1.linhas(), 0);
    }

    void bancoTravado_data() { fornecedores(); }
    void bancoTravado()
    {
        const auto p = estacaoComAbastecimento();
        TravaEscrita trava(p->banco.pasta.filePath(QStringLiteral("posto.db")));
        p->ciclo();
        QCOMPARE(p->linhasGravadas(), 0);
        const QStringList log = linhasDoLog();
        QCOMPARE(log.size(), 1);
        QVERIFY2(ficaPendente(log.first(), QStringLiteral("database is locked")), qPrintable(log.first()));

        trava.soltar();
        p->ciclo();
        QCOMPARE(p->linhasGravadas(), 1);
        QCOMPARE(linhasDoLog(), log);
    }

    // With the database away cycle after cycle, the fueling waits with one line for its
    // cause, not one per cycle (Companytec's early-error line too); it is stored when the
    // database is back.
    void bancoForaDoAr_data() { fornecedores(); }
    void bancoForaDoAr()
    {
        QFETCH(QString, fornecedor);
        QFETCH(int, registro);
        const auto p = estacaoComAbastecimento();
        p->dm.Conexao.desconectar();
        for (int i = 0; i < 4; ++i)
            p->ciclo();
        const QString causa = QString::fromUtf8("Conexão com o banco de dados não está aberta");
        const QStringList pendente = linhasDoLog().filter(FicaPendente);
        QCOMPARE(pendente.size(), 1);
        QVERIFY2(ficaPendente(pendente.first(), causa), qPrintable(pendente.first()));
        const QStringList seria = linhasDoLog().filter(SeriaGravado);
        QCOMPARE(seria, fornecedor == QStringLiteral("COMPANYTEC")
                            ? QStringList{SeriaGravado + causa + QStringLiteral(" Registro: %1").arg(registro)}
                            : QStringList{});

        p->dm.Conexao.conectar();
        p->ciclo();
        QCOMPARE(p->linhasGravadas(), 1);
        QCOMPARE(linhasDoLog().filter(FicaPendente), pendente);
        QCOMPARE(linhasDoLog().filter(SeriaGravado), seria);
    }

    // A totalizer read that raises answers the value reached (-1) and the message.
    void encerranteComErro_data()
    {
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<QString>("funcao");
        QTest::newRow("Companytec") << "COMPANYTEC" << "LeEncerrante2";
        QTest::newRow("Hiro") << "HIRO" << "GetEncerrantesBico";
        QTest::newRow("VLTech") << "VLTECH" << "VL_LerDadosAtuais";
    }
    void encerranteComErro()
    {
        QFETCH(QString, fornecedor);
        QFETCH(QString, funcao);
        cenario_.usar({{"bicos", QJsonObject{{"05", QJsonObject{{"preco", 6.199}, {"encerrante", 234567.89}}}}},
                       {"falhas", QJsonObject{{funcao, "excecao"}}}});
        const auto p = novaEstacao(fornecedor);
        p->abrir();
        p->comando(QStringLiteral("E"), QStringLiteral("05"));
        p->ciclo();
        const RegistroComando r = p->registro();
        QCOMPARE(r.PROCESSADO, "P");
        QCOMPARE(r.ENCERRANTE, -1.0);
        QCOMPARE(r.RETORNO, "Falha simulada em " + funcao);
    }

    // A price change the tables could not follow is answered (in words the client can
    // act on: the concentrator has the price, the tables do not), not repeated every
    // cycle. It fails the reading of its cycle with the vendor's own guard lines; the
    // fueling waiting is stored in the next cycle.
    void escrituracaoQueFalha_data()
    {
        QTest::addColumn<QString>("fornecedor");
        QTest::addColumn<QString>("BICO");
        QTest::addColumn<QStringList>("arquivo");   // LogAutomacao.txt after the first cycle
        QTest::addColumn<QStringList>("memo");      // Memo1's lines that name the error
        const QString erro = QString::fromUtf8("tabela de preços indisponível");
        QTest::newRow("Companytec") << "COMPANYTEC" << "01"
                                    << QStringList{"-Erro Ler Abastecimento, " + erro + " Registro: 0", "-" + erro}
                                    << QStringList{};
        QTest::newRow("Hiro") << "HIRO" << "03" << QStringList{"-" + erro} << QStringList{"Erro: " + erro};
        QTest::newRow("VLTech") << "VLTECH" << "01" << QStringList{"-" + erro} << QStringList{};
    }
    void escrituracaoQueFalha()
    {
        QFETCH(QString, fornecedor);
        QFETCH(QString, BICO);
        QFETCH(QStringList, arquivo);
        QFETCH(QStringList, memo);
        cenario_.usar({{"abastecimentos", QJsonArray{abastecimentoBom(fornecedor)}},
                       {"bicos", QJsonObject{{BICO, QJsonObject{{"preco", 4.59}}}}}});
        const auto p = novaEstacao(fornecedor);
        p->erroEscrituracao = QString::fromUtf8("tabela de preços indisponível");
        p->abrir();
        p->comando(QStringLiteral("P"), BICO, 4.599, 3, QStringLiteral("1"));
        p->ciclo();

        QCOMPARE(p->registro().PROCESSADO, "P");
        QCOMPARE(p->registro().RETORNO, PrecoSemEscrituracao);
        QCOMPARE(linhasDoLog(), arquivo);
        QCOMPARE(linhasMemo(p->memo1).filter(QString::fromUtf8("tabela de preços")), memo);
        QCOMPARE(p->linhasGravadas(), 0);

        p->ciclo();
        QCOMPARE(p->linhasGravadas(), 1);
        QCOMPARE(p->escrituracoes, 1);
        QCOMPARE(chamadasDePreco().size(), 1);
        QCOMPARE(linhasDoLog(), arquivo);
    }
};

QTEST_MAIN(TstAdaptadores)
#include "tst_adaptadores.moc"
