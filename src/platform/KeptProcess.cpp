#include "platform/KeptProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// What goes through the report pipe, each in one write (atomic, far below PIPE_BUF).
struct TReport {
  std::int32_t Kind;
  std::int32_t Value;  // errno for kExecFailed, the wait status for kEnded
};
constexpr std::int32_t kExecFailed = 1;
constexpr std::int32_t kEnded = 2;

// What the keeper and the program need, all made before the fork.
struct TKeeperSetup {
  const char* Program;
  char* const* Arguments;
  char* const* Environment;
  const char* WorkFolder;
  const TKeptProgram::TLimit* Limits;
  std::size_t LimitCount;
  int Null;     // /dev/null, read and write
  int Control;  // read end: its closing asks the keeper to stop
  int Report;   // write end
};

// From here to the end of the namespace, code that runs in the forked processes: a copy of a
// process whose other threads may have held any lock at the fork, so only calls that are safe
// in a signal handler (and prctl, ppoll and close_range, plain system calls).

void Report(int fd, std::int32_t kind, std::int32_t value) {
  const TReport report{kind, value};
  while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

// Every signal with its default action and none blocked, as a newly started program has them:
// a handler of ours would run in the copy (the end request's would ask the window to close).
void ResetSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor from 3 up but the three given.
void CloseAllBut(int a, int b, int c) {
  std::array<int, 3> kept{a, b, c};
  std::sort(kept.begin(), kept.end());
  unsigned first = 3;
  for (const int fd : kept) {
    if (static_cast<unsigned>(fd) > first) ::close_range(first, static_cast<unsigned>(fd) - 1, 0);
    first = std::max(first, static_cast<unsigned>(fd) + 1);
  }
  ::close_range(first, ~0u, 0);
}

void KillWithGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);  // when it leads a group of its own (setsid, setpgid)
  ::kill(pid, SIGKILL);
}

// Kills every child of the keeper: what the program started and left when its parent ended.
// Each is a child not yet collected, so its id, and the id of the group it may lead, are still
// its own.
void KillChildren() {
  const int list = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (list < 0) return;
  char buffer[4096];
  pid_t pid = 0;
  bool inNumber = false;
  for (;;) {
    const ssize_t got = ::read(list, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        pid = pid * 10 + (buffer[i] - '0');
        inNumber = true;
      } else if (inNumber) {
        KillWithGroup(pid);
        pid = 0;
        inNumber = false;
      }
    }
  }
  if (inNumber) KillWithGroup(pid);
  ::close(list);
}

void OnChildSignal(int) {}

[[noreturn]] void RunProgram(const TKeeperSetup& setup) {
  ::setpgid(0, 0);
  ResetSignals();
  for (int fd = 0; fd < 3; ++fd) ::dup2(setup.Null, fd);
  if (::chdir(setup.WorkFolder) == 0) {
    for (std::size_t i = 0; i < setup.LimitCount; ++i) {
      const TKeptProgram::TLimit& most = setup.Limits[i];
      rlimit current{};
      if (::getrlimit(most.Resource, &current) != 0) continue;
      current.rlim_cur = std::min(current.rlim_cur, most.Most);  // RLIM_INFINITY is the largest
      current.rlim_max = std::min(current.rlim_max, most.Most);
      ::setrlimit(most.Resource, &current);
    }
    ::execve(setup.Program, setup.Arguments, setup.Environment);
  }
  Report(setup.Report, kExecFailed, errno);
  ::_exit(127);
}

[[noreturn]] void RunKeeper(const TKeeperSetup& setup) {
  ResetSignals();
  // Out of the terminal's process group: Ctrl+C there must not end the keeper before what it
  // keeps. A report to a parent that has gone must not end it either.
  ::setpgid(0, 0);
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);
  // A child's end interrupts the wait below; blocked everywhere else, so that an end between
  // looking and waiting is not missed.
  action.sa_handler = OnChildSignal;
  ::sigaction(SIGCHLD, &action, nullptr);
  sigset_t childSignal;
  sigset_t waitMask;
  ::sigemptyset(&childSignal);
  ::sigaddset(&childSignal, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &childSignal, &waitMask);
  CloseAllBut(setup.Null, setup.Control, setup.Report);
  for (int fd = 0; fd < 3; ++fd) ::dup2(setup.Null, fd);  // no terminal held
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  const pid_t program = ::fork();
  if (program == 0) RunProgram(setup);
  if (program < 0) {
    Report(setup.Report, kExecFailed, errno);
    Report(setup.Report, kEnded, 0);
    ::_exit(0);
  }

  // Until the program ends or we are asked to stop. Orphans handed over that end by
  // themselves are collected on the way; the program is looked at without being collected, so
  // that its id, and its group's, stay its own until its group is killed below.
  for (;;) {
    bool programEnded = false;
    siginfo_t ended{};
    while (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0) {
      if (ended.si_pid == program) {
        programEnded = true;
        break;
      }
      ::waitpid(ended.si_pid, nullptr, 0);
      ended = siginfo_t{};
    }
    if (programEnded) break;
    pollfd control{setup.Control, POLLIN, 0};
    const int ready = ::ppoll(&control, 1, nullptr, &waitMask);
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // the closing, or no way to wait
  }

  // Everything goes: the program's group, then whatever was handed over, until none is left.
  KillWithGroup(program);
  int status = 0;
  for (;;) {
    KillChildren();
    int childStatus = 0;
    const pid_t pid = ::waitpid(-1, &childStatus, 0);
    if (pid == program) status = childStatus;
    if (pid < 0 && errno != EINTR) break;  // ECHILD: nothing left
  }
  Report(setup.Report, kEnded, status);
  ::_exit(0);
}

// Moves a descriptor above the standard ones, which the program gets /dev/null on.
int AboveStandard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

bool MakePipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  ends[0] = AboveStandard(ends[0]);
  ends[1] = AboveStandard(ends[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (const int fd : ends)
    if (fd >= 0) ::close(fd);
  return false;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

TKeptProcess::~TKeptProcess() {
  CloseControl();
  CloseIfOpen(FReport);
}

void TKeptProcess::CloseControl() { CloseIfOpen(FControl); }

bool TKeptProcess::Start(const TKeptProgram& program, QString* error) {
  const auto fail = [error](const char* what) {
    if (error)
      *error =
          QString::fromLatin1(what) + QString::fromStdString(std::system_category().message(errno));
    return false;
  };
  std::vector<char*> arguments;
  for (const QByteArray& argument : program.Arguments)
    arguments.push_back(const_cast<char*>(argument.constData()));
  arguments.push_back(nullptr);
  std::vector<char*> environment;
  for (const QByteArray& variable : program.Environment)
    environment.push_back(const_cast<char*>(variable.constData()));
  environment.push_back(nullptr);

  int control[2] = {-1, -1};
  int report[2] = {-1, -1};
  if (!MakePipe(control)) return fail("no pipe: ");
  if (!MakePipe(report)) {
    ::close(control[0]);
    ::close(control[1]);
    return fail("no pipe: ");
  }
  const int null = AboveStandard(::open("/dev/null", O_RDWR | O_CLOEXEC));
  const TKeeperSetup setup{program.Program.constData(),
                           arguments.data(),
                           environment.data(),
                           program.WorkFolder.constData(),
                           program.Limits.data(),
                           program.Limits.size(),
                           null,
                           control[0],
                           report[1]};
  pid_t parent = -1;
  if (null >= 0) parent = ::fork();
  if (parent == 0) {
    // The keeper's parent ends at once: the keeper is handed to the system.
    const pid_t keeper = ::fork();
    if (keeper == 0) RunKeeper(setup);
    ::_exit(keeper > 0 ? 0 : 1);
  }
  const int forkError = errno;
  ::close(control[0]);
  ::close(report[1]);
  if (null >= 0) ::close(null);
  FControl = control[1];
  FReport = report[0];
  int status = 0;
  bool made = parent > 0;
  if (made) {
    while (::waitpid(parent, &status, 0) < 0 && errno == EINTR) {
    }
    made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (made) return true;
  CloseControl();
  CloseIfOpen(FReport);
  errno = parent > 0 ? EAGAIN : forkError;
  return fail("no keeper process: ");
}

bool TKeptProcess::WaitForEnd(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!FEnded) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{FReport, POLLIN, 0};
    const int ready =
        ::poll(&readable, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    char buffer[64];
    const ssize_t got = ready < 0 ? -1 : ::read(FReport, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      FLost = FEnded = true;
      break;
    }
    FPartial.append(buffer, got);
    while (FPartial.size() >= qsizetype(sizeof(TReport))) {
      TReport report{};
      std::memcpy(&report, FPartial.constData(), sizeof report);
      FPartial.remove(0, sizeof report);
      if (report.Kind == kExecFailed) {
        FExecError = report.Value;
      } else if (report.Kind == kEnded) {
        FWaitStatus = report.Value;
        FEnded = true;
      }
    }
  }
  CloseControl();
  CloseIfOpen(FReport);
  return true;
}

void TKeptProcess::Stop() { CloseControl(); }
