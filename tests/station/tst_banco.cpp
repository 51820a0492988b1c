// The station database over a real SQLite file: named queries, binding, translation,
// and the SQL Server connection string.
#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "base/Regional.h"
#include "tests/suporte/PostoTeste.h"

#include <QTcpServer>
#include <QtTest>

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <future>
#include <thread>

// Runs against the station folder and SQLite database that PostoTeste builds once for the whole
// run; most slots take the data module lock and work on its queries.
class TstBanco : public QObject {
    Q_OBJECT

    std::unique_ptr<PostoTeste> posto_;
    // Points into posto_->dm. It is set in initTestCase and stays valid because posto_ lives until
    // the test object is destroyed.
    Tdm* dm_ = nullptr;

    // Looks up one of the data module's named queries by its name, so data rows can name the query
    // as plain text.
    Consulta& consulta(const QString& nome)
    {
        for (Consulta* c : {&dm_->sqlBico, &dm_->sqlPrecoCelular, &dm_->sqlVerEstoque, &dm_->sqlCountBicos,
                            &dm_->sqlBicosStatus})
            if (c->nome() == nome)
                return *c;
        // A name in the data table that matches none of the five listed queries throws Erro
        // carrying that name, so a misspelt row fails loudly.
        throw Erro(nome);
    }

    // Config.ini "CONEXAO" from scratch, one key=value per item.
    void gravarConexao(const QStringList& ajustes)
    {
        // The file is removed first, so keys written for an earlier data row cannot carry over
        // into the next one.
        QFile::remove(PastaPosto::arquivo(QStringLiteral("Config.ini")));
        // Each item is split at its first '=': the key is the text before it and the value
        // everything after, so a value that itself contains '=' is kept whole.
        ArquivoIni ini(PastaPosto::arquivo(QStringLiteral("Config.ini")));
        for (const QString& a : ajustes)
            ini.gravarTexto(QStringLiteral("CONEXAO"), a.section('=', 0, 0), a.section('=', 1, -1));
    }

    // One write of the service; the error's text, empty when it went through.
    QString gravarNoServico()
    {
        // Only Erro is caught; the empty string returned at the end means the update went through.
        try {
            posto_->executar(QStringLiteral("update produtos set valor_venda = 7.5 where id = 1"));
        } catch (const Erro& e) {
            return e.mensagem();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // The PostoTeste constructor sets the station folder to a fresh temporary directory and
        // builds the demonstration database before connecting.
        posto_ = std::make_unique<PostoTeste>();
        dm_ = &posto_->dm;
        // The "sqlite:" prefix that PostoTeste puts on servidor is what makes the connection take
        // the SQLite route.
        QVERIFY(dm_->Conexao.sqlite());
    }

    void consultaNomeada_data()
    {
        QTest::addColumn<QString>("consulta");
        QTest::addColumn<QString>("parametro");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("coluna");
        QTest::addColumn<QVariant>("esperado");
        // Values are checked against the demonstration data: bico "03" is expected to hold bico
        // number "003" and product code 2.
        QTest::newRow("bico: numero") << "sqlBico" << "NRBICO_CONCENTRADOR" << "03" << "NRBICO" << QVariant("003");
        QTest::newRow("bico: produto") << "sqlBico" << "NRBICO_CONCENTRADOR" << "03" << "CODIGO" << QVariant(2);
        QTest::newRow("bico: tanque") << "sqlBico" << "NRBICO_CONCENTRADOR" << "04" << "nrtanque" << QVariant("02");
        QTest::newRow("bico: mil") << "sqlBico" << "NRBICO_CONCENTRADOR" << "04" << "MIL" << QVariant(1);
        QTest::newRow("bico: data") << "sqlBico" << "NRBICO_CONCENTRADOR" << "01" << "DATAI"
                                    << QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
        // When no row matches, the expected reads are an empty string for text and 0 for numbers,
        // not an error.
        QTest::newRow("bico ausente: texto") << "sqlBico" << "NRBICO_CONCENTRADOR" << "99" << "NRBICO" << QVariant("");
        QTest::newRow("bico ausente: numero") << "sqlBico" << "NRBICO_CONCENTRADOR" << "99" << "MIL" << QVariant(0);
        QTest::newRow("preco: tabela") << "sqlPrecoCelular" << "NRBICO" << "006" << "TABELA_PRECO" << QVariant("2");
        QTest::newRow("preco: codigo") << "sqlPrecoCelular" << "NRBICO" << "006" << "NRBICO_CONCENTRADOR"
                                       << QVariant("06");
        // The parameter is compared as text, so "6" does not find the row stored as "006".
        QTest::newRow("preco: ausente") << "sqlPrecoCelular" << "NRBICO" << "6" << "CODIGO" << QVariant(0);
        // The column name is upper case here and mixed case in the next row, which expects column
        // lookup to ignore case.
        QTest::newRow("estoque") << "sqlVerEstoque" << "NRTANQUE" << "03" << "QTD_ESTOQUE" << QVariant(18400.0);
        QTest::newRow("estoque: sem tanque") << "sqlVerEstoque" << "NRTANQUE" << "09" << "qtd_Estoque"
                                             << QVariant(0.0);
        // Rows with an empty parameter open queries that take no binding.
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
        // The data module lock is held while the shared query is closed, bound, opened and read.
        auto lk = dm_->travar();
        Consulta& q = this->consulta(consulta);
        q.fechar();
        // Closing first lets a query left open by an earlier row be re-bound and opened again.
        if (!parametro.isEmpty())
            q.texto(parametro, valor);
        q.abrir();
        // The type of the expected QVariant chooses the reader: a string literal becomes QString,
        // 2 becomes Int, 18400.0 becomes Double, and the remaining case is the QDateTime row.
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
        // The column list is taken from the first parenthesised group and the value list from the
        // second, so the SQL must look like "insert into T (a, b) values (:a, :b)".
        const auto colunas = sql.section('(', 1, 1).section(')', 0, 0).split(',');
        const auto valores = sql.section('(', 2, 2).section(')', 0, 0).split(',');
        QCOMPARE(colunas.size(), 27);
        QCOMPARE(valores.size(), 27);
        // Each value must be the column name with a leading ':', in the same position: for a
        // column ID the value must read :ID.
        for (int i = 0; i < 27; ++i)
            QCOMPARE(valores[i].trimmed(), QLatin1Char(':') + colunas[i].trimmed());
    }

    void traducaoSqlite_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("saida");
        // The SQL Server hint WITH (NOLOCK) is expected to be dropped together with the blank in
        // front of it, whatever its case, its inner spacing, or whether a space follows WITH.
        QTest::newRow("dica") << "SELECT * FROM BICOS WITH (NOLOCK)\nWHERE A=:A" << "SELECT * FROM BICOS\nWHERE A=:A";
        QTest::newRow("dica colada") << "Select ID from bicosabast with(NOLOCK) where X=1"
                                     << "Select ID from bicosabast where X=1";
        QTest::newRow("dica minuscula com espacos") << "select a from t  with ( nolock )  where b=2"
                                                    << "select a from t  where b=2";
        QTest::newRow("duas dicas") << "select * from a WITH (NOLOCK), b with(nolock)" << "select * from a, b";
        // TOP n is taken out after SELECT and appended as "limit n" at the end, so "top 1" becomes
        // a trailing "limit 1".
        QTest::newRow("top") << "select top 1 ID from BICOSABAST where CANAL=:CANAL order by ID desc"
                             << "select ID from BICOSABAST where CANAL=:CANAL order by ID desc limit 1";
        QTest::newRow("top com dica") << " SELECT TOP 10 * FROM X WITH (NOLOCK) "
                                      << " SELECT * FROM X limit 10";
        QTest::newRow("nada a mudar") << "update tanques set FLAG_ESTOQUE='S' where nrtanque='01'"
                                      << "update tanques set FLAG_ESTOQUE='S' where nrtanque='01'";
        // A word that merely contains "with" and "nolock" must be left untouched.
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
        // The table is created on the shared sqltemp; the lock taken above covers the whole slot.
        q.definirSql(QStringLiteral("create table ida_volta (r FLOAT, i BIGINT, s VARCHAR(30), d DATETIME, n FLOAT)"));
        q.executar();
        const QDateTime hora = Regional::horaDoDia(QTime(10, 20, 30));
        const QDateTime dia = Regional::soData(QDate(2024, 2, 29));
        // Parameter names are written in one case here and bound in another (":I" bound as "i",
        // ":r" bound as "R"), which expects binding by name to ignore case.
        q.definirSql(QStringLiteral("insert into ida_volta values (:r, :I, :s, :d, :n)"));
        q.real(QStringLiteral("R"), 5.899);
        // This is 2^32, one more than the largest 32-bit unsigned value, so the test fails if the
        // value is cut down to 32 bits.
        q.inteiro(QStringLiteral("i"), 4294967296LL);
        q.texto(QStringLiteral("s"), QStringLiteral("D'Ávila; ção"));
        q.dataHora(QStringLiteral("d"), hora);
        q.nulo(QStringLiteral("n"));
        q.executar();
        // The second insert reuses the earlier bindings and changes only d, s and r, so i stays
        // 4294967296 and n stays null.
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
        // The select finds the first row only if the date-time bound for the search equals the one
        // stored by the insert.
        QCOMPARE(q.campoReal(QStringLiteral("r")), 5.899);
        QCOMPARE(q.campoInteiro(QStringLiteral("I")), 4294967296LL);
        QCOMPARE(q.campoTexto(QStringLiteral("s")), QStringLiteral("D'Ávila; ção"));
        QCOMPARE(q.campoDataHora(QStringLiteral("d")), hora);
        // A NULL column reads as 0.0 through campoReal and as an empty string through campoTexto.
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
        // The binding of d made for the previous select is still in force, so this count runs over
        // the second row, the one stored with the day.
        q.abrir();
        // Getting 1 needs the quoted 'a:b' to stay a literal rather than turn into a parameter
        // named b, and needs that row's text to pass the <> filter.
        QCOMPARE(q.campoInteiro(QStringLiteral("N")), 1);
    }

    // An SQLite error comes back as Erro, and its message is expected to name the missing table.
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
        // After the failed open the query is expected to report itself as empty rather than keep
        // rows from before.
        QVERIFY(dm_->sqltemp.vazia());
    }

    void semConexaoViraErro()
    {
        // This data module is never connected, so opening its query has to throw Erro.
        Tdm outro;
        outro.sqlBico.texto(QStringLiteral("NRBICO_CONCENTRADOR"), QStringLiteral("01"));
        QVERIFY_THROWS_EXCEPTION(Erro, outro.sqlBico.abrir());
    }

    void arquivoSqliteAusenteNaoCriaBanco()
    {
        // The relative file name is resolved against the station folder, as posto.db is in
        // PostoTeste.
        ConexaoBanco c;
        c.servidor = QStringLiteral("sqlite:nao_existe.db");
        QVERIFY_THROWS_EXCEPTION(Erro, c.conectar());
        QVERIFY(!c.conectado());
        // A failed connection must not leave behind a new, empty database file.
        QVERIFY(!QFile::exists(posto_->pasta.filePath(QStringLiteral("nao_existe.db"))));
    }

    void cadeiaOdbc_data()
    {
        QTest::addColumn<QStringList>("ajustes");
        QTest::addColumn<int>("porta");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("esperada");
        // SENHA_PADRAO is stored enciphered; the first row expects the connection string to carry
        // the deciphered password when no senha is set.
        const QString padrao = "SENHA_PADRAO=" + Cifra::Crypt("C", "Padrao#1");
        // With no DRIVER_ODBC in Config.ini the driver is FreeTDS, with PORT, TDS_Version=7.4 and
        // a login time-out that defaults to Timeout=5.
        QTest::newRow("FreeTDS: PORT, versão e tempo de login")
            << QStringList{padrao} << 1433 << ""
            << "DRIVER=FreeTDS;SERVER=127.0.0.1\\SQL2014;PORT=1433;TDS_Version=7.4;Timeout=5;DATABASE=BRIMO;"
               "UID=sa;PWD=Padrao#1;";
        QTest::newRow("FreeTDS: tempo de login do Config.ini")
            << QStringList{"DRIVER_ODBC=FreeTDS", "TEMPO_LOGIN=2"} << 1499 << "s"
            << "DRIVER=FreeTDS;SERVER=127.0.0.1\\SQL2014;PORT=1499;TDS_Version=7.4;Timeout=2;DATABASE=BRIMO;"
               "UID=sa;PWD=s;";
        // A port of 0 leaves PORT out so the named instance is used, and TEMPO_LOGIN=0 leaves
        // Timeout out.
        QTest::newRow("FreeTDS: porta 0 fica com a instância")
            << QStringList{"TEMPO_LOGIN=0"} << 0 << "s"
            << "DRIVER=FreeTDS;SERVER=127.0.0.1\\SQL2014;TDS_Version=7.4;DATABASE=BRIMO;UID=sa;PWD=s;";
        // The SQL Server drivers take the port after a comma in SERVER and get no TDS_Version or
        // Timeout.
        QTest::newRow("SQL Server: porta depois da vírgula")
            << QStringList{"DRIVER_ODBC=SQL Server"} << 1499 << "s"
            << "DRIVER=SQL Server;SERVER=127.0.0.1\\SQL2014,1499;DATABASE=BRIMO;UID=sa;PWD=s;";
        QTest::newRow("SQL Server Native Client")
            << QStringList{"DRIVER_ODBC=SQL Server Native Client 11.0"} << 1433 << "s"
            << "DRIVER=SQL Server Native Client 11.0;SERVER=127.0.0.1\\SQL2014,1433;DATABASE=BRIMO;UID=sa;PWD=s;";
        // A password containing ';' or '}' is wrapped in braces with each '}' doubled, so "UID=x"
        // inside it cannot override the real UID.
        QTest::newRow("ODBC Driver 18, senha com ; e chaves")
            << QStringList{"DRIVER_ODBC=ODBC Driver 18 for SQL Server"} << 1433 << "a;b}c;UID=x"
            << "DRIVER=ODBC Driver 18 for SQL Server;SERVER=127.0.0.1\\SQL2014,1433;DATABASE=BRIMO;UID=sa;"
               "PWD={a;b}}c;UID=x};";
        QTest::newRow("outro driver: PORT") << QStringList{"DRIVER_ODBC=SQLite3"} << 7 << "s"
                                            << "DRIVER=SQLite3;SERVER=127.0.0.1\\SQL2014;PORT=7;DATABASE=BRIMO;"
                                               "UID=sa;PWD=s;";
        // With neither SENHA_PADRAO nor senha the string ends in an empty "PWD=;".
        QTest::newRow("sem senha padrão") << QStringList{} << 1433 << ""
                                           << "DRIVER=FreeTDS;SERVER=127.0.0.1\\SQL2014;PORT=1433;TDS_Version=7.4;"
                                              "Timeout=5;DATABASE=BRIMO;UID=sa;PWD=;";
    }

    void cadeiaOdbc()
    {
        QFETCH(QStringList, ajustes);
        QFETCH(int, porta);
        QFETCH(QString, senha);
        QFETCH(QString, esperada);
        // The settings are written before ConexaoBanco::Ajustes::ler() reads Config.ini from the
        // station folder.
        gravarConexao(ajustes);
        ConexaoBanco c;
        c.porta = porta;
        c.senha = senha;
        QCOMPARE(c.cadeiaOdbc(ConexaoBanco::Ajustes::ler()), esperada);
        // Only servidor, porta and senha are set by the test, so SERVER and DATABASE in the
        // expected strings come from what ConexaoBanco starts with.
        QVERIFY(!c.sqlite());
    }

    // The ODBC road for real, through Debian's SQLite ODBC driver: the station
    // database file is the "database" of the connection.
    void odbcDeVerdade()
    {
        gravarConexao({"DRIVER_ODBC=SQLite3"});
        Tdm odbc;
        // With the SQLite3 ODBC driver, the file path in banco is what selects the database; the
        // server setting plays no part in reaching the file.
        odbc.Conexao.servidor = QStringLiteral("127.0.0.1");
        odbc.Conexao.porta = 0;
        odbc.Conexao.banco = posto_->pasta.filePath(QStringLiteral("posto.db"));
        odbc.Conexao.senha = QStringLiteral("x");
        odbc.Conexao.conectar();
        QVERIFY(!odbc.Conexao.sqlite());
        auto lk = odbc.travar();
        odbc.sqlPrecoCelular.texto(QStringLiteral("NRBICO"), QStringLiteral("006"));
        odbc.sqlPrecoCelular.abrir();
        QCOMPARE(odbc.sqlPrecoCelular.campoTexto(QStringLiteral("NRBICO_CONCENTRADOR")), QStringLiteral("06"));
        odbc.sqltemp.definirSql(QStringLiteral("update produtos set valor_venda = :V where id = :ID"));
        odbc.sqltemp.real(QStringLiteral("V"), 6.123);
        odbc.sqltemp.inteiro(QStringLiteral("ID"), 3);
        odbc.sqltemp.executar();
        // Reading through PostoTeste's own SQLite connection shows the ODBC write landed in the
        // same file.
        QCOMPARE(posto_->consultar(QStringLiteral("select valor_venda from produtos where id = 3"))
                     .campoReal(QStringLiteral("valor_venda")),
                 6.123);
    }

    // A server that takes the connection and never answers: the connection fails
    // within the login time-out instead of holding the database lock for ever.
    void servidorMudoEsgotaTempoDeLogin()
    {
        // The listener is never served by an event loop, so no byte is ever sent back to the
        // client.
        QTcpServer mudo;  // the kernel completes the handshake; nobody ever answers
        QVERIFY(mudo.listen(QHostAddress::LocalHost));
        gravarConexao({"DRIVER_ODBC=FreeTDS", "TEMPO_LOGIN=1"});
        // The connection and the promise are shared with the detached thread, so they stay alive
        // even if this slot returns early after a time-out.
        auto c = std::make_shared<ConexaoBanco>();
        c->servidor = QStringLiteral("127.0.0.1");
        c->porta = mudo.serverPort();
        c->senha = QStringLiteral("x");
        auto resultado = std::make_shared<std::promise<QString>>();
        std::future<QString> fim = resultado->get_future();
        // On a thread of its own, so a wait without end fails this test instead of hanging it.
        // Twice, as two ticks: the second tries again and fails as fast.
        std::thread([c, resultado] {
            QStringList erros;
            // The second attempt expects the first failure to leave the connection able to try
            // again, and it must fail just as the first did.
            for (int tique = 0; tique < 2; ++tique) {
                try {
                    c->conectar();
                    erros << QStringLiteral("conectou");
                } catch (const Erro& e) {
                    erros << e.mensagem();
                }
            }
            resultado->set_value(erros.join('|'));
        }).detach();
        // Twenty seconds is far above the one-second login time-out in Config.ini, so only a
        // connection that never gives up fails here.
        QVERIFY2(fim.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "conectar não voltou");
        const QStringList erros = fim.get().split('|');
        // Each of the two attempts must end in a non-empty error, never in "conectou".
        QCOMPARE(erros.size(), 2);
        for (const QString& e : erros)
            QVERIFY2(e != QStringLiteral("conectou") && !e.isEmpty(), qPrintable(e));
        QVERIFY(!c->conectado());
    }

    // WAL: another program reading (a read transaction left open, as sqlite3 or the
    // management software do) never makes the service's write fail.
    void leitorNaoImpedeGravacao()
    {
        posto_->recriar();
        // The path is quoted inside the soci connection string because the station folder name
        // contains a blank.
        soci::session leitor(soci::sqlite3, ("db=\"" + posto_->pasta.filePath(QStringLiteral("posto.db")) + "\"")
                                                .toStdString());
        int antes = 0;
        // The open transaction and its read keep a read snapshot on the file while the service
        // writes.
        leitor.begin();
        leitor << "select count(*) from produtos", soci::into(antes);
        const QString erro = gravarNoServico();
        // The reader's transaction ends only after the service's write has returned.
        leitor.commit();
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        QCOMPARE(posto_->consultar(QStringLiteral("select valor_venda from produtos where id = 1"))
                     .campoReal(QStringLiteral("valor_venda")),
                 7.5);
    }

    // A writer of another connection that holds the lock for a moment is waited for.
    void escritorBreveEhAguardado()
    {
        // A fresh database, so the counts below do not depend on what earlier slots wrote.
        posto_->recriar();
        const std::string db = ("db=\"" + posto_->pasta.filePath(QStringLiteral("posto.db")) + "\"").toStdString();
        std::promise<void> travou;
        // The promise is captured by reference; the join below keeps it alive until the thread is
        // done with it.
        std::thread escritor([db, &travou] {
            soci::session s(soci::sqlite3, db);
            // BEGIN IMMEDIATE takes the write lock at once, before the update runs.
            s << "BEGIN IMMEDIATE";
            s << "update tanques set qtd_Estoque = 1 where nrtanque = '01'";
            // The signal is given only after the lock is held, so the service's write is sure to
            // meet it.
            travou.set_value();
            // The lock is held for 1.5 seconds; gravarNoServico must wait through that instead of
            // failing with a busy error.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            s << "COMMIT";
        });
        travou.get_future().wait();
        const QString erro = gravarNoServico();
        // The thread is joined before checking, so both writes are finished when the rows are
        // counted.
        escritor.join();
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        QCOMPARE(posto_->contar(QStringLiteral("produtos where valor_venda = 7.5")), 1);
        // Both writes must be in the file: the service's price change and the other connection's
        // stock change.
        QCOMPARE(posto_->contar(QStringLiteral("tanques where qtd_Estoque = 1")), 1);
    }
};

// Runs the tests without a GUI application; the moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstBanco)
#include "tst_banco.moc"
