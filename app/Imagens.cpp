/*
 * Builds icons from the embedded ":/imagens/" resource by picking a file name from a fixed list by
 * index. Registration runs once through a function-local static, and an index outside the list
 * gives an empty QIcon.
 */
#include "app/Imagens.h"

#include <QString>
#include <QtGlobal>

void iniciarImagens()
{
    static const bool feito = [] {
        Q_INIT_RESOURCE(imagens);
        return true;
    }();
    Q_UNUSED(feito);
}

namespace {
QIcon daLista(const char* const* nomes, int quantos, int indice)
{
    iniciarImagens();
    if (indice < 0 || indice >= quantos)
        return {};
    return QIcon(QStringLiteral(":/imagens/%1.png").arg(QLatin1String(nomes[indice])));
}
}

QIcon imagemBotao(int indice)
{
    static const char* const nomes[] = {"configurar", "salvar", "iniciar", "parar"};
    return daLista(nomes, 4, indice);
}

QIcon imagemAba(int indice)
{
    static const char* const nomes[] = {"status", "configuracao", "log"};
    return daLista(nomes, 3, indice);
}
