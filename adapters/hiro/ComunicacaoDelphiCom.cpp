// The Hiro client on Windows: the vendor's COM class through its dual (IDispatch)
// interface. The class is named by the build (BRIMO_HIRO_CLASSE: its ProgID or
// "{CLSID}"), since stations install the server under the vendor's identifier.
#include "adapters/hiro/ComunicacaoDelphi.h"
#include "adapters/hiro/ComunicacaoDelphiRastreada.h"
#include "adapters/hiro/DataOle.h"
#include "base/Erro.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace {

// Owns one IDispatch reference.
class Despacho {
public:
    // Takes over the reference it is given without calling AddRef; that reference is released in
    // the destructor.
    explicit Despacho(IDispatch* d) : d_(d) {}
    ~Despacho()
    {
        if (d_)
            d_->Release();
    }
    // A copy would call Release twice on the one reference.
    Despacho(const Despacho&) = delete;
    Despacho& operator=(const Despacho&) = delete;

    IDispatch* ponteiro() const { return d_; }

    // Calls 'nome' (a method, a property read or a property write by 'tipo') with
    // the arguments in their natural order; raises Erro with the server's message.
    VARIANT chamar(const wchar_t* nome, WORD tipo, std::vector<VARIANT> argumentos = {})
    {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(nome);
        // The name is resolved to a DISPID on each call, with no caching.
        verificar(d_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id), nome, nullptr);
        // The copies share their BSTRs and object pointers with argumentos. Only the originals are
        // cleared below, so each one is freed once.
        std::vector<VARIANT> invertidos(argumentos.rbegin(), argumentos.rend());   // IDispatch takes them last first
        DISPPARAMS p{invertidos.data(), nullptr, UINT(invertidos.size()), 0};
        DISPID escrita = DISPID_PROPERTYPUT;
        // Automation requires a property write to name its value with DISPID_PROPERTYPUT.
        if (tipo == DISPATCH_PROPERTYPUT) {
            p.rgdispidNamedArgs = &escrita;
            p.cNamedArgs = 1;
        }
        VARIANT resultado;
        VariantInit(&resultado);
        EXCEPINFO excecao{};
        // A property write takes no result variant, so resultado stays VT_EMPTY.
        const HRESULT hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, tipo, &p,
                                      tipo == DISPATCH_PROPERTYPUT ? nullptr : &resultado, &excecao, nullptr);
        // The arguments are cleared before verificar, so they are freed even when verificar
        // throws.
        for (VARIANT& v : argumentos)
            VariantClear(&v);
        verificar(hr, nome, &excecao);
        return resultado;
    }

    int32_t inteiro(const wchar_t* nome, std::vector<VARIANT> argumentos = {}, WORD tipo = DISPATCH_METHOD)
    {
        // The PROPERTYGET flag is always added, so a name works whether the server exposes it as a
        // method or as a readable property.
        return int32_t(converter(chamar(nome, tipo | DISPATCH_PROPERTYGET, std::move(argumentos)), VT_I4).lVal);
    }
    double real(const wchar_t* nome, VARTYPE vt = VT_R8)
    {
        const VARIANT v = converter(chamar(nome, DISPATCH_PROPERTYGET), vt);
        // The converted variant keeps its value in the member for its type: date for VT_DATE,
        // dblVal otherwise.
        return vt == VT_DATE ? v.date : v.dblVal;
    }
    QString texto(const wchar_t* nome)
    {
        VARIANT v = converter(chamar(nome, DISPATCH_PROPERTYGET), VT_BSTR);
        // The length comes from SysStringLen, so embedded nulls are kept and a null BSTR gives an
        // empty text.
        const QString t = QString::fromWCharArray(v.bstrVal, int(SysStringLen(v.bstrVal)));
        VariantClear(&v);
        return t;
    }
    // The object a call returns; nullptr when it returned none.
    IDispatch* objeto(const wchar_t* nome, WORD tipo, std::vector<VARIANT> argumentos = {})
    {
        VARIANT v = chamar(nome, tipo, std::move(argumentos));
        // A result that is not an object, such as VT_EMPTY, is cleared and read as no object.
        if (v.vt == VT_DISPATCH)
            return v.pdispVal;   // the reference passes to the caller
        VariantClear(&v);
        return nullptr;
    }

    static VARIANT inteiroArg(int32_t valor)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = valor;
        return v;
    }
    static VARIANT textoArg(const QString& texto)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        // A QString's UTF-16 units have the same layout as Windows' 16-bit OLECHAR, so the text is
        // copied without conversion.
        v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(texto.utf16()), UINT(texto.size()));
        return v;
    }

private:
    static VARIANT converter(VARIANT v, VARTYPE vt)
    {
        VARIANT r;
        VariantInit(&r);
        // The source is cleared whether or not the conversion succeeds. For example, a VT_BSTR
        // "12" asked as VT_I4 gives 12, while a non-numeric text raises.
        const HRESULT hr = VariantChangeType(&r, &v, 0, vt);
        VariantClear(&v);
        verificar(hr, L"conversão", nullptr);
        return r;
    }
    static void verificar(HRESULT hr, const wchar_t* nome, EXCEPINFO* e)
    {
        if (SUCCEEDED(hr))
            return;
        QString mensagem;
        if (e && e->bstrDescription)
            mensagem = QString::fromWCharArray(e->bstrDescription, int(SysStringLen(e->bstrDescription)));
        // After Invoke the caller owns the EXCEPINFO strings, so they are freed whether or not the
        // message was used; SysFreeString ignores nullptr.
        if (e) {
            SysFreeString(e->bstrSource);
            SysFreeString(e->bstrDescription);
            SysFreeString(e->bstrHelpFile);
        }
        // Without a description, the message gives the HRESULT as eight zero-padded hex digits and
        // the member's name.
        if (mensagem.isEmpty())
            mensagem = QStringLiteral("Erro COM 0x%1 em %2").arg(quint32(hr), 8, 16, QLatin1Char('0'))
                           .arg(QString::fromWCharArray(nome));
        throw Erro(mensagem);
    }

    IDispatch* d_;
};

class CartaoCom : public ICartao {
public:
    explicit CartaoCom(IDispatch* d) : d_(d) {}
    QString CodigoCartao() override { return d_.texto(L"CodigoCartao"); }

private:
    Despacho d_;
};

class BicoCom : public IBico {
public:
    explicit BicoCom(IDispatch* d) : d_(d) {}
    // The nozzle's members are read as properties only, unlike the client's methods, which also
    // allow a method call.
    int32_t Numero() override { return d_.inteiro(L"Numero", {}, DISPATCH_PROPERTYGET); }
    int32_t Status() override { return d_.inteiro(L"Status", {}, DISPATCH_PROPERTYGET); }
    QString EncerranteFinal() override { return d_.texto(L"EncerranteFinal"); }
    QString EncerranteInicial() override { return d_.texto(L"EncerranteInicial"); }

private:
    Despacho d_;
};

std::unique_ptr<IBico> bicoOuNada(IDispatch* d)
{
    return d ? std::make_unique<BicoCom>(d) : nullptr;
}

class AbastecimentoCom : public IAbastecimento {
public:
    explicit AbastecimentoCom(IDispatch* d) : d_(d) {}
    double ValorTotal() override { return d_.real(L"ValorTotal"); }
    double Litros() override { return d_.real(L"Litros"); }
    double PrecoUnitario() override { return d_.real(L"PrecoUnitario"); }
    // Asking for VT_DATE makes the server's value convert to an OLE date before DataOle reads it.
    QDateTime DataHora() override { return DataOle::paraDataHora(d_.real(L"DataHora", VT_DATE)); }
    void setDataHora(const QDateTime& dataHora) override
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DATE;
        v.date = DataOle::deDataHora(dataHora);
        d_.chamar(L"DataHora", DISPATCH_PROPERTYPUT, {v});
    }
    std::unique_ptr<IBico> Bico() override { return bicoOuNada(d_.objeto(L"Bico", DISPATCH_PROPERTYGET)); }
    std::unique_ptr<ICartao> Cartao() override
    {
        IDispatch* c = d_.objeto(L"Cartao", DISPATCH_PROPERTYGET);
        return c ? std::make_unique<CartaoCom>(c) : nullptr;
    }
    QString Registro() override { return d_.texto(L"Registro"); }
    QString TextoCompleto() override { return d_.texto(L"TextoCompleto"); }
    int32_t Tempo() override { return d_.inteiro(L"Tempo", {}, DISPATCH_PROPERTYGET); }

    // Returns the pointer without adding a reference; the AbastecimentoCom keeps ownership.
    IDispatch* ponteiro() const { return d_.ponteiro(); }

private:
    Despacho d_;
};

class ClienteCom : public TComunicacaoDelphi {
public:
    explicit ClienteCom(IDispatch* d) : d_(d) {}

    int32_t TestarComunicacao() override { return d_.inteiro(L"TestarComunicacao"); }
    void setPAF_ECF_COMMtimeout(bool valor) override
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BOOL;
        v.boolVal = valor ? VARIANT_TRUE : VARIANT_FALSE;
        d_.chamar(L"PAF_ECF_COMMtimeout", DISPATCH_PROPERTYPUT, {v});
    }
    int32_t SetRelogioConcentrador(const QString& dataEHora) override
    {
        return d_.inteiro(L"SetRelogioConcentrador", {Despacho::textoArg(dataEHora)});
    }
    int32_t SetPrecoBico(int32_t numeroBico, const QString& valorBico) override
    {
        return d_.inteiro(L"SetPrecoBico", {Despacho::inteiroArg(numeroBico), Despacho::textoArg(valorBico)});
    }
    int32_t SetPrecoBicoNivel(int32_t numeroBico, int32_t Nivel, const QString& valorBico) override
    {
        return d_.inteiro(L"SetPrecoBicoNivel",
                          {Despacho::inteiroArg(numeroBico), Despacho::inteiroArg(Nivel), Despacho::textoArg(valorBico)});
    }
    std::unique_ptr<IBico> GetEncerrantesBico(int32_t numeroBico) override
    {
        return bicoOuNada(d_.objeto(L"GetEncerrantesBico", DISPATCH_METHOD, {Despacho::inteiroArg(numeroBico)}));
    }
    std::shared_ptr<IAbastecimento> GetLeituraDeAbastecimento() override
    {
        IDispatch* a = d_.objeto(L"GetLeituraDeAbastecimento", DISPATCH_METHOD);
        return a ? std::make_shared<AbastecimentoCom>(a) : nullptr;
    }
    void SetConfirmacaoLeituraAbastecimento(IAbastecimento& abastecimento) override
    {
        // Throws std::bad_cast unless this is a COM fueling object; the traced client unwraps its
        // own wrapper first.
        IDispatch* a = dynamic_cast<AbastecimentoCom&>(abastecimento).ponteiro();
        // Without this AddRef, the VariantClear in chamar would drop the reference that the
        // AbastecimentoCom still owns.
        a->AddRef();   // the argument's reference is released with the call's arguments
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = a;
        // The object returned by the confirmation is released without being read.
        if (IDispatch* devolvido = d_.objeto(L"SetConfirmacaoLeituraAbastecimento", DISPATCH_METHOD, {v}))
            devolvido->Release();
    }
    std::unique_ptr<IBico> GetStatusBico(int32_t numeroBico) override
    {
        IDispatch* b = d_.objeto(L"GetStatusBico", DISPATCH_METHOD, {Despacho::inteiroArg(numeroBico)});
        if (!b)
            throw Erro(QStringLiteral("GetStatusBico não devolveu o bico %1").arg(numeroBico));
        // A missing nozzle already raised above, so the result is never nullptr.
        return std::make_unique<BicoCom>(b);
    }

private:
    Despacho d_;
};

CLSID classe()
{
    // BRIMO_HIRO_CLASSE must expand to a string literal for QStringLiteral to take it.
    const std::wstring nome = QStringLiteral(BRIMO_HIRO_CLASSE).toStdWString();
    CLSID id{};
    // A name starting with "{" is parsed as a CLSID text; any other name is looked up as a ProgID.
    const HRESULT hr = nome.rfind(L"{", 0) == 0 ? CLSIDFromString(nome.c_str(), &id) : CLSIDFromProgID(nome.c_str(), &id);
    if (FAILED(hr))
        throw Erro(QStringLiteral("Servidor COM do Hiro não registrado: %1").arg(QStringLiteral(BRIMO_HIRO_CLASSE)));
    return id;
}

}  // namespace

FabricaComunicacao fabricaComunicacaoDelphi(const QString&)
{
    return []() -> std::unique_ptr<TComunicacaoDelphi> {
        // The main thread's apartment, once (Qt may have entered it already).
        static const HRESULT apartamento = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The result is ignored, so a thread already in COM, in this or another apartment model,
        // still goes on to create the object.
        Q_UNUSED(apartamento);
        IDispatch* d = nullptr;
        // The class is resolved again on every creation and may raise. CLSCTX_ALL accepts either
        // an in-process or an out-of-process server.
        const HRESULT hr = CoCreateInstance(classe(), nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&d));
        if (FAILED(hr))
            throw Erro(QStringLiteral("Servidor COM do Hiro não pôde ser criado (0x%1)")
                           .arg(quint32(hr), 8, 16, QLatin1Char('0')));
        return comunicacaoRastreada(std::make_unique<ClienteCom>(d));
    };
}
