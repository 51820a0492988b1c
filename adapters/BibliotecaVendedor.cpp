/*
 * Loads a vendor library lazily from a folder and resolves its functions by name. The QLibrary is
 * created only on the first lookup and kept afterwards, so later lookups reuse it. A failure
 * raises Erro, whose message tells a file that is absent from one that failed to load.
 */
#include "adapters/BibliotecaVendedor.h"

#include "base/Erro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

BibliotecaVendedor::BibliotecaVendedor(QString nome, QString pasta) : nome_(std::move(nome)), pasta_(std::move(pasta)) {}

BibliotecaVendedor::~BibliotecaVendedor() = default;

QFunctionPointer BibliotecaVendedor::endereco(const char* nome)
{
    if (!biblioteca_) {
        // QLibrary adds the platform's prefix and suffix to the bare name itself. The existence
        // check below looks for both the Windows and the Linux file name only to choose the
        // message.
        const QDir pasta(pasta_.isEmpty() ? QCoreApplication::applicationDirPath() : pasta_);
        auto lib = std::make_unique<QLibrary>(pasta.filePath(nome_));
        if (!lib->load()) {
            const QString erro = lib->errorString();
            const bool existe = QFileInfo::exists(pasta.filePath(nome_ + QStringLiteral(".dll")))
                                || QFileInfo::exists(pasta.filePath(QStringLiteral("lib") + nome_ + QStringLiteral(".so")));
            throw Erro(existe ? QStringLiteral("Biblioteca %1 não pôde ser carregada: %2").arg(nome_, erro)
                              : QStringLiteral("Biblioteca %1 não encontrada em %2")
                                    .arg(nome_, QDir::toNativeSeparators(pasta.path())));
        }
        biblioteca_ = std::move(lib);
    }
    const QFunctionPointer f = biblioteca_->resolve(nome);
    if (!f)
        throw Erro(QStringLiteral("Função %1 não encontrada na biblioteca %2").arg(QLatin1String(nome), nome_));
    return f;
}
