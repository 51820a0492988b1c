// The station database over a real SQLite file: named queries, binding, translation,
// and the SQL Server connection string.
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "tests/station/PostoTeste.h"

#include <QtTest>

class TstBanco : public QObject {
    Q_OBJECT

    std::unique_ptr<PostoTeste> posto_;
    Tdm* dm_ = nullptr;

    Consulta& consulta(const QString& nome)
    {
        for (Consulta* c : {&dm_->sqlBico, &dm_->sqlPrecoCelular, &dm_->sqlVerEstoque, &dm_->sqlCountBicos,
                            &dm_->sqlBicosStatus})
            if (c->nome() == nome)
                return *c;
        throw Erro(nome);
    }

private slots:
    void initTestCase()
    {
        posto_ = std::make_unique<PostoTeste>();
        dm_ = &posto_->dm;
        QVERIFY(dm_->Conexao.sqlite());
    }

    void consultaNomeada_data()
    {
        QTest::addColumn<QString>("consulta");
        QTest::addColumn<QString>("parametro");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("coluna");
        QTest::addColumn<QVariant>("esperado");
        QTest::newRow("bico: numero") << "sqlBico" << "NRBICO_CONCENTRADOR" << "03" << "NRBICO" << QVariant("003");
        QTest::newRow("bico: produto") << "sqlBico" << "NRBICO_CONCENTRADOR" << "03" << "CODIGO" << QVariant(2);
        QTest::newRow("bico: tanque") << "sqlBico" << "NRBICO_CONCENTRADOR" << "04" << "nrtanque" << QVariant("02");
        QTest::newRow("bico: mil") << "sqlBico" << "NRBICO_CONCENTRADOR" << "04" << "MIL" << QVariant(1);
        QTest::newRow("bico: data") << "sqlBico" << "NRBICO_CONCENTRADOR" << "01" << "DATAI"
                                    << QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
        QTest::newRow("bico ausente: texto") << "sqlBico" << "NRBICO_CONCENTRADOR" << "99" << "NRBICO" << QVariant("");
        QTest::newRow("bico ausente: numero") << "sqlBico" << "NRBICO_CONCENTRADOR" << "99" << "MIL" << QVariant(0);
        QTest::newRow("preco: tabela") << "sqlPrecoCelular" << "NRBICO" << "006" << "TABELA_PRECO" << QVariant("2");
        QTest::newRow("preco: codigo") << "sqlPrecoCelular" << "NRBICO" << "006" << "NRBICO_CONCENTRADOR"
                                       << QVariant("06");
        QTest::newRow("preco: ausente") << "sqlPrecoCelular" << "NRBICO" << "6" << "CODIGO" << QVariant(0);
        QTest::newRow("estoque") << "sqlVerEstoque" << "NRTANQUE" << "03" << "QTD_ESTOQUE" << QVariant(18400.0);
        QTest::newRow("estoque: sem tanque") << "sqlVerEstoque" << "NRTANQUE" << "09" << "qtd_Estoque"
                                             << QVariant(0.0);
        QTest::newRow("contagem") << "sqlCountBicos" << "" << "" << "nbicos" << QVariant(6);
        QTest::newRow("status") << "sqlBicosStatus" << "" << "" << "NRBICO" << QVariant("001");
    }

    void consultaNomeada()
    {
        QFETCH(QString, consulta);
        QFETCH(QString, parametro);
        QFETCH(QString, valor);
        QFETCH(QString, coluna);
        QFETCH(QVariant, esperado);
        auto lk = dm_->travar();
        Consulta& q = this->consulta(consulta);
        q.fechar();
        if (!parametro.isEmpty())
            q.texto(parametro, valor);
        q.abrir();
        switch (esperado.typeId()) {
        case QMetaType::QString:
            QCOMPARE(q.campoTexto(coluna), esperado.toString());
            break;
        case QMetaType::Int:
            QCOMPARE(q.campoInteiro(coluna), esperado.toLongLong());
            break;
        case QMetaType::Double:
            QCOMPARE(q.campoReal(coluna), esperado.toDouble());
            break;
        default:
            QCOMPARE(q.campoDataHora(coluna), esperado.toDateTime());
        }
    }

    void insertTemUmParametroPorColuna()
    {
        const QString sql = dm_->QryInsertAb.sql();
        const auto colunas = sql.section('(', 1, 1).section(')', 0, 0).split(',');
        const auto valores = sql.section('(', 2, 2).section(')', 0, 0).split(',');
        QCOMPARE(colunas.size(), 27);
        QCOMPARE(valores.size(), 27);
        for (int i = 0; i < 27; ++i)
            QCOMPARE(valores[i].trimmed(), QLatin1Char(':') + colunas[i].trimmed());
    }

    void traducaoSqlite_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("saida");
        QTest::newRow("dica") << "SELECT * FROM BICOS WITH (NOLOCK)\nWHERE A=:A" << "SELECT * FROM BICOS\nWHERE A=:A";
        QTest::newRow("dica colada") << "Select ID from bicosabast with(NOLOCK) where X=1"
                                     << "Select ID from bicosabast where X=1";
        QTest::newRow("dica minuscula com espacos") << "select a from t  with ( nolock )  where b=2"
                                                    << "select a from t  where b=2";
        QTest::newRow("duas dicas") << "select * from a WITH (NOLOCK), b with(nolock)" << "select * from a, b";
        QTest::newRow("top") << "select top 1 ID from BICOSABAST where CANAL=:CANAL order by ID desc"
                             << "select ID from BICOSABAST where CANAL=:CANAL order by ID desc limit 1";
        QTest::newRow("top com dica") << " SELECT TOP 10 * FROM X WITH (NOLOCK) "
                                      << " SELECT * FROM X limit 10";
        QTest::newRow("nada a mudar") << "update tanques set FLAG_ESTOQUE='S' where nrtanque='01'"
                                      << "update tanques set FLAG_ESTOQUE='S' where nrtanque='01'";
        QTest::newRow("palavra parecida") << "select withnolock from t" << "select withnolock from t";
    }

    void traducaoSqlite()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, saida);
        QCOMPARE(ConexaoBanco::traduzirParaSqlite(entrada), saida);
    }

    void ligacaoDeParametros()
    {
        auto lk = dm_->travar();
        Consulta& q = dm_->sqltemp;
        q.fechar();
        q.definirSql(QStringLiteral("create table ida_volta (r FLOAT, i BIGINT, s VARCHAR(30), d DATETIME, n FLOAT)"));
        q.executar();
        const QDateTime hora = Regional::horaDoDia(QTime(10, 20, 30));
        const QDateTime dia = Regional::soData(QDate(2024, 2, 29));
        q.definirSql(QStringLiteral("insert into ida_volta values (:r, :I, :s, :d, :n)"));
        q.real(QStringLiteral("R"), 5.899);
        q.inteiro(QStringLiteral("i"), 4294967296LL);
        q.texto(QStringLiteral("s"), QStringLiteral("D'Ávila; ção"));
        q.dataHora(QStringLiteral("d"), hora);
        q.nulo(QStringLiteral("n"));
        q.executar();
        q.dataHora(QStringLiteral("d"), dia);
        q.texto(QStringLiteral("s"), {});
        q.nulo(QStringLiteral("r"));
        q.executar();

        // Equality on a bound date-time finds the row (the duplicate check relies on it).
        q.definirSql(QStringLiteral("select * from ida_volta with (nolock) where d=:d and r=:r"));
        q.dataHora(QStringLiteral("d"), hora);
        q.real(QStringLiteral("r"), 5.899);
        q.abrir();
        QVERIFY(!q.vazia());
        QCOMPARE(q.campoReal(QStringLiteral("r")), 5.899);
        QCOMPARE(q.campoInteiro(QStringLiteral("I")), 4294967296LL);
        QCOMPARE(q.campoTexto(QStringLiteral("s")), QStringLiteral("D'Ávila; ção"));
        QCOMPARE(q.campoDataHora(QStringLiteral("d")), hora);
        QCOMPARE(q.campoReal(QStringLiteral("n")), 0.0);
        QCOMPARE(q.campoTexto(QStringLiteral("n")), QString());

        q.definirSql(QStringLiteral("select * from ida_volta where d=:d"));
        q.dataHora(QStringLiteral("d"), dia);
        q.abrir();
        QCOMPARE(q.campoDataHora(QStringLiteral("d")), dia);
        QCOMPARE(q.campoReal(QStringLiteral("r")), 0.0);  // NULL
        QCOMPARE(q.campoTexto(QStringLiteral("s")), QString());

        // A literal with ':' in it is no parameter.
        q.definirSql(QStringLiteral("select count(*) as n from ida_volta where s <> 'a:b' and d=:d"));
        q.abrir();
        QCOMPARE(q.campoInteiro(QStringLiteral("N")), 1);
    }

    void erroDoBancoViraErro()
    {
        auto lk = dm_->travar();
        dm_->sqltemp.definirSql(QStringLiteral("select * from tabela_inexistente"));
        try {
            dm_->sqltemp.abrir();
            QFAIL("sem erro");
        } catch (const Erro& e) {
            QVERIFY2(e.mensagem().contains(QStringLiteral("tabela_inexistente")), qPrintable(e.mensagem()));
        }
        QVERIFY(dm_->sqltemp.vazia());
    }

    void semConexaoViraErro()
    {
        Tdm outro;
        outro.sqlBico.texto(QStringLiteral("NRBICO_CONCENTRADOR"), QStringLiteral("01"));
        QVERIFY_THROWS_EXCEPTION(Erro, outro.sqlBico.abrir());
    }

    void arquivoSqliteAusenteNaoCriaBanco()
    {
        ConexaoBanco c;
        c.servidor = QStringLiteral("sqlite:nao_existe.db");
        QVERIFY_THROWS_EXCEPTION(Erro, c.conectar());
        QVERIFY(!c.conectado());
        QVERIFY(!QFile::exists(posto_->pasta.filePath(QStringLiteral("nao_existe.db"))));
    }

    void cadeiaOdbc_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("senhaPadrao");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("padroes") << "" << "Padrao#1" << ""
                                 << "DRIVER={FreeTDS};SERVER={127.0.0.1\\SQL2014};PORT=1433;DATABASE={BRIMO};"
                                    "UID={sa};PWD={Padrao#1};";
        QTest::newRow("senha com ; e chaves") << "ODBC Driver 18 for SQL Server" << "" << "a;b}c;UID=x"
                                               << "DRIVER={ODBC Driver 18 for SQL Server};SERVER={127.0.0.1\\SQL2014};"
                                                  "PORT=1433;DATABASE={BRIMO};UID={sa};PWD={a;b}}c;UID=x};";
        QTest::newRow("sem senha padrao") << "" << "" << "" << "DRIVER={FreeTDS};SERVER={127.0.0.1\\SQL2014};"
                                                              "PORT=1433;DATABASE={BRIMO};UID={sa};PWD={};";
    }

    void cadeiaOdbc()
    {
        QFETCH(QString, driver);
        QFETCH(QString, senhaPadrao);
        QFETCH(QString, senha);
        QFETCH(QString, esperada);
        QFile::remove(PastaPosto::arquivo(QStringLiteral("Config.ini")));
        ArquivoIni ini(PastaPosto::arquivo(QStringLiteral("Config.ini")));
        if (!driver.isEmpty())
            ini.gravarTexto(QStringLiteral("CONEXAO"), QStringLiteral("DRIVER_ODBC"), driver);
        if (!senhaPadrao.isEmpty())
            ini.gravarTexto(QStringLiteral("CONEXAO"), QStringLiteral("SENHA_PADRAO"),
                            Cifra::Crypt(QStringLiteral("C"), senhaPadrao));
        ConexaoBanco c;
        c.senha = senha;
        QCOMPARE(c.cadeiaOdbc(), esperada);
        QVERIFY(!c.sqlite());
    }
};

QTEST_GUILESS_MAIN(TstBanco)
#include "tst_banco.moc"
