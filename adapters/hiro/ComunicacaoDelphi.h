#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The Hiro concentrator is reached only through the vendor's COM server, class
// ComunicacaoDelphi, and the fueling, nozzle and card objects its calls return.
// These are the client-side views of those objects: every member read is a call to
// the server and raises Erro when the server fails.

class ICartao {
public:
    virtual ~ICartao() = default;
    virtual QString CodigoCartao() = 0;
};

class IBico {
public:
    virtual ~IBico() = default;
    virtual int32_t Numero() = 0;
    virtual int32_t Status() = 0;             // a character code ('L' = 76 ...)
    virtual QString EncerranteFinal() = 0;    // a number with the decimal comma
    virtual QString EncerranteInicial() = 0;
};

class IAbastecimento {
public:
    virtual ~IAbastecimento() = default;
    virtual double ValorTotal() = 0;
    virtual double Litros() = 0;
    virtual double PrecoUnitario() = 0;
    virtual QDateTime DataHora() = 0;
    virtual void setDataHora(const QDateTime& dataHora) = 0;
    virtual std::unique_ptr<IBico> Bico() = 0;
    virtual std::unique_ptr<ICartao> Cartao() = 0;   // nullptr: no card object
    virtual QString Registro() = 0;
    virtual QString TextoCompleto() = 0;
    virtual int32_t Tempo() = 0;
};

// The client object of the class ComunicacaoDelphi.
class TComunicacaoDelphi {
public:
    // Result codes the adapter relies on.
    static constexpr int32_t Comunicando = 2;    // TestarComunicacao: the concentrator answered
    static constexpr int32_t Executado = 115;    // the setting calls: done

    virtual ~TComunicacaoDelphi() = default;
    virtual int32_t TestarComunicacao() = 0;
    virtual void setPAF_ECF_COMMtimeout(bool valor) = 0;
    virtual int32_t SetRelogioConcentrador(const QString& dataEHora) = 0;   // "yyMMddhhmmss"
    virtual int32_t SetPrecoBico(int32_t numeroBico, const QString& valorBico) = 0;
    virtual int32_t SetPrecoBicoNivel(int32_t numeroBico, int32_t Nivel, const QString& valorBico) = 0;
    virtual std::unique_ptr<IBico> GetEncerrantesBico(int32_t numeroBico) = 0;       // nullptr: none
    virtual std::shared_ptr<IAbastecimento> GetLeituraDeAbastecimento() = 0;       // nullptr: none waits
    // The object the server returns is released unread.
    virtual void SetConfirmacaoLeituraAbastecimento(IAbastecimento& Abastecimento) = 0;
    virtual std::unique_ptr<IBico> GetStatusBico(int32_t numeroBico) = 0;
};

// Makes a new client object, without owner. Creating one may raise.
using FabricaComunicacao = std::function<std::unique_ptr<TComunicacaoDelphi>()>;

// The platform's client: the COM class on Windows; elsewhere the stand-in library
// HIRO found in 'pasta' (empty = the executable's folder).
FabricaComunicacao fabricaComunicacaoDelphi(const QString& pasta = {});
