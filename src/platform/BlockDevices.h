#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Whether the block device with the makedev() number `device` is a spinning disk, as the
// kernel reports it under `sysfsRoot` (normally "/sys"): dev/block/MAJOR:MINOR/queue/rotational,
// or, for a partition, which has no queue of its own, the same file of the disk holding it.
// A device the kernel says nothing about (a tmpfs, an overlay, a network file system, a missing
// or unreadable sysfs) counts as not rotational: reading it in parallel costs no seeks.
bool IsRotationalDevice(std::uint64_t device, std::string_view sysfsRoot = "/sys");

// Tells from the wall time of a device's folder reads (open, getdents and a statx per entry)
// whether they are served without seeking: from the page cache, or by a virtual disk whose host
// answers them, although the device says it spins. Readers that work side by side on a device
// whose reads really come off the platter make its arm go back and forth; on one whose reads
// need no seek they only add speed.
//
// The verdict follows a running average over roughly the last eight folders, with a band
// between "quick" and "slow" where it keeps what it had, so that a few large folders or a busy
// processor do not make it flip back and forth. It starts at "slow": a device has to show
// quick reads for about six folders before it is trusted, and loses that after a few reads at
// a disk's pace, or two stalled ones in a row. Not thread-safe; whoever shares one guards it.
class TSeekGauge {
 public:
  TSeekGauge();
  // One folder read: its wall time and the number of entries it listed.
  void Add(std::chrono::nanoseconds wallTime, std::size_t entries);
  bool ReadsWithoutSeeking() const { return FWithoutSeeking; }

 private:
  std::chrono::nanoseconds FAverage;  // of the part of each read that a cache hit cannot explain
  bool FWithoutSeeking = false;
};
