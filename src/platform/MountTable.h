#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

// The kernel's table of mounted file systems (/proc/self/mountinfo), and the desktop's rule for
// which mounts belong to the system rather than to the user.
//
// Paths are raw file-system bytes (a mount point need not be valid UTF-8).

// One mounted file system. Root is the folder of the file system that is mounted there: "/"
// for a whole file system, another folder for a bind mount or a btrfs subvolume.
struct TMountEntry {
  QByteArray Root;
  QByteArray MountPoint;
  QByteArray Type;
  QByteArray Source;
  // The device number the kernel gives the mount's files (st_dev), makedev(major, minor).
  std::uint64_t Device = 0;
};

// The entries of a mountinfo text in table order; malformed lines are skipped.
std::vector<TMountEntry> ParseMountInfo(QByteArrayView mountInfo);

// The mount at `mountPoint` in this process's table as read now: the last one mounted there,
// which hides the others. None when the table cannot be read or has no mount there.
std::optional<TMountEntry> MountAt(const QByteArray& mountPoint);

// Whether the desktop counts the mount as the system's own: a pseudo or memory file system
// (proc, sysfs, tmpfs, cgroup, ...), a mount at one of the system's folders ("/", "/usr",
// "/tmp", "/run", anything below /proc, /sys or /dev, ...), or a part of a file system mounted
// a second time (a bind mount, a subvolume). GIO shows no such mount and keeps no trash on it:
// a file trashed there would be invisible to the file manager, never restored, and on a memory
// file system lost at the next reboot. This follows GLib's rule for system-internal mounts.
bool IsSystemInternalMount(const TMountEntry& mount);
