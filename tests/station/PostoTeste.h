#pragma once
// A station for the tests: a temporary station folder with a demonstration SQLite
// database and a data module connected to it.
#include "app/PastaPosto.h"
#include "station/BancoPosto.h"
#include "station/uDM.h"

#include <QDir>
#include <QTemporaryDir>

class PostoTeste {
public:
    PostoTeste()
    {
        PastaPosto::definir(pasta.path());
        dm.Conexao.servidor = QStringLiteral("sqlite:posto.db");
        recriar();
    }

    // A fresh demonstration database.
    void recriar()
    {
        dm.Conexao.desconectar();
        criarBancoPosto(pasta.filePath(QStringLiteral("posto.db")), true);
        dm.Conexao.conectar();
    }

    void executar(const QString& sql)
    {
        auto lk = dm.travar();
        dm.sqltemp.fechar();
        dm.sqltemp.definirSql(sql);
        dm.sqltemp.executar();
    }

    // The first row of a select, on sqltemp.
    Consulta& consultar(const QString& sql)
    {
        auto lk = dm.travar();
        dm.sqltemp.fechar();
        dm.sqltemp.definirSql(sql);
        dm.sqltemp.abrir();
        return dm.sqltemp;
    }

    qint64 contar(const QString& tabelaEFiltro)
    {
        return consultar(QStringLiteral("select count(*) as n from ") + tabelaEFiltro).campoInteiro(QStringLiteral("n"));
    }

    // A folder name with a blank and an accent, as station folders have.
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/posto com espaço-XXXXXX")};
    Tdm dm;
};
