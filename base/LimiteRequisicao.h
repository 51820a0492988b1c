#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>

// The size bounds of one HTTP request, checked on the bytes as they arrive, before an
// HTTP library buffers them: the header (up to its blank line) and what follows it.
// Only the blank line is looked for; parsing the request stays the library's.
class LimiteRequisicao {
public:
    enum class Veredito { Segue, CabecalhoGrande, CorpoGrande };

    LimiteRequisicao(qint64 cabecalho, qint64 corpo) : cabecalho_(cabecalho), corpo_(corpo) {}

    // The next bytes of the request, in order.
    Veredito receber(QByteArrayView novos);
    // What the connection holds beyond the 'jaContados' bytes it held, unread, when
    // last seen: peeked, so the HTTP library still reads it all.
    Veredito receberDe(QIODevice& conexao, qint64 jaContados);
    // The request was answered; what arrives next is a new one on the same connection.
    void recomecar();

    qint64 recebidos() const { return recebidos_; }

private:
    qint64 cabecalho_;
    qint64 corpo_;
    qint64 recebidos_ = 0;
    qint64 fimCabecalho_ = -1;  // bytes up to the blank line, once seen
    QByteArray cauda_;          // the last bytes seen, for a blank line split across reads
};
