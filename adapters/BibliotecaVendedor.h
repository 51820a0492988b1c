#pragma once
// A concentrator vendor's library (or its stand-in), loaded at run time by its name
// from a folder: "COMPANYTEC" finds COMPANYTEC.dll on Windows and libCOMPANYTEC.so
// on Linux, so the vendor's own library drops in unchanged.
#include <QLibrary>
#include <QString>

#include <memory>

class BibliotecaVendedor {
public:
    // 'pasta' empty = the executable's folder. Nothing is loaded before the first call.
    BibliotecaVendedor(QString nome, QString pasta = {});
    ~BibliotecaVendedor();   // the library stays loaded: it may keep an open link

    // The function 'nome' as a pointer of type F. Raises Erro when the library or the
    // function is missing.
    template <class F>
    F funcao(const char* nome)
    {
        return reinterpret_cast<F>(endereco(nome));
    }

private:
    QFunctionPointer endereco(const char* nome);

    QString nome_;
    QString pasta_;
    std::unique_ptr<QLibrary> biblioteca_;
};
