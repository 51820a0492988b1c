#pragma once
// A raw HTTP client of the tests: sends bytes as they are, so hostile requests can be
// written, and reads the answer until the server closes the connection.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTcpSocket>

struct RespostaHttp {
    int status = 0;  // 0: no answer
    QMap<QByteArray, QByteArray> cabecalhos;  // lower-case names
    QByteArray corpo;
};

inline QByteArray basic(const QByteArray& usuarioSenha)
{
    return "Basic " + usuarioSenha.toBase64();
}

inline QByteArray requisicao(const QByteArray& caminho, const QByteArray& corpo, const QByteArray& extras,
                             const QByteArray& autorizacao, const QByteArray& metodo = "POST")
{
    QByteArray r = metodo + ' ' + caminho + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!autorizacao.isEmpty())
        r += "Authorization: " + autorizacao + "\r\n";
    return r + extras + "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
}

// Whether 'tudo' holds a whole answer: its header and the Content-Length it names.
inline bool respostaInteira(const QByteArray& tudo)
{
    const qsizetype fim = tudo.indexOf("\r\n\r\n");
    if (fim < 0)
        return false;
    for (const QByteArray& linha : tudo.left(fim).split('\n'))
        if (linha.toLower().startsWith("content-length:"))
            return tudo.size() >= fim + 4 + linha.mid(15).trimmed().toLongLong();
    return false;
}

// Sends raw bytes and reads the answer until it is whole (a server may keep the
// connection for the next request), the server closes the connection or 'esperaMs'
// pass without a byte.
inline RespostaHttp enviar(quint16 porta, const QByteArray& bruto, int esperaMs = 30000)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(esperaMs))
        return {};
    s.write(bruto);
    QByteArray tudo;
    while (!respostaInteira(tudo) && s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(esperaMs))
        tudo += s.readAll();
    tudo += s.readAll();

    RespostaHttp r;
    const qsizetype fim = tudo.indexOf("\r\n\r\n");
    const QList<QByteArray> linhas = tudo.left(fim).split('\n');
    r.status = linhas[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const qsizetype dp = linhas[i].indexOf(':');
        r.cabecalhos[linhas[i].left(dp).trimmed().toLower()] = linhas[i].mid(dp + 1).trimmed();
    }
    r.corpo = tudo.mid(fim + 4);
    return r;
}

inline QJsonObject jsonDe(const RespostaHttp& r)
{
    return QJsonDocument::fromJson(r.corpo).object();
}
