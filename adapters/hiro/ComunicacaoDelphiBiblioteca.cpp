// The Hiro client on hosts without COM: the stand-in library HIRO, loaded by name
// the way the vendor libraries are.
#include "adapters/BibliotecaVendedor.h"
#include "adapters/hiro/ComunicacaoDelphi.h"
#include "adapters/hiro/ComunicacaoDelphiRastreada.h"
#include "adapters/hiro/DataOle.h"
#include "adapters/hiro/InterfaceHiro.h"
#include "base/Erro.h"

namespace {

// Looks up the export by the macro argument's own text, with the matching nome_t signature type,
// on every use. It needs a variable named biblioteca in scope.
#define HIRO_FUNCAO(nome) biblioteca->funcao<nome##_t>(#nome)

using Biblioteca = std::shared_ptr<BibliotecaVendedor>;

// A failed call raises the server's message.
void conferir(const Biblioteca& biblioteca, int32_t codigo)
{
    // Zero is success. Any other code raises with Hiro_UltimoErro's text, which is read right
    // after the failing call.
    if (codigo != 0)
        throw Erro(QString::fromUtf8(HIRO_FUNCAO(Hiro_UltimoErro)()));
}

// A handle of the server, released with its last owner.
class Objeto {
public:
    Objeto(Biblioteca b, HiroObjeto h) : biblioteca(std::move(b)), handle(h) {}
    // A destructor is noexcept, so an exception here would call std::terminate; a failed release
    // is dropped instead.
    ~Objeto()
    {
        try {
            HIRO_FUNCAO(Hiro_Liberar)(handle);
        } catch (const std::exception&) {
        }
    }
    // A copy would call Hiro_Liberar a second time on the same handle.
    Objeto(const Objeto&) = delete;
    Objeto& operator=(const Objeto&) = delete;

    int32_t inteiro(const char* membro) const
    {
        int32_t v = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_LerInteiro)(handle, membro, &v));
        return v;
    }
    double real(const char* membro) const
    {
        double v = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_LerReal)(handle, membro, &v));
        return v;
    }
    QString texto(const char* membro) const
    {
        const char* t = nullptr;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_LerTexto)(handle, membro, &t));
        return QString::fromUtf8(t);
    }
    HiroObjeto objeto(const char* membro) const
    {
        HiroObjeto v = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_LerObjeto)(handle, membro, &v));
        return v;
    }

    // Holding the library here keeps it loaded while any object made from it lives, so
    // Hiro_Liberar is still callable in the destructor.
    Biblioteca biblioteca;
    HiroObjeto handle;
};

// Objeto is a private base, so the handle readers stay out of the ICartao interface.
class CartaoHiro : public ICartao, Objeto {
public:
    using Objeto::Objeto;
    QString CodigoCartao() override { return texto("CodigoCartao"); }
};

class BicoHiro : public IBico, Objeto {
public:
    using Objeto::Objeto;
    int32_t Numero() override { return inteiro("Numero"); }
    int32_t Status() override { return inteiro("Status"); }
    QString EncerranteFinal() override { return texto("EncerranteFinal"); }
    QString EncerranteInicial() override { return texto("EncerranteInicial"); }
};

// A handle of 0 means the server returned no nozzle.
std::unique_ptr<IBico> bicoOuNada(const Biblioteca& b, HiroObjeto h)
{
    return h == 0 ? nullptr : std::make_unique<BicoHiro>(b, h);
}

// The base is public here, unlike the other wrappers, because Cliente reads the handle when it
// confirms the fueling.
class Abastecimento : public IAbastecimento, public Objeto {
public:
    using Objeto::Objeto;
    double ValorTotal() override { return real("ValorTotal"); }
    double Litros() override { return real("Litros"); }
    double PrecoUnitario() override { return real("PrecoUnitario"); }
    // DataHora travels as an OLE date real, which DataOle converts both ways.
    QDateTime DataHora() override { return DataOle::paraDataHora(real("DataHora")); }
    void setDataHora(const QDateTime& dataHora) override
    {
        conferir(biblioteca, HIRO_FUNCAO(Hiro_GravarReal)(handle, "DataHora", DataOle::deDataHora(dataHora)));
    }
    std::unique_ptr<IBico> Bico() override { return bicoOuNada(biblioteca, objeto("Bico")); }
    std::unique_ptr<ICartao> Cartao() override
    {
        const HiroObjeto h = objeto("Cartao");
        return h == 0 ? nullptr : std::make_unique<CartaoHiro>(biblioteca, h);
    }
    QString Registro() override { return texto("Registro"); }
    QString TextoCompleto() override { return texto("TextoCompleto"); }
    int32_t Tempo() override { return inteiro("Tempo"); }
};

class Cliente : public TComunicacaoDelphi, Objeto {
public:
    using Objeto::Objeto;

    int32_t TestarComunicacao() override
    {
        int32_t r = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_TestarComunicacao)(handle, &r));
        return r;
    }
    void setPAF_ECF_COMMtimeout(bool valor) override
    {
        // The flag goes as a 16-bit -1 or 0, the OLE boolean convention.
        conferir(biblioteca, HIRO_FUNCAO(Hiro_SetPAF_ECF_COMMtimeout)(handle, int16_t(valor ? -1 : 0)));
    }
    int32_t SetRelogioConcentrador(const QString& dataEHora) override
    {
        int32_t r = 0;
        // The temporary QByteArray from toUtf8 lives until the end of the full expression, so
        // constData stays valid during the call.
        conferir(biblioteca, HIRO_FUNCAO(Hiro_SetRelogioConcentrador)(handle, dataEHora.toUtf8().constData(), &r));
        return r;
    }
    int32_t SetPrecoBico(int32_t numeroBico, const QString& valorBico) override
    {
        int32_t r = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_SetPrecoBico)(handle, numeroBico, valorBico.toUtf8().constData(), &r));
        return r;
    }
    int32_t SetPrecoBicoNivel(int32_t numeroBico, int32_t Nivel, const QString& valorBico) override
    {
        int32_t r = 0;
        conferir(biblioteca,
                 HIRO_FUNCAO(Hiro_SetPrecoBicoNivel)(handle, numeroBico, Nivel, valorBico.toUtf8().constData(), &r));
        return r;
    }
    std::unique_ptr<IBico> GetEncerrantesBico(int32_t numeroBico) override
    {
        HiroObjeto h = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_GetEncerrantesBico)(handle, numeroBico, &h));
        return bicoOuNada(biblioteca, h);
    }
    std::shared_ptr<IAbastecimento> GetLeituraDeAbastecimento() override
    {
        HiroObjeto h = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_GetLeituraDeAbastecimento)(handle, &h));
        return h == 0 ? nullptr : std::make_shared<Abastecimento>(biblioteca, h);
    }
    void SetConfirmacaoLeituraAbastecimento(IAbastecimento& abastecimento) override
    {
        HiroObjeto devolvido = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_SetConfirmacaoLeituraAbastecimento)(
                                 handle, dynamic_cast<Abastecimento&>(abastecimento).handle, &devolvido));
        if (devolvido != 0)
            Objeto liberado(biblioteca, devolvido);   // released unread
    }
    std::unique_ptr<IBico> GetStatusBico(int32_t numeroBico) override
    {
        HiroObjeto h = 0;
        conferir(biblioteca, HIRO_FUNCAO(Hiro_GetStatusBico)(handle, numeroBico, &h));
        // Unlike GetEncerrantesBico, a missing nozzle raises here, so bicoOuNada never returns
        // nullptr on this path.
        if (h == 0)
            throw Erro(QStringLiteral("GetStatusBico não devolveu o bico %1").arg(numeroBico));
        return bicoOuNada(biblioteca, h);
    }
};

}  // namespace

FabricaComunicacao fabricaComunicacaoDelphi(const QString& pasta)
{
    // The library is loaded once per factory and shared by every client that factory makes.
    auto biblioteca = std::make_shared<BibliotecaVendedor>(QStringLiteral("HIRO"), pasta);
    return [biblioteca]() -> std::unique_ptr<TComunicacaoDelphi> {
        HiroObjeto h = 0;
        // Each call to the factory creates a new server object and wraps it in the traced client.
        conferir(biblioteca, HIRO_FUNCAO(Hiro_Criar)(&h));
        return comunicacaoRastreada(std::make_unique<Cliente>(biblioteca, h));
    };
}
