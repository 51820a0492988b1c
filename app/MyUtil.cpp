#include "app/MyUtil.h"

#include "base/ArquivoIni.h"
#include "base/Crypt.h"
#include "base/Erro.h"
#include "base/PastaPosto.h"
#include "base/Plataforma.h"
#include "base/Regional.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHostInfo>
#include <QLineEdit>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegion>
#include <QTextEdit>
#include <QUdpSocket>
#include <QtEndian>

QString TUtil::AjustaEsquerda(const QString& value, int Space, QChar Caracter)
{
    return Space > value.size() ? QString(Space - value.size(), Caracter) + value : value;
}

QString TUtil::AjustaDireita(const QString& value, int Space, QChar Caracter)
{
    return Space > value.size() ? value + QString(Space - value.size(), Caracter) : value;
}

void TUtil::ApenasNumeros(QObject*, QChar& Key)
{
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
    if (!imagem.loadFromData(QByteArray::fromBase64(base64.toLatin1())))
        throw Erro(QStringLiteral("Imagem inválida"));
    return imagem;
}

QString TUtil::NomePC()
{
    return Plataforma::nomeComputador();
}

void TUtil::TrimAppMemorySize()
{
    Plataforma::aparaMemoria();
    QCoreApplication::processEvents();
}

void TUtil::ArredondaComponentes(QWidget* Control)
{
    QPainterPath caminho;
    caminho.addRoundedRect(QRectF(Control->rect()), 10, 10);
    if (auto* edit = qobject_cast<QLineEdit*>(Control))
        edit->setTextMargins(5, 5, 5, 5);
    Control->setMask(QRegion(caminho.toFillPolygon().toPolygon()));
    Control->update();
}

namespace {

constexpr quint64 segundos1900Ate1970 = 2208988800ULL;

// NTP time stamp (seconds since 1900, 32-bit fraction) of a moment; era 1 from 2036 on.
quint64 paraNtp(const QDateTime& utc)
{
    const qint64 ms = utc.toMSecsSinceEpoch();
    const quint64 seg = quint64(ms / 1000) + segundos1900Ate1970;
    const quint64 fracao = (quint64(ms % 1000) << 32) / 1000;
    return (seg << 32) | fracao;
}

QDateTime deNtp(quint64 ntp)
{
    quint64 seg = ntp >> 32;
    // A clear top bit means era 1 (after 2036-02-07), as RFC 4330 suggests.
    if (!(seg & 0x80000000ULL))
        seg += 0x100000000ULL;
    const qint64 ms = qint64(seg - segundos1900Ate1970) * 1000 + qint64(((ntp & 0xFFFFFFFFULL) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QDateTime perguntarHora(const QString& servidor, quint16 porta)
{
    const QList<QHostAddress> enderecos = QHostInfo::fromName(servidor).addresses();
    if (enderecos.isEmpty())
        return {};
    QUdpSocket s;
    s.connectToHost(enderecos.first(), porta);
    if (!s.waitForConnected(3000))
        return {};
    QByteArray pedido(48, '\0');
    pedido[0] = char(0x1B);  // LI 0, version 3, client mode
    const quint64 enviado = paraNtp(QDateTime::currentDateTimeUtc());
    qToBigEndian(enviado, pedido.data() + 40);
    if (s.write(pedido) != 48)
        return {};
    if (!s.waitForReadyRead(3000))
        return {};
    const QByteArray r = s.read(49);
    if (r.size() != 48)
        return {};
    const int modo = r[0] & 7;
    const int estrato = quint8(r[1]);
    const quint64 origem = qFromBigEndian<quint64>(r.constData() + 24);
    const quint64 transmissao = qFromBigEndian<quint64>(r.constData() + 40);
    // Only a server's answer to this very request counts (stratum 0 is a kiss-o'-death).
    if (modo != 4 || estrato == 0 || origem != enviado || transmissao == 0)
        return {};
    return deNtp(transmissao).toLocalTime();
}

}

QString TUtil::DataHoraInternet(const QString& Servidor, quint16 Porta)
{
    QDateTime dh = perguntarHora(Servidor, Porta);
    if (!dh.isValid())
        dh = Regional::origem();
    if (dh.time() == QTime(0, 0))
        return Regional::data(dh.date());
    return Regional::dataHora(dh);
}

QString TUtil::ServidorHora()
{
    return ArquivoIni(PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini")))
        .lerTexto(QStringLiteral("POSTO"), QStringLiteral("SERVIDOR_HORA"), QStringLiteral("pool.ntp.org"));
}

void TUtil::AjustaDataHora()
{
    const QString texto = DataHoraInternet(ServidorHora());
    const QDate data = Regional::lerData(texto.mid(0, 10));
    const QTime hora = Regional::lerHora(texto.mid(11, 10));
    Plataforma::ajustarRelogio(QDateTime(data, hora));
}

QString TUtil::Crypt(const QString& Action, const QString& Src)
{
    return Cifra::Crypt(Action, Src);
}

QString TUtil::CryptComDeslocamento(const QString& Src, int Offset)
{
    return Cifra::CryptComDeslocamento(Src, Offset);
}
