#pragma once
// A real X display for a test: Xvfb on the first free display number, which it picks
// itself and prints (-displayfd), so tests running at the same time never share one.
#include <QProcess>
#include <QString>

#include <stdexcept>

class TelaVirtual {
public:
    TelaVirtual()
    {
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1024x768x24")});
        while (!xvfb.canReadLine())
            if (!xvfb.waitForReadyRead(30000))
                throw std::runtime_error("Xvfb não iniciou (pacote xvfb)");
        display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine()).trimmed();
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
