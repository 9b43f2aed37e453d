#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <sys/resource.h>

#include <chrono>
#include <vector>

// A program run so that nothing it starts outlives it. Between this process and the program
// stands a small keeper process, a child subreaper (prctl PR_SET_CHILD_SUBREAPER): whatever the
// program starts is handed to the keeper when its parent ends, even a process that left the
// program's process group or session (setsid). When the program ends, when Stop asks, or when
// this process goes away (the keeper sees its pipe close), the keeper kills the program's group
// and every process handed to it, collects them all, and only then reports how the program
// ended. The keeper itself belongs to the system from its start: nothing of it is ever ours to
// collect.
//
// This process is not made the subreaper itself: it would then inherit the orphans of every
// program it starts for other ends (a file opened with its application), which nobody here
// would collect.
//
// The program gets no input, its output is thrown away, it runs in a process group of its own
// with the environment given and nothing else of ours (no open file, no signal handler, no
// blocked signal).

struct TKeptProgram {
  QByteArray Program;          // absolute path of the executable
  QByteArrayList Arguments;    // its argument vector, its own name first
  QByteArrayList Environment;  // "NAME=value", the whole of its environment
  QByteArray WorkFolder;
  // Resource limits that only ever tighten: a soft or hard limit above Most is lowered to it.
  struct TLimit {
    int Resource = 0;
    rlim_t Most = RLIM_INFINITY;
  };
  std::vector<TLimit> Limits;
};

class TKeptProcess {
 public:
  TKeptProcess() = default;
  // Asks the keeper to end everything when it has not reported yet; does not wait for it.
  ~TKeptProcess();
  TKeptProcess(const TKeptProcess&) = delete;
  TKeptProcess& operator=(const TKeptProcess&) = delete;

  // Starts the keeper, which starts the program. False, with the reason in `error`, when the
  // keeper could not be made; a program that cannot be executed is reported at its end.
  bool Start(const TKeptProgram& program, QString* error);
  // Waits up to `timeout` for the keeper's report; true once it has come (or the keeper is gone
  // without one: Lost).
  bool WaitForEnd(std::chrono::milliseconds timeout);
  // Asks the keeper to kill the program and everything it started now; the report follows
  // once they are all gone.
  void Stop();

  // How it ended, once WaitForEnd said so.
  bool Lost() const { return FLost; }             // the keeper ended without a report
  int ExecError() const { return FExecError; }    // errno of a failed start, else 0
  int WaitStatus() const { return FWaitStatus; }  // the program's, as waitpid gives it

 private:
  void CloseControl();

  int FControl = -1;  // write end: its closing asks the keeper to stop
  int FReport = -1;   // read end: the keeper's report
  bool FEnded = false;
  bool FLost = false;
  int FExecError = 0;
  int FWaitStatus = 0;
  QByteArray FPartial;  // a report read in part
};
