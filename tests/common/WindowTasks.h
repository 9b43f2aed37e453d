#pragma once

// Stand-ins for the window's long tasks, so tests can act while one runs.

#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/BackThread.h"
#include "core/CancelledState.h"
#include "core/UEEvents.h"

// A digest pass stand-in: reports progress, then waits for the cancel flag (or fails, when
// asked to), as a long pass would between rows.
class TWaitingPass : public TUEBackThread {
 public:
  // sawCancel: set when the pass ended because of the cancel flag; nullptr: fail at once.
  TWaitingPass(QObject* window, TCancelledState* cancel, std::atomic<bool>* sawCancel)
      : TUEBackThread(TBackThreadOptions::Pass(btmHashes, window, cancel)),
        FCancel(cancel),
        FSawCancel(sawCancel) {}

 protected:
  void Execute() override {
    Post(new TUEProgressEvent(0, 10));
    if (!FSawCancel) throw std::runtime_error("read error");
    // Bounded, so a window that never passes the click on fails the test instead of hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FCancel->Cancelled && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *FSawCancel = FCancel->Cancelled.load();
  }

 private:
  TCancelledState* FCancel;
  std::atomic<bool>* FSawCancel;
};

// Runs `action` on the window's first progress notice (or first notice of another `type`),
// before the window handles it.
class TOnFirstProgress : public QObject {
 public:
  explicit TOnFirstProgress(std::function<void()> action, int type = WM_UE_PROGRESS)
      : FAction(std::move(action)), FType(type) {}
  bool eventFilter(QObject*, QEvent* event) override {
    AcquirePostedEvent(event);
    if (event->type() == FType && FAction) std::exchange(FAction, nullptr)();
    return false;
  }

 private:
  std::function<void()> FAction;
  int FType;
};
