/*
 * Decides, before the application object exists, whether Qt gets a real display or the offscreen
 * platform, and filters one Qt notice out of the message output. prepararPlataforma installs the
 * filter, keeps the previous handler to forward everything else, and may set QT_QPA_PLATFORM.
 * semDisplay then reads that variable back, and ativar and ativo keep the headless flag and turn
 * the on-screen log echo on.
 */
#include "app/SemTela.h"

#include "base/LogTela.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> ligado{false};
QtMessageHandler tratadorQt = nullptr;

void semAvisoXdg(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensagem)
{
    if (mensagem.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (tratadorQt)
        tratadorQt(tipo, contexto, mensagem);
}

#ifndef Q_OS_WIN
// Whether the X server answers, asked the way Qt's xcb platform will ask it. Without
// the xcb library Qt cannot use the display either and tells so itself.
bool displayAcessivel(const QByteArray& display)
{
    struct Conexao;
    using Conectar = Conexao* (*)(const char*, int*);
    using TemErro = int (*)(Conexao*);
    using Desconectar = void (*)(Conexao*);
    QLibrary xcb(QStringLiteral("xcb"), 1);
    const auto conectar = reinterpret_cast<Conectar>(xcb.resolve("xcb_connect"));
    const auto temErro = reinterpret_cast<TemErro>(xcb.resolve("xcb_connection_has_error"));
    const auto desconectar = reinterpret_cast<Desconectar>(xcb.resolve("xcb_disconnect"));
    // When the xcb library or any of its three functions is missing, this answers true and leaves
    // the failure for Qt to report.
    if (!conectar || !temErro || !desconectar)
        return true;
    Conexao* c = conectar(display.constData(), nullptr);
    const bool ok = c && temErro(c) == 0;
    if (c)
        desconectar(c);
    return ok;
}
#endif

}

void SemTela::prepararPlataforma()
{
    tratadorQt = qInstallMessageHandler(semAvisoXdg);
#ifndef Q_OS_WIN
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // With nothing set at all, offscreen is chosen. A set DISPLAY, with the default or xcb
    // platform and no Wayland, is probed, and an unreachable X server also falls back to
    // offscreen.
    if (plataforma.isEmpty() && display.isEmpty() && !wayland) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if ((plataforma.isEmpty() || plataforma == "xcb") && !display.isEmpty() && !wayland
               && !displayAcessivel(display)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "Tela %s inacessível: o programa roda sem tela.\n", display.constData());
        std::fflush(stderr);
    }
#endif
}

bool SemTela::semDisplay()
{
    // Only the name before the first ':' counts; an unset variable gives an empty name and so
    // false.
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM").split(':').constFirst();
    return plataforma == "offscreen" || plataforma == "minimal";
}

void SemTela::ativar()
{
    ligado = true;
    LogTela::definirEco(true);
}

bool SemTela::ativo()
{
    return ligado;
}
