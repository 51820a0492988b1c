/*
 * Counts a request's bytes as they arrive and says whether its header or its body has passed its
 * bound. The header's end is found by searching for CR LF CR LF across reads. The last three bytes
 * of each read are kept, so a blank line split between two reads is still found. recomecar clears
 * the count for the next request on the same connection.
 */
#include "base/LimiteRequisicao.h"

LimiteRequisicao::Veredito LimiteRequisicao::receber(QByteArrayView novos)
{
    if (novos.isEmpty())
        return Veredito::Segue;
    const qint64 antes = recebidos_;
    recebidos_ += novos.size();
    if (fimCabecalho_ < 0) {
        // A blank line past the header bound would be refused anyway: no need to look further.
        const qsizetype olhar = qsizetype(qBound<qint64>(0, cabecalho_ + 4 - antes, novos.size()));
        const QByteArray visto = cauda_ + novos.first(olhar).toByteArray();
        const qsizetype i = visto.indexOf("\r\n\r\n");
        if (i >= 0)
            fimCabecalho_ = antes - cauda_.size() + i;
        else
            cauda_ = visto.right(3);
    }
    if (fimCabecalho_ > cabecalho_ || (fimCabecalho_ < 0 && recebidos_ > cabecalho_))
        return Veredito::CabecalhoGrande;
    // Body bytes are those after the four bytes of the blank line.
    if (fimCabecalho_ >= 0 && recebidos_ - fimCabecalho_ - 4 > corpo_)
        return Veredito::CorpoGrande;
    return Veredito::Segue;
}

void LimiteRequisicao::recomecar()
{
    recebidos_ = 0;
    fimCabecalho_ = -1;
    cauda_.clear();
}

LimiteRequisicao::Veredito LimiteRequisicao::receberDe(QIODevice& conexao, qint64 jaContados)
{
    const qint64 disponivel = conexao.bytesAvailable();
    if (disponivel <= jaContados)
        return Veredito::Segue;
    // peek leaves the bytes in the device, and only the part beyond jaContados is counted as new.
    return receber(QByteArrayView(conexao.peek(disponivel)).sliced(jaContados));
}
