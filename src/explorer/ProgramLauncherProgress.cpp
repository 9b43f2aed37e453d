#include "explorer/ProgramLauncherProgress.h"

#include "platform/LauncherProgress.h"

#include <QDBusConnection>

#include <memory>

namespace {

// The program's one launcher entry, held once the session bus was found. It refers to the
// bus by name only, so releasing it at the program's end touches no freed connection.
std::unique_ptr<TLauncherProgress>& Launcher() {
  static std::unique_ptr<TLauncherProgress> launcher;
  return launcher;
}

}  // namespace

bool InitLauncherProgress() {
  if (Launcher()) return true;
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  Launcher() = std::make_unique<TLauncherProgress>(bus.name());
  return true;
}

bool LauncherProgressAvailable() { return Launcher() != nullptr; }

bool SetLauncherProgressState(TLauncherProgressState state) {
  if (!Launcher()) return false;
  const bool visible =
      state >= TLauncherProgressState::Indeterminate && state <= TLauncherProgressState::Paused;
  return Launcher()->SetVisible(visible);
}

bool SetLauncherProgressValue(std::uint64_t completed, std::uint64_t total) {
  if (!Launcher()) return false;
  return Launcher()->SetValue(completed, total);
}
