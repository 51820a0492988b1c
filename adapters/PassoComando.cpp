/*
 * Takes at most one command per call from the queue, filtered by what the vendor's concentrator
 * can carry out. It dispatches the command by COMANDO to the vendor and posts the result through
 * fila.concluir. A failing price bookkeeping still completes the command, then rethrows.
 */
#include "adapters/PassoComando.h"

#include "base/Erro.h"
#include "base/Regional.h"

const QString PrecoSemEscrituracao = QStringLiteral(
    "O concentrador recebeu o novo preço, mas as tabelas de preço do posto não foram atualizadas");

void executarComandoPendente(FilaComandos& fila, ComandosConcentrador& vendedor, const Escrituracao& escriturar,
                             const LeituraEncerrante& leitura)
{
    const CapacidadeConcentrador capacidade = capacidadeConcentrador(vendedor.fornecedor());
    const std::optional<RegistroComando> r
        = fila.pendente([&capacidade](const QString& COMANDO) { return capacidade.executa(COMANDO); });
    if (!r)
        return;
    const QString& COMANDO = r->COMANDO;
    if (COMANDO == QLatin1String("P")) {
        const ComandosConcentrador::ResultadoPreco res = vendedor.alterarPreco(*r);
        // When the bookkeeping raises, the command completes as accepted with PrecoSemEscrituracao
        // and the error is rethrown, skipping the normal completion below.
        if (res.aceito && escriturar) {
            try {
                escriturar(*r);
            } catch (const std::exception&) {
                fila.concluir(*r, [](RegistroComando& c) {
                    c.RETORNO = PrecoSemEscrituracao;
                    c.aceito = true;
                });
                throw;
            }
        }
        fila.concluir(*r, [&](RegistroComando& c) {
            c.RETORNO = res.RETORNO;
            c.aceito = res.aceito;
        });
    } else if (COMANDO == QLatin1String("1") || COMANDO == QLatin1String("2")) {
        // COMANDO is "1" or "2" here, so toInt gives level 1 or 2.
        const QString RETORNO = vendedor.alterarPrecoNivel(*r, COMANDO.toInt());
        fila.concluir(*r, [&](RegistroComando& c) { c.RETORNO = RETORNO; });
    } else if (COMANDO == QLatin1String("E")) {
        double valor = -1;
        try {
            vendedor.lerEncerrante(*r, valor);
            fila.concluir(*r, [&](RegistroComando& c) { c.ENCERRANTE = valor; });
            // Only a positive value from a read that did not raise is passed on; a value left at
            // -1, or 0, is not compared.
            if (leitura && valor > 0)
                leitura(r->BICO, valor);
        } catch (const std::exception& x) {
            fila.concluir(*r, [&](RegistroComando& c) {
                c.ENCERRANTE = valor;
                c.RETORNO = mensagemDe(x);
            });
        }
    }
}

QString digitosPreco(double preco, int casas, bool milhares)
{
    QString padrao = milhares ? QStringLiteral("###,###,###0") : QStringLiteral("0");
    if (casas > 0)
        padrao += QLatin1Char('.') + QString(casas, QLatin1Char('0'));
    // Every comma in the formatted text is removed, so 5.9 at 3 places, formatted as "5,900",
    // becomes "5900".
    return Regional::formatarNumero(padrao, preco).remove(QLatin1Char(','));
}
