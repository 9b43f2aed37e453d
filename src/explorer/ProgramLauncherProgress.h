#pragma once

#include <cstdint>

// The program's one launcher progress: its progress on the dock's or task manager's entry, sent
// over the session bus (TLauncherProgress). All four do nothing and return false while it is
// not available, so every long operation still works and shows its progress in the window
// alone. Interface thread only.

// Takes the session bus when it is connected; returns whether launcher progress is
// available. Returns true at once when it already is, otherwise tries again.
bool InitLauncherProgress();

// Whether InitLauncherProgress found the session bus.
bool LauncherProgressAvailable();

// What the progress shows. The launcher draws no kinds of bar, so every state but None shows
// the progress; None hides it.
enum class TLauncherProgressState : std::uint8_t { None, Indeterminate, Normal, Error, Paused };

// Shows or hides the progress; a value outside the states hides it. Returns whether the
// desktop was told.
bool SetLauncherProgressState(TLauncherProgressState state);

// Shows completed / total on the entry. Returns whether the call succeeded.
bool SetLauncherProgressValue(std::uint64_t completed, std::uint64_t total);
