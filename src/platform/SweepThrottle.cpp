/*
 * Keeps the steady-clock time of the last granted sweep per path and identity; a first sighting or
 * a lapsed period is due and restarts the period.
 */
#include "platform/SweepThrottle.h"

#include <sys/stat.h>

bool TSweepThrottle::Due(const QByteArray& folder) {
  struct stat st;
  if (::stat(folder.constData(), &st) != 0) return false;
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(FMutex);
  auto [at, added] = FLastSweep.try_emplace(TKey{folder, {st.st_dev, st.st_ino}}, now);
  if (!added && now - at->second < FPeriod) return false;
  at->second = now;
  return true;
}
