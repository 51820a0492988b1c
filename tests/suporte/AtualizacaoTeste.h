#pragma once
// Fixtures of the update tests: a real FTP server (pyftpdlib) on a loopback ephemeral
// port, update archives built with libarchive, and the publisher's real tool.
#include "tests/suporte/AmbientePrograma.h"
#include "tests/suporte/ServidorRestTeste.h"

#include "base/ArquivoIni.h"
#include "station/BancoPosto.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>

// pyftpdlib serving one account over a folder.
class ServidorFtpTeste : public ServidorProcessoTeste {
public:
    void iniciar(const QString& raiz, const QString& usuario, const QString& senha, int ociosoS = 300)
    {
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("BRIMO_FTP_SENHA", senha);
        amb.insert("BRIMO_FTP_OCIOSO", QString::number(ociosoS));
        // Debian's interpreter: python3-pyftpdlib installs for it.
        iniciarProcesso(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(BRIMO_SOURCE_DIR "/scripts/servidor_ftp.py"), raiz, usuario}, amb, "ftp");
    }
};

// One entry of a test archive: a file, a symbolic link (alvo set) or a folder.
struct Entrada {
    QString nome;
    QByteArray conteudo;
    QString alvo = {};
    bool pasta = false;
};

// An update archive (zip) with these entries.
inline void criarArquivoAtualizacao(const QString& caminho, const QList<Entrada>& entradas)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, QFile::encodeName(caminho).constData()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const Entrada& e : entradas) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.nome.toUtf8().constData());
        if (e.pasta) {
            archive_entry_set_filetype(en, AE_IFDIR);
            archive_entry_set_perm(en, 0755);
        } else if (!e.alvo.isEmpty()) {
            archive_entry_set_filetype(en, AE_IFLNK);
            archive_entry_set_symlink(en, e.alvo.toUtf8().constData());
            archive_entry_set_perm(en, 0777);
        } else {
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_perm(en, 0644);
            archive_entry_set_size(en, e.conteudo.size());
        }
        archive_write_header(a, en);
        if (!e.conteudo.isEmpty())
            archive_write_data(a, e.conteudo.constData(), size_t(e.conteudo.size()));
        archive_entry_free(en);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Runs a tool of the build; returns its standard output, fails on a non-zero exit.
inline QByteArray executarFerramenta(const QString& nome, const QStringList& argumentos,
                                     const QProcessEnvironment& amb = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(amb);
    p.start(QStringLiteral(BRIMO_BIN_DIR "/") + nome, argumentos);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((nome + ": " + QString::fromUtf8(p.readAllStandardError())).toStdString());
    return p.readAllStandardOutput();
}

// The publisher's key pair made by brimo-assinar: the secret key file and the public key.
inline QByteArray gerarChaves(const QString& arquivoSecreto)
{
    const QByteArray saida = executarFerramenta(QStringLiteral("brimo-assinar"),
                                                {QStringLiteral("--gerar-chaves"), QStringLiteral("--chave"), arquivoSecreto});
    return saida.trimmed().split('\n').last().trimmed();
}

// Signs an archive for a version with brimo-assinar (writes arquivo + ".sig").
inline void assinar(const QString& arquivoSecreto, const QString& arquivo, const QString& versao)
{
    executarFerramenta(QStringLiteral("brimo-assinar"),
                       {QStringLiteral("--chave"), arquivoSecreto, QStringLiteral("--versao"), versao, arquivo});
}

inline QByteArray lerArquivo(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void gravarArquivo(const QString& caminho, const QByteArray& conteudo)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size())
        throw std::runtime_error("não foi possível gravar " + caminho.toStdString());
}

// The rows (columns "caso", "motivo") of the signature faults estragarAssinatura makes:
// the case and a part of the refusal's message.
inline void linhasAssinaturaRecusada()
{
    QTest::newRow("arquivo adulterado") << QStringLiteral("adulterado") << QStringLiteral("não confere");
    QTest::newRow("sem assinatura") << QStringLiteral("sem assinatura")
                                    << QStringLiteral("Assinatura da atualização não encontrada");
    QTest::newRow("assinatura de outra versão") << QStringLiteral("outra versão") << QStringLiteral("não confere");
    QTest::newRow("chave errada") << QStringLiteral("chave errada") << QStringLiteral("não confere");
    QTest::newRow("sem chave") << QStringLiteral("sem chave")
                               << QStringLiteral("Chave pública de atualização não configurada");
}

// Spoils a signed archive on the FTP server the way 'caso' says: "adulterado" (a byte
// appended), "sem assinatura", "outra versão" (signed for 1.0.0.0), "chave errada"
// (signed with another key), "sem chave" (the station holds no public key).
inline void estragarAssinatura(const QString& caso, const QString& arquivo, const QString& chaveSecreta,
                               const QString& configGeral)
{
    if (caso == QStringLiteral("adulterado")) {
        QFile a(arquivo);
        if (!a.open(QIODevice::Append) || a.write("x") != 1)
            throw std::runtime_error("arquivo adulterado");
    }
    if (caso == QStringLiteral("sem assinatura"))
        QFile::remove(arquivo + QStringLiteral(".sig"));
    if (caso == QStringLiteral("outra versão"))
        assinar(chaveSecreta, arquivo, QStringLiteral("1.0.0.0"));
    if (caso == QStringLiteral("chave errada")) {
        QTemporaryDir outra;
        const QString k = outra.filePath(QStringLiteral("k"));
        gerarChaves(k);
        assinar(k, arquivo, QStringLiteral("1.0.0.1"));
    }
    if (caso == QStringLiteral("sem chave"))
        ArquivoIni(configGeral).gravarTexto(QStringLiteral("ATUALIZACAO"), QStringLiteral("CHAVE_PUBLICA"), QString());
}

// A station ready to update the real executable: a copy of the program in a folder of
// its own, a SQLite station folder (auto start, no concentrator adapter), a central
// server (brimo-rest, also the gate) publishing 'versao', and on a real FTP server an
// archive holding the new executable (the program with bytes appended), signed for it.
// Every server setting goes in through brimo-dados, as an installer does.
class PostoAtualizavel {
public:
    QTemporaryDir programa;  // the executable's folder
    QTemporaryDir pasta;     // the station folder
    QTemporaryDir central;   // central database, FTP root, publisher's key, outputs
    ServidorFtpTeste ftp;
    ServidorRestTeste rest;
    QString exe;
    QByteArray antigo;
    QByteArray novo;
    QByteArray publica;
    const QString usuario = QStringLiteral("central"), senha = QStringLiteral("s3nh@ central");
    const QString usuarioFtp = QStringLiteral("ftpposto"), senhaFtp = QStringLiteral("ftp;s3nh@");

    explicit PostoAtualizavel(const QString& versao = QStringLiteral("1.0.0.1"))
    {
        exe = programa.filePath(QStringLiteral("BrimoPosto"));
        if (!QFile::copy(QStringLiteral(BRIMO_BIN_DIR "/BrimoPosto"), exe))
            throw std::runtime_error("cópia do programa");
        antigo = lerArquivo(exe);
        novo = antigo + QByteArray("\nversão ") + versao.toUtf8() + '\n';

        criarBancoPosto(pasta.filePath(QStringLiteral("posto.db")), true);
        gravarArquivo(pasta.filePath(QStringLiteral("ConfigGeral.ini")),
                             "[POSTO]\r\nCONCENTRADOR=1\r\nCOMUNICACAO=0\r\nAUTOINICIA=S\r\n");
        portaPainelPropria(pasta.path());

        QDir(central.path()).mkpath(QStringLiteral("ftp/atualizacao"));
        ftp.iniciar(central.filePath(QStringLiteral("ftp")), usuarioFtp, senhaFtp);
        const QString db = central.filePath(QStringLiteral("central.db"));
        criarBanco(db, lerArquivo(QStringLiteral(BRIMO_SOURCE_DIR "/station/sqlite/central.sql")).constData());
        criarBanco(db, QStringLiteral("insert into VERSOES values ('BrimoPosto', '%1');"
                                      "insert into FTP values ('127.0.0.1:%2', '%3', '%4');")
                           .arg(versao)
                           .arg(ftp.porta)
                           .arg(usuarioFtp, senhaFtp)
                           .toUtf8()
                           .constData());
        rest.iniciar(db, usuario, senha);

        publica = gerarChaves(chave());
        criarArquivoAtualizacao(arquivo(), {{QStringLiteral("BrimoPosto"), novo}});
        assinar(chave(), arquivo(), versao);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRIMO_REST_SENHA"), senha);
        env.insert(QStringLiteral("BRIMO_ATUALIZACAO_SENHA"), senha);
        executarFerramenta(QStringLiteral("brimo-dados"),
                           {"--pasta", pasta.path(), "--rest-servidor", "127.0.0.1", "--rest-porta",
                            QString::number(rest.porta), "--rest-usuario", usuario, "--banco-servidor",
                            "sqlite:posto.db", "--banco-porta", "0", "--banco-nome", "BRIMO", "--banco-usuario", "sa",
                            "--atualizacao-servidor", "127.0.0.1", "--atualizacao-porta", QString::number(rest.porta),
                            "--atualizacao-usuario", usuario, "--atualizacao-chave", QString::fromLatin1(publica)},
                           env);
    }

    QString chave() const { return central.filePath(QStringLiteral("publicador.chave")); }
    // The archive on the FTP server (its signature beside it, + ".sig").
    QString arquivo() const { return central.filePath(QStringLiteral("ftp/atualizacao/BrimoPosto.rar")); }
    QString backup() const { return programa.filePath(QStringLiteral("BrimoPosto_Backup")); }

};
