#pragma once
// A real X display for a test: Xvfb on a free display number. The number is drawn at
// random from a wide range rather than the first free one: an Xvfb that another test
// is ending removes its socket on the way out, and would take a new server's socket
// with it when that server reused the number at once. Xvfb prints the number when it
// is ready (-displayfd); a number in use makes it end, and another is drawn.
#include <QProcess>
#include <QRandomGenerator>
#include <QString>

#include <stdexcept>

class TelaVirtual {
public:
    TelaVirtual()
    {
        for (int tentativa = 0; tentativa < 20 && display.isEmpty(); ++tentativa) {
            const QString numero = QString::number(200 + QRandomGenerator::global()->bounded(4000));
            xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":") + numero, QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1024x768x24")});
            if (!xvfb.waitForStarted(30000))
                throw std::runtime_error("Xvfb não iniciou (pacote xvfb)");
            while (!xvfb.canReadLine() && xvfb.state() == QProcess::Running)
                xvfb.waitForReadyRead(30000);
            if (xvfb.canReadLine())
                display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine()).trimmed();
            else
                xvfb.waitForFinished(10000);
        }
        if (display.isEmpty())
            throw std::runtime_error("Xvfb não achou número de tela livre");
    }
    ~TelaVirtual()
    {
        xvfb.terminate();
        if (!xvfb.waitForFinished(10000))
            xvfb.kill();
        xvfb.waitForFinished(10000);
    }

    QString display;

private:
    QProcess xvfb;
};
