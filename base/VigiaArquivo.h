#pragma once
#include <QByteArray>
#include <QString>

// Keeps a file open for reading to notice, cheaply, when someone else deletes,
// replaces or rewrites it: the file at the path is compared with the one opened, and
// the opened one's first bytes with what they must be.
class VigiaArquivo {
public:
    enum class Estado {
        Igual,       // the path still names the opened file, and it starts as it must
        Apagado,     // nothing at the path
        Substituido, // another file at the path
        Alterado,    // the same file, but its start is not what it must be (truncated, overwritten)
    };

    VigiaArquivo() = default;
    ~VigiaArquivo();
    VigiaArquivo(const VigiaArquivo&) = delete;
    VigiaArquivo& operator=(const VigiaArquivo&) = delete;

    // Opens 'arquivo' to watch it; false when it cannot be opened (then nothing is watched).
    bool vigiar(const QString& arquivo, QByteArray inicio);
    void soltar();
    Estado estado() const;

private:
    QString arquivo_;
    QByteArray inicio_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
