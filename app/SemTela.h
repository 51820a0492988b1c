#pragma once

// Running without a display: the offscreen platform, every on-screen log line echoed
// on standard output, questions answered with their safe default, SIGINT/SIGTERM end
// the program cleanly.
namespace SemTela {
// Before the application exists: chooses the offscreen platform when no display is
// set and none was chosen (Linux: neither DISPLAY nor WAYLAND_DISPLAY nor
// QT_QPA_PLATFORM set), or when the X display that DISPLAY names cannot be reached
// (one line on standard error says so); and keeps Qt's notice about an unset
// XDG_RUNTIME_DIR, a folder this program never uses, off the output.
void prepararPlataforma();
// After prepararPlataforma: the platform chosen shows nothing (offscreen, minimal), so
// the program runs without a window.
bool semDisplay();
void ativar();
bool ativo();
}
