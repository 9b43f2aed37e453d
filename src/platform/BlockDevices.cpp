#include "platform/BlockDevices.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// The first byte of a sysfs flag file: '1' or '0'; nothing when it cannot be read.
char FlagOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return '\0';
  char flag = '\0';
  if (::read(fd, &flag, 1) != 1) flag = '\0';
  ::close(fd);
  return flag;
}

}  // namespace

bool IsRotationalDevice(std::uint64_t device, std::string_view sysfsRoot) {
  std::string base(sysfsRoot);
  base.append("/dev/block/")
      .append(std::to_string(major(device)))
      .append(":")
      .append(std::to_string(minor(device)));
  char flag = FlagOf(base + "/queue/rotational");
  // A partition's link leads into its disk's folder; ".." is taken after the link is followed.
  if (flag == '\0') flag = FlagOf(base + "/../queue/rotational");
  return flag == '1';
}

namespace {

using namespace std::chrono_literals;

// A disk that spins answers a read that is not in the cache only after its arm has moved and
// the sector has come round under the head: half a turn alone is 2 ms at 15,000 rpm and 4 ms at
// 7,200 rpm, and the arm adds 1 to 10 ms. A folder read off the platter waits for at least one
// such seek (the folder's own blocks), and the file system reads the inode table ahead a few
// hundred inodes per seek, so a folder costs a disk several milliseconds plus some 10 µs or
// more per entry. From the page cache the same read costs a few microseconds per entry and no
// more than some tens of microseconds for the folder itself: a folder of 100 files takes about
// 0.4 ms on a small two-processor virtual machine.
//
// So each read is counted without kCachedPerEntry per entry, an allowance that covers a cache
// hit on a slow processor but well under what a disk needs per entry; what is left is near zero
// for a cached folder of any size and a seek or more for one off the platter. An average under
// kQuick means the reads as good as never waited for a seek; over kSlow, some of them do. The
// marks sit at a fraction of the quickest seek, so that a disk whose reads partly hit the cache
// still counts as one, and apart from each other, so that a busy processor, which stretches the
// cached reads, does not make the verdict flip.
constexpr std::chrono::nanoseconds kCachedPerEntry = 5us;
constexpr std::chrono::nanoseconds kQuick = 1ms;
constexpr std::chrono::nanoseconds kSlow = 2ms;
// A read counts as this at most. A reader that loses its processor for a time slice on a busy
// machine stalls for some 10 to 20 ms although nothing seeks: capped like this, one such stall
// moves an average well under kQuick into the band but not past kSlow, while two in a row, or a
// few reads at a disk's pace, do. It also keeps one long stall (a disk waking up) from holding
// the average up for long.
constexpr std::chrono::nanoseconds kLongestCounted = 10ms;
// Each read moves the average by this part of its distance to the read: about the last eight
// folders count.
constexpr int kAverageOver = 8;

}  // namespace

TSeekGauge::TSeekGauge() : FAverage(kSlow) {}

void TSeekGauge::Add(std::chrono::nanoseconds wallTime, std::size_t entries) {
  const std::chrono::nanoseconds allowance =
      kCachedPerEntry * static_cast<std::int64_t>(std::min<std::size_t>(entries, 1'000'000));
  const std::chrono::nanoseconds counted =
      std::clamp(wallTime - allowance, std::chrono::nanoseconds(0), kLongestCounted);
  FAverage += (counted - FAverage) / kAverageOver;
  if (FAverage < kQuick)
    FWithoutSeeking = true;
  else if (FAverage > kSlow)
    FWithoutSeeking = false;
}
