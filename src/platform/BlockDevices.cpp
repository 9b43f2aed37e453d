#include "platform/BlockDevices.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
