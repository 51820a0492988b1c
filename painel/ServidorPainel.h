#pragma once
#include "painel/ConfiguracaoPainel.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>

class QuadroPainel;

// The status page's HTTP server (Qt HTTP Server) on a thread of its own, so serving
// never delays a poll cycle. It only reads: GET of the page, its assets, the state as
// JSON (/estado.json), the state as it changes (/eventos) and the figures (/metrics). With a password set every request
// needs it (basic authentication, any user name).
class ServidorPainel : public QThread {
public:
    static constexpr int MaximoConexoes = 32;   // open at once; more are closed at once

    // What one client may hold. A request over the header or body bound is refused
    // before it is read whole; a connection has 'prazoMs' from its accept, or from its
    // last answer, to send a whole request (bytes do not extend it). After a wrong
    // password no hash is computed for that address for 'esperaSenhaMs', doubling with
    // each failure up to 'esperaSenhaMaximaMs'; its next attempt waits for it.
    struct Limites {
        int maximoConexoes = MaximoConexoes;
        qint64 cabecalho = 16 << 10;
        qint64 corpo = 16 << 10;   // the page reads no body
        int prazoMs = 30000;
        int esperaSenhaMs = 500;
        int esperaSenhaMaximaMs = 16000;
    };

    ServidorPainel(const QuadroPainel& quadro, ConfiguracaoPainel configuracao);
    ServidorPainel(const QuadroPainel& quadro, ConfiguracaoPainel configuracao, Limites limites);
    ~ServidorPainel() override;

    // Starts listening; true when it does. 'erro' says why not.
    bool iniciar(QString& erro);
    quint16 porta() const { return porta_; }
    const ConfiguracaoPainel& configuracao() const { return configuracao_; }

    // For the tests: password hashes computed, and the most bytes of one request read
    // before it was answered or refused.
    int verificacoesSenha() const { return verificacoes_; }
    qint64 maiorRequisicao() const { return maiorRequisicao_; }

protected:
    void run() override;

private:
    const QuadroPainel& quadro_;
    const ConfiguracaoPainel configuracao_;
    const Limites limites_;
    std::atomic<int> verificacoes_ = 0;
    std::atomic<qint64> maiorRequisicao_ = 0;
    quint16 porta_ = 0;
    QString erro_;
    QSemaphore pronto_;   // released once run() listens or gives up
};
