/*
 * Unpacks an update archive with libarchive into a fresh temporary folder inside the target
 * folder, flattening every entry to its bare file name, and then moves the files into place one by
 * one. Before any move, the current executable is renamed to the backup name. Each file being
 * replaced is parked in "antigos", and the list of placed files lets the catch block undo the
 * moves in reverse order and restore the executable. The temporary folder is a QTemporaryDir, so
 * it is deleted with whatever is left in it when instalar returns or throws.
 */
#include "update/InstalacaoAtualizacao.h"

#include "base/Erro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace InstalacaoAtualizacao {

namespace {

using Leitor = std::unique_ptr<archive, int (*)(archive*)>;

QString erroDe(archive* a)
{
    const char* e = archive_error_string(a);
    // libarchive may have no message, so a fixed text stands in for it.
    return e ? QString::fromUtf8(e) : QStringLiteral("erro desconhecido");
}

// The file name an entry lands as: its last path component.
QString nomeDaEntrada(const QString& caminho)
{
    const QString c = QDir::fromNativeSeparators(caminho);
    // After separators become '/', both "/x" and "C:x" count as absolute.
    if (c.startsWith(QLatin1Char('/')) || (c.size() >= 2 && c[1] == QLatin1Char(':')))
        throw Erro(QStringLiteral("Arquivo de atualização com caminho absoluto recusado: %1").arg(caminho));
    const QStringList partes = c.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (partes.contains(QStringLiteral("..")))
        throw Erro(QStringLiteral("Arquivo de atualização com caminho \"..\" recusado: %1").arg(caminho));
    // "dir\sub\app.exe" lands as "app.exe", "dir\..\x" is refused for its ".." part, and a path of
    // only slashes leaves no parts and is refused.
    const QString nome = partes.isEmpty() ? QString() : partes.last();
    if (nome.isEmpty() || nome == QLatin1String("."))
        throw Erro(QStringLiteral("Arquivo de atualização com nome inválido: %1").arg(caminho));
    return nome;
}

void gravarEntrada(archive* a, const QString& destino)
{
    QFile f(destino);
    // NewOnly fails when the name already exists, so nothing in the temporary folder is written
    // over.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(destino, f.errorString()));
    const void* bloco = nullptr;
    size_t tamanho = 0;
    la_int64_t posicao = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &bloco, &tamanho, &posicao);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            throw Erro(QStringLiteral("Falha ao descompactar a atualização: %1").arg(erroDe(a)));
        // Sparse entries leave holes: write at the entry's own offset.
        if (!f.seek(posicao) || f.write(static_cast<const char*>(bloco), qint64(tamanho)) != qint64(tamanho))
            throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(destino, f.errorString()));
    }
    if (!f.flush())
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(destino, f.errorString()));
}

bool mover(const QString& de, const QString& para)
{
    // QFile::rename does not replace an existing target, which is why instalar empties each
    // destination before moving into it.
    return QFile::rename(de, para);
}

}

QStringList extrair(const QString& arquivo, const QString& destino)
{
    Leitor a(archive_read_new(), archive_read_free);
    if (!a)
        throw Erro(QStringLiteral("Não foi possível iniciar a descompactação"));
    archive_read_support_filter_all(a.get());
    // Every filter and format is enabled, so the archive's kind is found from its content, not its
    // name.
    archive_read_support_format_all(a.get());
#ifdef Q_OS_WIN
    const int aberto = archive_read_open_filename_w(a.get(), reinterpret_cast<const wchar_t*>(arquivo.utf16()), 1 << 16);
#else
    const int aberto = archive_read_open_filename(a.get(), QFile::encodeName(arquivo).constData(), 1 << 16);
#endif
    if (aberto != ARCHIVE_OK)
        throw Erro(QStringLiteral("Não foi possível abrir o arquivo de atualização: %1").arg(erroDe(a.get())));

    QStringList nomes;
    archive_entry* e = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN still delivers a usable header, so only worse codes stop the read.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw Erro(QStringLiteral("Falha ao ler o arquivo de atualização: %1").arg(erroDe(a.get())));
        const char* utf8 = archive_entry_pathname_utf8(e);
        const QString caminho = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(e));
        const auto tipo = archive_entry_filetype(e);
        if (tipo == AE_IFDIR)
            continue;  // stored folders are dropped
        if (tipo != AE_IFREG || archive_entry_hardlink(e) || archive_entry_symlink(e))
            throw Erro(QStringLiteral("Arquivo de atualização com entrada que não é um arquivo comum recusado: %1")
                           .arg(caminho));
        const QString nome = nomeDaEntrada(caminho);
        // Names are compared without case, so "App.exe" after "app.exe" is refused as a repeat.
        if (nomes.contains(nome, Qt::CaseInsensitive))
            throw Erro(QStringLiteral("Arquivo de atualização com o nome %1 repetido").arg(nome));
        // The entry's data is read right after its header, and its name is recorded only once the
        // file is written.
        gravarEntrada(a.get(), QDir(destino).filePath(nome));
        nomes << nome;
    }
    return nomes;
}

void instalar(const QString& arquivo, const QString& pasta, const QString& executavel, const QString& backup)
{
    const QDir dir(pasta);
    QTemporaryDir tmp(dir.filePath(QStringLiteral(".atualizacao-XXXXXX")));
    if (!tmp.isValid())
        throw Erro(QStringLiteral("Não foi possível criar a pasta temporária em %1: %2").arg(pasta, tmp.errorString()));
    // The archive's files go to "novos"; the files they replace wait in "antigos"
    // until everything is in place.
    const QDir raiz(tmp.path());
    if (!raiz.mkdir(QStringLiteral("novos")) || !raiz.mkdir(QStringLiteral("antigos")))
        throw Erro(QStringLiteral("Não foi possível criar a pasta temporária em %1").arg(pasta));
    const QDir novos(raiz.filePath(QStringLiteral("novos")));
    const QDir antigos(raiz.filePath(QStringLiteral("antigos")));
    const QStringList nomes = extrair(arquivo, novos.path());
    // The executable's name must match exactly, while the backup name is refused in any case.
    if (!nomes.contains(executavel))
        throw Erro(QStringLiteral("O arquivo de atualização não contém o executável %1").arg(executavel));
    if (nomes.contains(backup, Qt::CaseInsensitive))
        throw Erro(QStringLiteral("O arquivo de atualização contém o nome reservado %1").arg(backup));
    // Read and execute bits for owner, group and others are added to the unpacked executable, so
    // it can be started whatever mode the archive gave it.
    QFile::setPermissions(novos.filePath(executavel), QFile::permissions(novos.filePath(executavel))
                                                          | QFile::ExeOwner | QFile::ReadOwner | QFile::ExeGroup
                                                          | QFile::ReadGroup | QFile::ExeOther | QFile::ReadOther);

    const QString exe = dir.filePath(executavel);
    const QString bak = dir.filePath(backup);
    // The older backup goes first because rename will not replace it. The current executable then
    // becomes the backup, and tinhaExe records whether there is one to restore.
    if (QFile::exists(bak) && !QFile::remove(bak))
        throw Erro(QStringLiteral("Não foi possível apagar o executável anterior %1").arg(bak));
    const bool tinhaExe = QFile::exists(exe);
    if (tinhaExe && !mover(exe, bak))
        throw Erro(QStringLiteral("Não foi possível renomear o executável %1").arg(exe));

    struct Colocado {
        QString destino;
        QString guardado;  // the file it replaced, or empty
    };
    QList<Colocado> feitos;
    QStringList ordem = nomes;
    ordem.removeAll(executavel);
    ordem << executavel;  // last: the folder keeps a runnable program as long as possible
    try {
        for (const QString& nome : ordem) {
            Colocado c{dir.filePath(nome), {}};
            // The executable's place was already emptied by the backup rename, so only other names
            // park their previous file in antigos.
            if (nome != executavel && QFile::exists(c.destino)) {
                c.guardado = antigos.filePath(nome);
                if (!mover(c.destino, c.guardado))
                    throw Erro(QStringLiteral("Não foi possível substituir %1").arg(c.destino));
            }
            // Recorded before the move, so that a failed move still restores its parked file.
            // Clearing destino keeps the undo from deleting a file this run did not place.
            feitos << c;
            if (!mover(novos.filePath(nome), c.destino)) {
                feitos.last().destino.clear();
                throw Erro(QStringLiteral("Não foi possível mover %1 para %2").arg(nome, pasta));
            }
        }
    } catch (...) {
        // Undo runs newest first: each placed file is removed, and its parked original is renamed
        // back to its own name in the folder.
        for (auto c = feitos.crbegin(); c != feitos.crend(); ++c) {
            if (!c->destino.isEmpty())
                QFile::remove(c->destino);
            if (!c->guardado.isEmpty())
                mover(c->guardado, dir.filePath(QFileInfo(c->guardado).fileName()));
        }
        // The executable placed last, if any, is removed and the backup renamed back before the
        // original error is rethrown.
        if (tinhaExe) {
            QFile::remove(exe);
            mover(bak, exe);
        }
        throw;
    }
}

}
