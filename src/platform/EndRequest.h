#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns the signals that ask a program to end (SIGTERM from a session ending or `kill`, SIGINT
// from Ctrl+C in a terminal, SIGHUP from a closed terminal) into a call on the interface thread,
// so the program can end as if its window were closed: the running task ends, the settings are
// written. Each signal is caught once: a second one of the same kind ends the program at once,
// the default action, so a close that hangs can still be interrupted.
//
// One instance at a time; its destructor gives the signals the actions they had before.
class TEndRequest : public QObject {
 public:
  explicit TEndRequest(std::function<void()> onEndRequested, QObject* parent = nullptr);
  ~TEndRequest() override;
  TEndRequest(const TEndRequest&) = delete;
  TEndRequest& operator=(const TEndRequest&) = delete;

  // False when the signals could not be caught (no pipe): they keep their default action.
  bool IsWatching() const { return FNotifier != nullptr; }

 private:
  void TakeSignals();

  std::function<void()> FOnEndRequested;
  QSocketNotifier* FNotifier = nullptr;
};
