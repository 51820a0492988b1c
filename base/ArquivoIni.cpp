/*
 * Reads the whole INI file into decoded lines when the object is made and answers every lookup
 * from those lines. A lookup finds the section header, then the key among the lines up to the next
 * header. A write reloads the file from disk, replaces the key's line or inserts one, saves
 * through QSaveFile, and only then refreshes the cached lines. The three helpers only scan a line
 * list by index and share no state, so the cache and a freshly reloaded copy go through the same
 * code.
 */
#include "base/ArquivoIni.h"

#include "base/CodigoPagina.h"
#include "base/Erro.h"
#include "base/Regional.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Views, not copies: a load looks at every line for every key it reads.
bool ehSecao(QStringView linha, QStringView* nome = nullptr)
{
    // A line is a header when, once trimmed, it starts with '[' and holds a ']' anywhere; the name
    // is the trimmed text between '[' and the first ']', so " [ POSTO ] ;x" gives "POSTO".
    const QStringView t = linha.trimmed();
    if (!t.startsWith(u'[') || !t.contains(u']'))
        return false;
    if (nome)
        *nome = t.mid(1, t.indexOf(u']') - 1).trimmed();
    return true;
}

// Index of the section header, or -1.
int acharSecao(const QStringList& linhas, const QString& secao)
{
    QStringView nome;
    // The first matching header wins; a repeated section further down is never read or written.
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
    // The loop does not stop at the first match, so 'fim' always ends at the next header or at
    // linhas.size(). Only the first line of a repeated key counts, a line starting with '=' has no
    // key, and a line starting with ';' is a comment.
    for (; i < linhas.size() && !ehSecao(linhas[i]); ++i) {
        const QStringView linha(linhas[i]);
        const qsizetype igual = linha.indexOf(u'=');
        if (achou < 0 && igual > 0 && !linha.trimmed().startsWith(u';')
            && linha.left(igual).trimmed().compare(chave, Qt::CaseInsensitive) == 0)
            achou = i;
    }
    if (fim)
        *fim = i;
    return achou;
}
}

ArquivoIni::ArquivoIni(const QString& caminho) : caminho_(caminho)
{
    linhas_ = carregar(&erroLeitura_);
}

QStringList ArquivoIni::carregar(QString* erro) const
{
    erro->clear();
    QFile f(caminho_);
    // A missing file gives no lines and leaves 'erro' empty, so lookups return their defaults and
    // a write creates the file.
    if (!f.exists())
        return {};
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // The check also covers a failed open, because open() sets error() and then nothing is read.
    if (f.error() != QFileDevice::NoError) {
        *erro = f.errorString();
        return {};
    }
    QString texto = CodigoPagina::decodificar(bytes);
    texto.remove('\r');
    QStringList linhas = texto.split('\n');
    // split() turns "a\nb\n" into "a", "b", "" and the last empty entry is dropped; otherwise
    // every rewrite would add a blank line at the end.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas;
}

QString ArquivoIni::lerTexto(const QString& secao, const QString& chave, const QString& padrao) const
{
    const int s = acharSecao(linhas_, secao);
    if (s < 0)
        return padrao;
    const int k = acharChave(linhas_, s, chave);
    if (k < 0)
        return padrao;
    // The value is everything after the first '=', so "K=a=b" reads "a=b".
    QString valor = linhas_[k].mid(linhas_[k].indexOf('=') + 1).trimmed();
    // Quotes are removed only when the same quote is both the first and the last character; a lone
    // '"' stays as it is.
    if (valor.size() >= 2 && ((valor.startsWith('"') && valor.endsWith('"'))
                              || (valor.startsWith('\'') && valor.endsWith('\''))))
        valor = valor.mid(1, valor.size() - 2);
    return valor;
}

int ArquivoIni::lerInteiro(const QString& secao, const QString& chave, int padrao) const
{
    int v = 0;
    return Regional::tentarLerInteiro(lerTexto(secao, chave), v) ? v : padrao;
}

void ArquivoIni::gravarTexto(const QString& secao, const QString& chave, const QString& valor)
{
    // Over the file as it is now, so a change made since this object read it is kept;
    // a file that cannot be read is never replaced by one holding only this key.
    QString erro;
    QStringList linhas = carregar(&erro);
    if (!erro.isEmpty())
        throw Erro(QStringLiteral("Não foi possível ler %1: %2. Nada foi gravado.").arg(caminho_, erro));
    const QString linha = chave + '=' + valor;
    const int s = acharSecao(linhas, secao);
    if (s < 0) {
        // A new section follows a blank separator, unless the file is empty or already ends with a
        // blank line.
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
            // Steps back over the blank lines before the next header, so the key joins the
            // section's body. Example: [A], x=1, blank, [B] gives fim=3, pos=2, and the key goes
            // before the blank line. The loop stops at s+1, so the header stays first.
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
    // The cache changes only after a successful commit; a throw leaves linhas_ and erroLeitura_ as
    // they were.
    linhas_ = linhas;
    erroLeitura_.clear();
}

void ArquivoIni::gravarInteiro(const QString& secao, const QString& chave, int valor)
{
    gravarTexto(secao, chave, QString::number(valor));
}
