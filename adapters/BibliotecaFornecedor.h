#pragma once
#include <QLibrary>
#include <QString>

#include <memory>

// A concentrator vendor's library loaded at run time by its name ("VLOne" finds
// VLOne.dll on Windows and libVLOne.so on Linux) from a folder, the executable's by
// default. Loaded at the first use and kept loaded: the library holds the open link.
class BibliotecaFornecedor {
public:
    BibliotecaFornecedor(QString nome, QString pasta = {});   // empty = the executable's folder

    // The library's function 'nome' as a pointer of type F. A missing library or
    // function raises Erro.
    template <class F>
    F funcao(const char* nome)
    {
        return reinterpret_cast<F>(endereco(nome));
    }

private:
    QFunctionPointer endereco(const char* funcao);

    QString nome_;
    QString pasta_;
    std::unique_ptr<QLibrary> biblioteca_;
};
