#pragma once

// Running without a display: the offscreen platform, every on-screen log line echoed
// on standard output, questions answered with their safe default, SIGINT/SIGTERM end
// the program cleanly.
namespace SemTela {
// True when no display can be reached and no platform was chosen (Linux: neither
// DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set).
bool faltaDisplay();
void ativar();
bool ativo();
}
