#include "core/UEEvents.h"

#include <QCoreApplication>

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

void AcquirePostedEvent(const QEvent* event) { Acquire(event); }

void ReleaseThreadEnd(const void* token) { Release(token); }

void AcquireThreadEnd(const void* token) { Acquire(token); }
