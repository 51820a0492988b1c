#include "base/ArquivoIni.h"

#include "base/CodigoPagina.h"
#include "base/Erro.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool ehSecao(const QString& linha, QString* nome = nullptr)
{
    const QString t = linha.trimmed();
    if (!t.startsWith('[') || !t.contains(']'))
        return false;
    if (nome)
        *nome = t.mid(1, t.indexOf(']') - 1).trimmed();
    return true;
}

// Index of the section header, or -1.
int acharSecao(const QStringList& linhas, const QString& secao)
{
    QString nome;
    for (int i = 0; i < linhas.size(); ++i)
        if (ehSecao(linhas[i], &nome) && nome.compare(secao, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Index of the key's line inside the section starting after 'inicio', or -1; 'fim'
// receives the index where the section ends.
int acharChave(const QStringList& linhas, int inicio, const QString& chave, int* fim = nullptr)
{
    int i = inicio + 1;
    int achou = -1;
    for (; i < linhas.size() && !ehSecao(linhas[i]); ++i) {
        const int igual = linhas[i].indexOf('=');
        if (achou < 0 && igual > 0 && !linhas[i].trimmed().startsWith(';')
            && linhas[i].left(igual).trimmed().compare(chave, Qt::CaseInsensitive) == 0)
            achou = i;
    }
    if (fim)
        *fim = i;
    return achou;
}

}

ArquivoIni::ArquivoIni(const QString& caminho) : caminho_(caminho) {}

QStringList ArquivoIni::lerLinhas() const
{
    QFile f(caminho_);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString texto = CodigoPagina::decodificar(f.readAll());
    texto.remove('\r');
    QStringList linhas = texto.split('\n');
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas;
}

QString ArquivoIni::lerTexto(const QString& secao, const QString& chave, const QString& padrao) const
{
    const QStringList linhas = lerLinhas();
    const int s = acharSecao(linhas, secao);
    if (s < 0)
        return padrao;
    const int k = acharChave(linhas, s, chave);
    if (k < 0)
        return padrao;
    QString valor = linhas[k].mid(linhas[k].indexOf('=') + 1).trimmed();
    if (valor.size() >= 2 && ((valor.startsWith('"') && valor.endsWith('"'))
                              || (valor.startsWith('\'') && valor.endsWith('\''))))
        valor = valor.mid(1, valor.size() - 2);
    return valor;
}

int ArquivoIni::lerInteiro(const QString& secao, const QString& chave, int padrao) const
{
    const QString t = lerTexto(secao, chave);
    bool ok = false;
    const int v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16)
                                                                         : t.toInt(&ok, 10);
    return ok ? v : padrao;
}

void ArquivoIni::gravarTexto(const QString& secao, const QString& chave, const QString& valor)
{
    QStringList linhas = lerLinhas();
    const QString linha = chave + '=' + valor;
    const int s = acharSecao(linhas, secao);
    if (s < 0) {
        if (!linhas.isEmpty() && !linhas.last().trimmed().isEmpty())
            linhas << QString();
        linhas << '[' + secao + ']' << linha;
    } else {
        int fim = 0;
        const int k = acharChave(linhas, s, chave, &fim);
        if (k >= 0) {
            linhas[k] = linha;
        } else {
            // After the section's last non-blank line.
            int pos = fim;
            while (pos > s + 1 && linhas[pos - 1].trimmed().isEmpty())
                --pos;
            linhas.insert(pos, linha);
        }
    }
    QSaveFile f(caminho_);
    if (!f.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(caminho_, f.errorString()));
    for (const QString& l : linhas)
        f.write(CodigoPagina::codificar(l) + "\r\n");
    if (!f.commit())
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(caminho_, f.errorString()));
}

void ArquivoIni::gravarInteiro(const QString& secao, const QString& chave, int valor)
{
    gravarTexto(secao, chave, QString::number(valor));
}
