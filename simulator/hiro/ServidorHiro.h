#pragma once
#include "adapters/hiro/InterfaceHiro.h"
#include "simulator/Concentrador.h"

#include <QJsonObject>
#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>

// The Hiro COM server as the stand-in plays it on the simulated concentrator: the
// objects it handed out, the scenario's Hiro answers, and every check a real server
// would make of its arguments. A failure raises ErroHiro, which the C interface turns
// into its failure code and message.
//
// Scenario keys (all optional), in the object "hiro":
//   "testarComunicacao", "relogio", "precoBico", "precoBicoNivel": result codes, one
//       per call (afterwards 2, 115, 115, 115);
//   "encerrantes": per GetEncerrantesBico call a totalizer text, or null for no object
//       (afterwards the nozzle's own totalizer);
//   "status": a Status code per position (without it, the simulated state);
//   "falhaNaChamada": {"GetStatusBico": 2} makes that call raise on its n-th call;
//   "casasPreco": the decimal places of the concentrator's prices (3).
// A fueling's object may carry "hiro" with "dataHora" ("dd/mm/yyyy hh:mm:ss", "zero"
// or "falha" to make reading it raise), "tempo" (seconds), "registro" (text),
// "semCartao" (true: no card object), "semBico" (true: no nozzle object),
// "encerranteInicial" and "encerranteFinal" (texts).
// The scenario's "falhas" name calls or members that raise ("excecao") or answer their
// failure ("retorno"); "conexao": 0 is a concentrator that does not answer.
namespace simulador {

struct ErroHiro : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ServidorHiro {
public:
    explicit ServidorHiro(Concentrador& c);

    HiroObjeto criar();
    void liberar(HiroObjeto objeto);

    int32_t testarComunicacao(HiroObjeto cliente);
    void commTimeout(HiroObjeto cliente, int16_t valor);
    int32_t setRelogio(HiroObjeto cliente, const QString& dataEHora);
    int32_t setPreco(HiroObjeto cliente, int32_t numeroBico, int32_t nivel, const QString& valorBico);  // nivel 0: plain
    HiroObjeto getEncerrantes(HiroObjeto cliente, int32_t numeroBico);
    HiroObjeto getLeitura(HiroObjeto cliente);
    HiroObjeto confirmar(HiroObjeto cliente, HiroObjeto abastecimento);
    HiroObjeto getStatus(HiroObjeto cliente, int32_t numeroBico);

    int32_t lerInteiro(HiroObjeto objeto, const QString& membro);
    double lerReal(HiroObjeto objeto, const QString& membro);
    QString lerTexto(HiroObjeto objeto, const QString& membro);
    HiroObjeto lerObjeto(HiroObjeto objeto, const QString& membro);
    void gravarReal(HiroObjeto objeto, const QString& membro, double valor);

private:
    enum class Tipo { Cliente, Abastecimento, Bico, Cartao };
    struct Objeto {
        Tipo tipo;
        HiroObjeto cliente = 0;      // the client that made it
        // fueling
        Abastecimento abastecimento;
        std::optional<double> dataHora;   // COM date; none: reading it raises
        int32_t tempo = 0;
        QString registro;
        bool temCartao = true;
        bool temBico = true;
        // nozzle
        int32_t numero = 0;
        int32_t status = 'L';
        QString encerranteFinal;
        QString encerranteInicial;
        // card
        QString codigo;
    };

    Objeto& objeto(HiroObjeto h, Tipo tipo);
    HiroObjeto novo(Objeto o);
    // Raises when the scenario makes 'funcao' raise now; true when it must answer its failure.
    bool falhar(const QString& funcao);
    void semComunicacao(const char* funcao) const;
    static int32_t proximo(std::deque<int32_t>& fila, int32_t padrao);
    Objeto bicoDe(int32_t numero, const QString& encerranteFinal, const QString& encerranteInicial) const;
    int32_t statusDe(int32_t posicao);

    Concentrador& c_;
    std::map<HiroObjeto, Objeto> objetos_;
    HiroObjeto ultimo_ = 0;
    std::map<QString, int> chamadas_;
    std::map<QString, int> falhaNaChamada_;
    std::deque<int32_t> testes_, relogios_, precos_, precosNivel_;
    std::deque<std::optional<QString>> encerrantes_;
    QList<int32_t> status_;
    int casasPreco_ = 3;
};

}  // namespace simulador
