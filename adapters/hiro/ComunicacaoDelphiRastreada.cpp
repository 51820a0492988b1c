/*
 * Wraps a Hiro client so that each of its calls goes through RastroChamadas::rastrear with the
 * call's name and its arguments. Every nozzle, fueling and card object the client returns is
 * wrapped the same way, so member reads on them are traced too. Returned objects show only as
 * "objeto" or "nenhum". Each wrapper owns what it wraps. The confirmation call hands the server's
 * own fueling object, not the wrapper, to the inner client.
 */
#include "adapters/hiro/ComunicacaoDelphiRastreada.h"

#include "base/RastroChamadas.h"

namespace {

using R = RastroChamadas;

// What an object a call returned shows in the trace.
template <class T>
QString objeto(const T& p)
{
    // Only presence is shown, never the object's contents.
    return p ? QStringLiteral("objeto") : QStringLiteral("nenhum");
}

class CartaoRastreado : public ICartao {
public:
    explicit CartaoRastreado(std::unique_ptr<ICartao> c) : c_(std::move(c)) {}
    // The attendant's card stays out of sight.
    QString CodigoCartao() override
    {
        QString codigo;
        // The lambda returns void, so rastrear is given no result text for this read.
        R::rastrear("Cartao.CodigoCartao", [&] { codigo = c_->CodigoCartao(); });
        return codigo;
    }

private:
    std::unique_ptr<ICartao> c_;
};

class BicoRastreado : public IBico {
public:
    explicit BicoRastreado(std::unique_ptr<IBico> b) : b_(std::move(b)) {}
    int32_t Numero() override { return R::rastrear("Bico.Numero", [&] { return b_->Numero(); }); }
    int32_t Status() override { return R::rastrear("Bico.Status", [&] { return b_->Status(); }); }
    QString EncerranteFinal() override { return R::rastrear("Bico.EncerranteFinal", [&] { return b_->EncerranteFinal(); }); }
    QString EncerranteInicial() override
    {
        return R::rastrear("Bico.EncerranteInicial", [&] { return b_->EncerranteInicial(); });
    }

private:
    std::unique_ptr<IBico> b_;
};

std::unique_ptr<IBico> bico(std::unique_ptr<IBico> b)
{
    // A null nozzle stays null, so callers still see the "no nozzle" case.
    return b ? std::make_unique<BicoRastreado>(std::move(b)) : nullptr;
}

class AbastecimentoRastreado : public IAbastecimento {
public:
    explicit AbastecimentoRastreado(std::shared_ptr<IAbastecimento> a) : a_(std::move(a)) {}
    double ValorTotal() override { return R::rastrear("Abastecimento.ValorTotal", [&] { return a_->ValorTotal(); }); }
    double Litros() override { return R::rastrear("Abastecimento.Litros", [&] { return a_->Litros(); }); }
    double PrecoUnitario() override
    {
        return R::rastrear("Abastecimento.PrecoUnitario", [&] { return a_->PrecoUnitario(); });
    }
    QDateTime DataHora() override
    {
        QDateTime d;
        // The lambda stores the QDateTime for the caller and hands rastrear its ISO text as the
        // result to show.
        R::rastrear("Abastecimento.DataHora", [&] { d = a_->DataHora(); return d.toString(Qt::ISODate); });
        return d;
    }
    void setDataHora(const QDateTime& d) override
    {
        // The value being written is passed to rastrear as ISO text.
        R::rastrear("Abastecimento.DataHora:=", [&] { a_->setDataHora(d); }, d.toString(Qt::ISODate));
    }
    std::unique_ptr<IBico> Bico() override
    {
        std::unique_ptr<IBico> b;
        // rastrear sees only the presence summary; the nozzle is wrapped after the traced call
        // returns.
        R::rastrear("Abastecimento.Bico", [&] { b = a_->Bico(); return objeto(b); });
        return bico(std::move(b));
    }
    std::unique_ptr<ICartao> Cartao() override
    {
        std::unique_ptr<ICartao> c;
        R::rastrear("Abastecimento.Cartao", [&] { c = a_->Cartao(); return objeto(c); });
        return c ? std::make_unique<CartaoRastreado>(std::move(c)) : nullptr;
    }
    QString Registro() override { return R::rastrear("Abastecimento.Registro", [&] { return a_->Registro(); }); }
    QString TextoCompleto() override
    {
        return R::rastrear("Abastecimento.TextoCompleto", [&] { return a_->TextoCompleto(); });
    }
    int32_t Tempo() override { return R::rastrear("Abastecimento.Tempo", [&] { return a_->Tempo(); }); }

    // Gives the confirmation call the unwrapped object.
    IAbastecimento& interno() { return *a_; }

private:
    // Shared, since the inner client returns fueling objects as shared_ptr.
    std::shared_ptr<IAbastecimento> a_;
};

class ClienteRastreado : public TComunicacaoDelphi {
public:
    explicit ClienteRastreado(std::unique_ptr<TComunicacaoDelphi> c) : c_(std::move(c)) {}

    int32_t TestarComunicacao() override
    {
        return R::rastrear("TestarComunicacao", [&] { return c_->TestarComunicacao(); });
    }
    void setPAF_ECF_COMMtimeout(bool v) override
    {
        R::rastrear("PAF_ECF_COMMtimeout:=", [&] { c_->setPAF_ECF_COMMtimeout(v); }, v);
    }
    int32_t SetRelogioConcentrador(const QString& d) override
    {
        return R::rastrear("SetRelogioConcentrador", [&] { return c_->SetRelogioConcentrador(d); }, d);
    }
    int32_t SetPrecoBico(int32_t n, const QString& v) override
    {
        return R::rastrear("SetPrecoBico", [&] { return c_->SetPrecoBico(n, v); }, n, v);
    }
    int32_t SetPrecoBicoNivel(int32_t n, int32_t nivel, const QString& v) override
    {
        return R::rastrear("SetPrecoBicoNivel", [&] { return c_->SetPrecoBicoNivel(n, nivel, v); }, n, nivel, v);
    }
    std::unique_ptr<IBico> GetEncerrantesBico(int32_t n) override
    {
        std::unique_ptr<IBico> b;
        R::rastrear("GetEncerrantesBico", [&] { b = c_->GetEncerrantesBico(n); return objeto(b); }, n);
        return bico(std::move(b));
    }
    std::shared_ptr<IAbastecimento> GetLeituraDeAbastecimento() override
    {
        std::shared_ptr<IAbastecimento> a;
        R::rastrear("GetLeituraDeAbastecimento", [&] { a = c_->GetLeituraDeAbastecimento(); return objeto(a); });
        // The wrapper shares ownership of the inner fueling object with nothing else here, so it
        // lives as long as the wrapper.
        return a ? std::make_shared<AbastecimentoRastreado>(std::move(a)) : nullptr;
    }
    void SetConfirmacaoLeituraAbastecimento(IAbastecimento& a) override
    {
        // The server knows its own object only.
        auto* r = dynamic_cast<AbastecimentoRastreado*>(&a);
        // A fueling object that is not a wrapper is passed through as it is. Without unwrapping,
        // the platform client's dynamic_cast would throw std::bad_cast on the wrapper.
        IAbastecimento& proprio = r ? r->interno() : a;
        R::rastrear("SetConfirmacaoLeituraAbastecimento", [&] { c_->SetConfirmacaoLeituraAbastecimento(proprio); });
    }
    std::unique_ptr<IBico> GetStatusBico(int32_t n) override
    {
        std::unique_ptr<IBico> b;
        R::rastrear("GetStatusBico", [&] { b = c_->GetStatusBico(n); return objeto(b); }, n);
        return bico(std::move(b));
    }

private:
    std::unique_ptr<TComunicacaoDelphi> c_;
};

}  // namespace

// Both platform factories pass their new clients through here, so every client they make is
// traced.
std::unique_ptr<TComunicacaoDelphi> comunicacaoRastreada(std::unique_ptr<TComunicacaoDelphi> cliente)
{
    return std::make_unique<ClienteRastreado>(std::move(cliente));
}
