#pragma once
#include "painel/ConfiguracaoPainel.h"

#include <QSemaphore>
#include <QThread>

class QuadroPainel;

// The status page's HTTP server (Qt HTTP Server) on a thread of its own, so serving
// never delays a poll cycle. It only reads: GET of the page, its assets, the state as
// JSON (/estado.json) and the figures (/metrics). With a password set every request
// needs it (basic authentication, any user name).
class ServidorPainel : public QThread {
public:
    static constexpr int MaximoConexoes = 32;   // open at once; more are closed at once
    static constexpr int OciosaMs = 30000;      // a connection silent this long is closed

    ServidorPainel(const QuadroPainel& quadro, ConfiguracaoPainel configuracao);
    ~ServidorPainel() override;

    // Starts listening; true when it does. 'erro' says why not.
    bool iniciar(QString& erro);
    quint16 porta() const { return porta_; }
    const ConfiguracaoPainel& configuracao() const { return configuracao_; }

protected:
    void run() override;

private:
    const QuadroPainel& quadro_;
    const ConfiguracaoPainel configuracao_;
    quint16 porta_ = 0;
    QString erro_;
    QSemaphore pronto_;   // released once run() listens or gives up
};
