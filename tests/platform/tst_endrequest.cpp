// Requests to end the program by signal reach the interface thread once each.

#include "platform/EndRequest.h"

#include <QtTest>

#include <csignal>

namespace {

using THandler = void (*)(int);

THandler HandlerOf(int signal) {
  struct sigaction action {};
  ::sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

}  // namespace

class TEndRequestTest : public QObject {
  Q_OBJECT

 private slots:
  // Each signal is a request once; the next of its kind would end the program, and the others
  // stay caught. Afterwards every signal has the action it had before.
  void eachSignalIsARequestOnce() {
    const THandler before[] = {HandlerOf(SIGTERM), HandlerOf(SIGINT), HandlerOf(SIGHUP)};
    int requests = 0;
    {
      TEndRequest request([&requests] { ++requests; });
      QVERIFY(request.IsWatching());
      ::raise(SIGTERM);
      QTRY_COMPARE(requests, 1);
      QVERIFY(HandlerOf(SIGTERM) == SIG_DFL);
      QVERIFY(HandlerOf(SIGINT) != SIG_DFL && HandlerOf(SIGHUP) != SIG_DFL);
      ::raise(SIGHUP);
      QTRY_COMPARE(requests, 2);
      QVERIFY(HandlerOf(SIGHUP) == SIG_DFL);
    }
    QVERIFY(HandlerOf(SIGTERM) == before[0]);
    QVERIFY(HandlerOf(SIGINT) == before[1]);
    QVERIFY(HandlerOf(SIGHUP) == before[2]);
  }
};

QTEST_GUILESS_MAIN(TEndRequestTest)
#include "tst_endrequest.moc"
