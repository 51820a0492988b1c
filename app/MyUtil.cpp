/*
 * Stateless text, widget and picture helpers, several of them thin pass-throughs to Plataforma and
 * Cifra; the only state is the function-local tables built on first use.
 */
#include "app/MyUtil.h"

#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "base/Plataforma.h"
#include "base/Regional.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegion>
#include <QTextEdit>

QString TUtil::AjustaEsquerda(const QString& value, int Space, QChar Caracter)
{
    // Example: "7" with Space 3 and '0' gives "007"; with Space 1 it stays "7".
    return Space > value.size() ? QString(Space - value.size(), Caracter) + value : value;
}

QString TUtil::AjustaDireita(const QString& value, int Space, QChar Caracter)
{
    return Space > value.size() ? value + QString(Space - value.size(), Caracter) : value;
}

void TUtil::ApenasNumeros(QObject*, QChar& Key)
{
    // Code 8 is backspace, kept so a numeric field can still be edited; every other non-digit is
    // set to code 0.
    if (Key.unicode() != 8 && !(Key.unicode() >= '0' && Key.unicode() <= '9'))
        Key = QChar(0);
}

void TUtil::LimparCampos(QWidget* Form)
{
    for (auto* e : Form->findChildren<QLineEdit*>())
        e->clear();
    for (auto* e : Form->findChildren<QPlainTextEdit*>())
        e->clear();
    for (auto* e : Form->findChildren<QTextEdit*>())
        e->clear();
}

QString TUtil::TrocaCaracterEspecial(const QString& aTexto, bool aLimExt)
{
    static const std::pair<const char16_t*, QChar> tabela[] = {
        {u"áàãâä", 'a'}, {u"ÁÀÃÂÄ", 'A'}, {u"éè", 'e'}, {u"ÉÈ", 'E'}, {u"íì", 'i'}, {u"ÍÌ", 'I'},
        {u"óòöõô", 'o'}, {u"ÓÒÖÕÔ", 'O'}, {u"úùü", 'u'}, {u"ÚÙÜ", 'U'}, {u"ç", 'c'}, {u"Ç", 'C'},
        {u"ñ", 'n'}, {u"Ñ", 'N'}};
    static const QString remover = QString::fromUtf16(
        u"<>!@#$%¨&*()_+={}[]?;:,|\"~^´`æÆø£Øƒªº¿®½¼ßµþýÝ");
    QString r = aTexto;
    // Each accented character of a group is replaced across the whole text by its plain letter, so
    // "Ação" becomes "Acao".
    for (const auto& [acentos, letra] : tabela)
        for (const QChar c : QString::fromUtf16(acentos))
            r.replace(c, letra);
    if (aLimExt)
        r.removeIf([](QChar c) { return remover.contains(c); });
    return r;
}

QString TUtil::PrimeiraUp(const QString& sNome)
{
    static const QStringList ligacoes = {"da", "de", "do", "das", "dos", "e"};
    // The whole name is lower-cased before the split on single spaces. Repeated spaces give empty
    // words, which are kept and rejoined as they were, and connectives stay lower-case.
    QStringList palavras = sNome.toLower().split(QLatin1Char(' '));
    for (QString& p : palavras) {
        if (ligacoes.contains(p))
            continue;
        if (!p.isEmpty())
            p[0] = p[0].toUpper();
    }
    return palavras.join(QLatin1Char(' '));
}

QString TUtil::Base64FromBitmap(const QImage& Bitmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is stored as BMP, and the Base64 text is cut every 76 characters and joined with
    // CR LF, so the last line may be shorter.
    Bitmap.save(&buffer, "BMP");
    const QByteArray b64 = bytes.toBase64();
    QStringList linhas;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        linhas << QString::fromLatin1(b64.mid(i, 76));
    return linhas.join(QStringLiteral("\r\n"));
}

QImage TUtil::BitmapFromBase64(const QString& base64)
{
    QImage imagem;
    // fromBase64 in its default mode skips characters outside the alphabet, so the CR LF breaks
    // made by Base64FromBitmap read back; the picture format is detected from the bytes.
    if (!imagem.loadFromData(QByteArray::fromBase64(base64.toLatin1())))
        throw Erro(QStringLiteral("Imagem inválida"));
    return imagem;
}

QString TUtil::NomePC()
{
    return Plataforma::nomeComputador();
}

void TUtil::ArredondaComponentes(QWidget* Control)
{
    QPainterPath caminho;
    // The mask follows the control's size at the time of the call and does not follow a later
    // resize.
    caminho.addRoundedRect(QRectF(Control->rect()), 10, 10);
    if (auto* edit = qobject_cast<QLineEdit*>(Control))
        edit->setTextMargins(5, 5, 5, 5);
    Control->setMask(QRegion(caminho.toFillPolygon().toPolygon()));
    Control->update();
}

QString TUtil::Crypt(const QString& Action, const QString& Src)
{
    return Cifra::Crypt(Action, Src);
}

QString TUtil::CryptComDeslocamento(const QString& Src, int Offset)
{
    return Cifra::CryptComDeslocamento(Src, Offset);
}
