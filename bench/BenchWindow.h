#pragma once

// What the benchmarks that drive the real window share: wall time, and the longest stall of the
// interface thread while a command runs.

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>

// Controls are found by objectName, as the tests find them.
#include "common/WindowControls.h"

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The longest interval between two ticks of a 10 ms timer while `work` runs: how long the window
// stalled at worst.
template <class TWork>
double LongestStallMs(TWork&& work) {
  QTimer timer;
  timer.setInterval(10);
  auto last = std::chrono::steady_clock::now();
  double longest = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  timer.start();
  last = std::chrono::steady_clock::now();
  work();
  timer.stop();
  // The stretch from the last tick to the end counts too.
  return std::max(
      longest,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - last).count());
}
