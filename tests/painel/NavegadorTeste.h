/*
 * Starts chromedriver on a loopback port and opens one headless browser session, with its profile
 * and the driver's log kept in a temporary directory. The constructor throws if either step fails.
 * Every call goes through pedir, which sends one JSON request and waits in a local event loop
 * until the reply ends, so each call returns only after the browser has acted. The destructor ends
 * the session and then kills the driver.
 */
#pragma once
// Test fixture: Debian's headless Chromium driven through chromedriver's WebDriver
// protocol (plain HTTP and JSON on loopback). Both processes end with the fixture.
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

class NavegadorTeste {
public:
    NavegadorTeste()
    {
        // Listening on port 0 makes the system pick a free port, which is read and released so
        // chromedriver can bind it.
        QTcpServer livre;
        livre.listen(QHostAddress::LocalHost, 0);
        porta_ = livre.serverPort();
        livre.close();
        driver_.setProcessChannelMode(QProcess::MergedChannels);
        driver_.setStandardOutputFile(perfil_.filePath(QStringLiteral("chromedriver.txt")));
        driver_.start(QStringLiteral("chromedriver"), {QStringLiteral("--port=%1").arg(porta_)});
        if (!driver_.waitForStarted())
            throw std::runtime_error("chromedriver não iniciou");
        // pedir gives an empty object while nothing answers, so this polls up to 100 times at 100
        // ms, about ten seconds. If the driver never answers, the session request below fails and
        // throws.
        for (int i = 0; i < 100 && pedir("GET", QStringLiteral("/status")).isEmpty(); ++i)
            QTest::qWait(100);
        const QJsonObject opcoes{
            {"binary", "/usr/bin/chromium"},
            {"args", QJsonArray{"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                                "--window-size=1400,2200", "--lang=pt-BR",
                                QStringLiteral("--user-data-dir=") + perfil_.filePath(QStringLiteral("perfil"))}}};
        const QJsonObject r = pedir("POST", QStringLiteral("/session"),
                                    {{"capabilities", QJsonObject{{"alwaysMatch", QJsonObject{{"goog:chromeOptions", opcoes}}}}}});
        sessao_ = r.value("value").toObject().value("sessionId").toString();
        if (sessao_.isEmpty())
            throw std::runtime_error("chromedriver não abriu o navegador: "
                                     + QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString());
    }

    ~NavegadorTeste()
    {
        // The session is ended only if one was opened, and before the kill, so chromedriver is
        // still running when it is asked to close the browser.
        if (!sessao_.isEmpty())
            pedir("DELETE", QStringLiteral("/session/") + sessao_);
        driver_.kill();
        driver_.waitForFinished(10000);
    }

    void abrir(const QString& url) { comando("POST", QStringLiteral("/url"), {{"url", url}}); }

    // Runs a script in the page (its body: "return ...") and gives its value.
    QJsonValue executar(const QString& script)
    {
        return comando("POST", QStringLiteral("/execute/sync"), {{"script", script}, {"args", QJsonArray{}}});
    }
    QString texto(const QString& script) { return executar(script).toString(); }

    // A picture of the page as it shows now, as a PNG file.
    bool capturar(const QString& arquivo)
    {
        // The screenshot comes back base64-encoded in the answer's value. A failed call decodes to
        // nothing, and the method then returns false without creating the file.
        const QByteArray png = QByteArray::fromBase64(comando("GET", QStringLiteral("/screenshot")).toString().toLatin1());
        QFile f(arquivo);
        return !png.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(png) == png.size();
    }

private:
    QJsonValue comando(const QByteArray& metodo, const QString& caminho, const QJsonObject& corpo = {})
    {
        // Session commands answer as {"value": ...} and only that member is returned, so a failed
        // request gives an undefined value.
        return pedir(metodo, QStringLiteral("/session/") + sessao_ + caminho, corpo).value("value");
    }

    QJsonObject pedir(const QByteArray& metodo, const QString& caminho, const QJsonObject& corpo = {})
    {
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(porta_).arg(caminho)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setTransferTimeout(60000);
        // GET and DELETE go without a body. Other methods send corpo as JSON, an empty object by
        // default.
        QNetworkReply* r = rede_.sendCustomRequest(req, metodo, metodo == "GET" || metodo == "DELETE"
                                                                     ? QByteArray()
                                                                     : QJsonDocument(corpo).toJson());
        // The caller blocks here while events still run. The 60 s transfer timeout ends a stuck
        // request, which then reads as an empty object.
        QEventLoop laco;
        QObject::connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
        laco.exec();
        const QJsonObject o = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        return o;
    }

    // Declared first so it is destroyed last: the directory outlives the chromedriver process that
    // writes into it.
    QTemporaryDir perfil_;
    QProcess driver_;
    quint16 porta_ = 0;
    QString sessao_;
    QNetworkAccessManager rede_;
};
