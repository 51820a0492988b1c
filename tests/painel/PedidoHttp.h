#pragma once
// One HTTP request of the tests to the status page, with or without its password.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

struct RespostaHttp {
    int status = 0;   // 0: no answer
    QByteArray corpo;
};

inline RespostaHttp pedirHttp(const QString& url, const QString& senha = {}, const QByteArray& metodo = "GET")
{
    QNetworkAccessManager rede;
    QNetworkRequest req{QUrl(url)};
    req.setTransferTimeout(20000);
    if (!senha.isEmpty())
        req.setRawHeader("Authorization", "Basic " + (QStringLiteral("painel:") + senha).toUtf8().toBase64());
    QNetworkReply* r = rede.sendCustomRequest(req, metodo);
    QEventLoop laco;
    QObject::connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
    laco.exec();
    RespostaHttp resposta{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll()};
    delete r;
    return resposta;
}
