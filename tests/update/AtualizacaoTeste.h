#pragma once
// Fixtures of the update tests: a real FTP server (pyftpdlib) on a loopback ephemeral
// port, update archives built with libarchive, and the publisher's real tool.
#include "../tools/ServidorRestTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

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
