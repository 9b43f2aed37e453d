#include "core/UEEvents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

// A thread sanitizer instruments this program but not the Qt library, so it cannot see that a
// posted event is handled only after it was posted, nor that a thread's work is done when wait()
// returns. These calls tell it, at the one place each hand-over happens.
#if defined(__SANITIZE_THREAD__)
#define VESKORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VESKORA_TSAN 1
#endif
#endif

#ifdef VESKORA_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace {

void Release([[maybe_unused]] const void* token) {
#ifdef VESKORA_TSAN
  __tsan_release(const_cast<void*>(token));
#endif
}

void Acquire([[maybe_unused]] const void* token) {
#ifdef VESKORA_TSAN
  __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace

Q_LOGGING_CATEGORY(lcWork, "veskora.work", QtCriticalMsg)

void PostToInterface(QObject* receiver, QEvent* event) {
  if (receiver == nullptr) {
    delete event;
    return;
  }
  Release(event);
  QCoreApplication::postEvent(receiver, event);
}

void TakeOver(const QEvent* event) { Acquire(event); }

void HandOverEnd(const void* token) { Release(token); }

void TakeOverEnd(const void* token) { Acquire(token); }

void QuitLoopWhenEnded(QThread* thread, QEventLoop* loop) {
  QObject::connect(thread, &QThread::finished, loop, &QEventLoop::quit, Qt::QueuedConnection);
  // Connected second, so it runs after the queued connection above has read the thread. Its
  // context is the thread, not the loop: the loop may be gone by then, as its quit is posted
  // first, and with it would go this connection. It runs on the ending thread itself, which it
  // names by asking, not by a capture: the connection is made while that thread may already be
  // ending, and a captured value would be read there with only Qt's own lock ordering it.
  QObject::connect(
      thread, &QThread::finished, thread, [] { HandOverEnd(QThread::currentThread()); },
      static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}
