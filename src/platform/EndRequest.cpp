#include "platform/EndRequest.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the signal handler to the interface thread. A handler may only do what is
// safe at any instruction: it writes one byte and nothing else.
int gPipe[2] = {-1, -1};
// The actions the signals had before, given back when watching ends.
struct sigaction gPrevious[std::size(kEndSignals)];

extern "C" void OnEndSignal(int signal) {
  const int savedErrno = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
  errno = savedErrno;
}

void SetAction(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, previous);
}

}  // namespace

TEndRequest::TEndRequest(std::function<void()> onEndRequested, QObject* parent)
    : QObject(parent), FOnEndRequested(std::move(onEndRequested)) {
  if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { TakeSignals(); });
  // SA_RESETHAND: the next signal of the kind has its default action again.
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    SetAction(kEndSignals[i], OnEndSignal, SA_RESTART | SA_RESETHAND, &gPrevious[i]);
}

TEndRequest::~TEndRequest() {
  if (FNotifier == nullptr) return;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    ::sigaction(kEndSignals[i], &gPrevious[i], nullptr);
  delete FNotifier;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TEndRequest::TakeSignals() {
  char bytes[16];
  bool any = false;
  while (::read(gPipe[0], bytes, sizeof bytes) > 0) any = true;
  if (any && FOnEndRequested) FOnEndRequested();
}
