#include "platform/Drives.h"

#include "platform/MountTable.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// File systems that hold no user files, or only volatile ones (tmpfs: /run, /dev/shm, ...).
constexpr std::array<std::string_view, 29> kPseudoFileSystems = {
    "autofs", "binfmt_misc", "bpf",      "cgroup",  "cgroup2",    "configfs",        "debugfs",
    "devpts", "devtmpfs",    "efivarfs", "fusectl", "hugetlbfs",  "mqueue",          "nsfs",
    "pipefs", "proc",        "pstore",   "ramfs",   "rpc_pipefs", "securityfs",      "selinuxfs",
    "sockfs", "squashfs",    "sysfs",    "tmpfs",   "tracefs",    "fuse.gvfsd-fuse", "fuse.portal",
    "nfsd"};

bool IsPseudoFileSystem(QByteArrayView type) {
  const std::string_view name(type.data(), static_cast<std::size_t>(type.size()));
  return std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), name) !=
         kPseudoFileSystems.end();
}

bool IsBelow(const QByteArray& path, const char* folder) {
  const QByteArray prefix(folder);
  return path == prefix || path.startsWith(prefix + '/');
}

// Kernel-owned trees and the runtime folder hold no user files; udisks mounts removable media
// under /run/media, which stays.
bool IsSystemMountPoint(const QByteArray& path) {
  if (IsBelow(path, "/run/media")) return false;
  return IsBelow(path, "/proc") || IsBelow(path, "/sys") || IsBelow(path, "/dev") ||
         IsBelow(path, "/run");
}

}  // namespace

std::vector<QByteArray> MountPointsFromMountInfo(QByteArrayView mountInfo) {
  std::vector<QByteArray> others;
  bool hasRoot = false;
  for (TMountEntry& entry : ParseMountInfo(mountInfo)) {
    if (IsPseudoFileSystem(entry.Type)) continue;
    const QByteArray& mountPoint = entry.MountPoint;
    if (!mountPoint.startsWith('/')) continue;
    if (mountPoint == "/") {
      hasRoot = true;
      continue;
    }
    if (IsSystemMountPoint(mountPoint)) continue;
    if (std::find(others.begin(), others.end(), mountPoint) == others.end())
      others.push_back(std::move(entry.MountPoint));
  }
  std::vector<QByteArray> result;
  if (hasRoot) result.push_back("/");
  result.insert(result.end(), others.begin(), others.end());
  return result;
}

std::vector<QByteArray> AvailableDrives() {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  std::vector<QByteArray> drives;
  // /proc files report size 0, so read until the end rather than by size.
  if (table.open(QIODevice::ReadOnly)) {
    for (QByteArray& path : MountPointsFromMountInfo(table.readAll())) {
      // Bind mounts of single files (a container's /etc/hosts) are not drives.
      struct stat info {};
      if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        drives.push_back(std::move(path));
    }
  }
  if (drives.empty()) drives.push_back("/");
  const QByteArray home = QFile::encodeName(QDir::homePath());
  if (!home.isEmpty() && std::find(drives.begin(), drives.end(), home) == drives.end())
    drives.push_back(home);
  return drives;
}
