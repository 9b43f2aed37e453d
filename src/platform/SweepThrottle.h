#pragma once

#include <QByteArray>

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include <sys/types.h>

// Lets a folder's leftover sweep run at most once per period: a command that writes many files
// into one folder reads the folder once, and a leftover too young at one sweep is taken by a
// later one. A folder is known by its path and its identity, so a folder made anew under the
// same path is swept at once. Safe to share between threads.
class TSweepThrottle {
 public:
  explicit TSweepThrottle(std::chrono::steady_clock::duration period) : FPeriod(period) {}

  // Whether `folder` is due for a sweep now; a due folder counts as swept from now on. False
  // when the folder cannot be looked at.
  bool Due(const QByteArray& folder);

 private:
  using TKey = std::pair<QByteArray, std::pair<dev_t, ino_t>>;
  const std::chrono::steady_clock::duration FPeriod;
  std::mutex FMutex;
  std::map<TKey, std::chrono::steady_clock::time_point> FLastSweep;
};
