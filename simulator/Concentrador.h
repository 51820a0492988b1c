#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// A fuel-pump concentrator simulated for the stand-in vendor libraries: positions,
// nozzles, prices, totalizers, the stored fuelings and a clock. It knows no vendor;
// each stand-in library translates its own calls, codes and record layouts onto it.
// Driven either by a scenario file (tests) or as a demo station that produces a
// plausible fueling every few seconds.
namespace simulador {

// One stored fueling, with every value a concentrator record carries.
struct Abastecimento {
    double valor = 0;          // amount to pay
    double litros = 0;
    double precoUnitario = 0;
    QString duracao;           // "hh:mm:ss"
    QString bico;              // nozzle code, two hex digits ("01")
    QString data;              // "dd/mm/yyyy"
    QString hora;              // "hh:mm"
    QString textoBruto;        // the concentrator's raw record
    qint32 registro = 0;       // register number
    double encerrante = 0;     // nozzle totalizer after the fueling, litres
    int integridade = 0;
    int checksum = 0;
    int resultado = 0;         // the record's result flag
    QString cartao;            // attendant's card
    QJsonObject proprio;       // the scenario's object as written, for what one vendor alone reads
};

// A position's state. The order is the Companytec code order (0 Livre ... 6 Espera).
enum class EstadoPosicao { Livre, Pronto, Falha, Concluiu, Abastecendo, Bloqueado, Espera };

struct Bico {
    double preco = 0;
    double precoNivel1 = 0;
    double precoNivel2 = 0;
    double encerrante = 0;
};

// How a library call the scenario names goes wrong.
enum class Falha {
    Nenhuma,
    Retorno,   // the call answers with its failure value
    Excecao,   // the call raises an error
};

class Concentrador {
public:
    static constexpr int Posicoes = 42;

    // The concentrator a scenario file describes; the journal goes beside it
    // (<cenario>.diario). Raises std::runtime_error when the file cannot be used.
    static std::unique_ptr<Concentrador> deCenario(const QString& arquivo);
    // The demo station (nozzles "01".."06"); 'diario' may be empty (no journal).
    // 'banco', when given, is the demo's station database: each nozzle sells at the
    // price the station has for it, so fuelings and price tables agree. 'relogio' is
    // the host's clock (replaced by tests).
    static std::unique_ptr<Concentrador> demonstracao(
        const QString& diario, const QString& banco = {},
        std::function<QDateTime()> relogio = &QDateTime::currentDateTime);

    // --- stored fuelings ---
    std::optional<Abastecimento> proximo();   // the next one; it stays stored
    std::optional<Abastecimento> retirar();   // the next one, removed from the store

    // --- nozzles and prices ---
    const Bico* bico(const QString& codigo) const;   // nullptr: no such nozzle
    // nivel 0 = plain price; a nozzle the concentrator does not have is left alone.
    // A scenario's concentrator writes every nozzle's prices
    // to <cenario>.precos (JSON: code -> preco, precoNivel1, precoNivel2) after each change.
    void definirPreco(const QString& codigo, int nivel, double preco);
    int resultadoPreco();                          // next price result of the scenario (default 1)
    std::optional<QString> respostaEncerrante();   // next totalizer reply of the scenario, if any

    // --- positions 1..Posicoes ---
    // The raw vendor code the scenario gives for the position, if it gives one.
    std::optional<int> codigoStatus(int posicao) const;
    EstadoPosicao estado(int posicao);

    // --- link and clock ---
    // A link the library has not opened, or has closed, answers nothing but failures.
    // Closed at first, unless the scenario says "linkAberto" (a library that was
    // connected before the test took over).
    bool linkAberto() const { return linkAberto_; }
    void abrirLink() { linkAberto_ = true; }
    void fecharLink() { linkAberto_ = false; }
    int resultadoConexao() const { return conexao_; }
    int resultadoRelogio() const { return relogio_; }
    QDateTime agora() const;
    void acertarRelogio(const QDateTime& hora);

    // How the scenario makes this library call go wrong.
    Falha falha(const QString& funcao) const;

    // The scenario as written (empty for the demo station), for what one vendor alone reads.
    const QJsonObject& cenario() const { return cenario_; }

    // State a stand-in library keeps beside this concentrator, made on first use from
    // the concentrator, so it starts afresh with each scenario.
    template <class T>
    T& anexo()
    {
        if (!anexo_.has_value())
            anexo_ = std::make_shared<T>(*this);
        return *std::any_cast<std::shared_ptr<T>&>(anexo_);
    }

    // Writes one journal line: the call's name, then name=value for each argument
    // and result ("SetPrice bico=1 preco=5.899 decimais=3 resultado=1").
    void registrar(const QString& funcao, std::initializer_list<std::pair<const char*, QVariant>> valores);

    // Two hex digits of a nozzle number (10 -> "0A").
    static QString codigoBico(int numero);

    // How the scenario makes this library call go wrong, acted out: raises when the
    // call must raise, true when it must answer its failure value.
    bool simularFalha(const char* funcao) const;

private:
    Concentrador() = default;
    void carregar(const QJsonObject& cenario);
    void gerarDemonstracao();
    Abastecimento novoAbastecimentoDemo(const QDateTime& hora);

    std::deque<Abastecimento> abastecimentos_;
    std::map<QString, Bico> bicos_;
    std::deque<int> resultadosPreco_;
    std::deque<QString> respostasEncerrante_;
    QList<int> status_;
    std::map<QString, Falha> falhas_;
    int conexao_ = 1;
    int relogio_ = 1;
    bool linkAberto_ = false;
    qint64 deslocamentoRelogio_ = 0;   // concentrator clock - host clock, ms
    QString diario_;
    QString arquivoPrecos_;   // empty: prices are not written out
    // How many fuelings left the store, kept beside the scenario when it says
    // "persistente", so a program killed and started again meets the concentrator as
    // it left it; empty: not kept.
    QString arquivoRetirados_;
    QJsonObject cenario_;
    std::any anexo_;

    // demo mode
    bool demo_ = false;
    std::function<QDateTime()> relogioHost_ = &QDateTime::currentDateTime;
    QDateTime proximaGeracao_;
    QString proximoBicoDemo_;
    qint32 registroDemo_ = 0;
};

}  // namespace simulador
