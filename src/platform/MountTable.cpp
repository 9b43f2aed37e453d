/*
 * Turns the kernel's mountinfo text into TMountEntry records and sorts mounts into the system's
 * and the user's. ParseMountInfo finds each line's fields around the "-" separator and unescapes
 * the path fields. MountAt reads this process's live table through ParseMountInfo and keeps the
 * last match. IsSystemInternalMount checks an entry's type, source, mount point and root against
 * fixed lists. Nothing is shared between calls; every function works only on its arguments or on a
 * fresh read of the table.
 */
#include "platform/MountTable.h"

#include <QFile>

#include <sys/sysmacros.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// mountinfo writes space, tab, newline and backslash in paths as three octal digits.
QByteArray UnescapeMountPath(QByteArrayView field) {
  QByteArray result;
  // Unescaping only ever shortens the text, so the field's size is enough room.
  result.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // Three more characters must follow the backslash; a backslash without three octal digits
    // after it is copied as it is.
    if (c == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
      // The first digit stops at 3, so the value fits in a byte (at most 0377). For example "\040"
      // gives (0<<6)|(4<<3)|0 = 32, a space.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
        result += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (d - '0'));
        i += 3;
        continue;
      }
    }
    result += c;
  }
  return result;
}

template <std::size_t N>
bool IsOneOf(const QByteArray& value, const std::string_view (&set)[N]) {
  // The whole value must equal an entry; a prefix does not match, and an empty value matches
  // nothing because no entry is empty.
  const std::string_view text(value.constData(), static_cast<std::size_t>(value.size()));
  return std::find(std::begin(set), std::end(set), text) != std::end(set);
}

// File systems that hold the kernel's or the system's own state, memory that a reboot clears,
// or layers under another mount; GLib's list, plus the kernel's newer pseudo file systems.
constexpr std::string_view kSystemTypes[] = {
    "adfs",     "afs",        "auto",       "autofs",    "autofs4",  "binfmt_misc", "bpf",
    "cgroup",   "cgroup2",    "configfs",   "cxfs",      "debugfs",  "devfs",       "devpts",
    "devtmpfs", "ecryptfs",   "efivarfs",   "fdescfs",   "fusectl",  "gfs",         "gfs2",
    "gpfs",     "hugetlbfs",  "kernfs",     "linprocfs", "linsysfs", "lustre",      "lustre_lite",
    "mfs",      "mqueue",     "ncpfs",      "nfsd",      "nsfs",     "nullfs",      "ocfs2",
    "overlay",  "pipefs",     "proc",       "procfs",    "pstore",   "ptyfs",       "ramfs",
    "rootfs",   "rpc_pipefs", "securityfs", "selinuxfs", "sockfs",   "sysfs",       "tmpfs",
    "tracefs",  "usbfs"};

// Sources that name no device of the user's.
constexpr std::string_view kSystemSources[] = {"none", "sunrpc",    "devpts",
                                               "nfsd", "/dev/loop", "/dev/vn"};

// The system's own folders; a mount below one of them (other than /proc, /sys and /dev) is the
// user's again, such as removable media under /run/media or /media.
constexpr std::string_view kSystemMountPoints[] = {"/",
                                                   "/bin",
                                                   "/boot",
                                                   "/compat/linux/proc",
                                                   "/compat/linux/sys",
                                                   "/dev",
                                                   "/etc",
                                                   "/home",
                                                   "/lib",
                                                   "/lib64",
                                                   "/libexec",
                                                   "/live/cow",
                                                   "/live/image",
                                                   "/media",
                                                   "/mnt",
                                                   "/net",
                                                   "/opt",
                                                   "/proc",
                                                   "/rescue",
                                                   "/root",
                                                   "/run",
                                                   "/sbin",
                                                   "/srv",
                                                   "/sys",
                                                   "/tmp",
                                                   "/usr",
                                                   "/usr/X11R6",
                                                   "/usr/local",
                                                   "/usr/obj",
                                                   "/usr/ports",
                                                   "/usr/src",
                                                   "/usr/xobj",
                                                   "/var",
                                                   "/var/crash",
                                                   "/var/local",
                                                   "/var/log",
                                                   "/var/log/audit",
                                                   "/var/mail",
                                                   "/var/run",
                                                   "/var/tmp"};

// The trailing slash limits the prefix test to paths below these folders. "/dev" itself is matched
// exactly through kSystemMountPoints, and "/devices" matches neither.
constexpr std::string_view kSystemTrees[] = {"/dev/", "/proc/", "/sys/"};

bool IsSystemMountPoint(const QByteArray& path) {
  // "/run/media/disk" is neither listed nor below /dev/, /proc/ or /sys/, so it counts as the
  // user's.
  if (IsOneOf(path, kSystemMountPoints) || path.endsWith("/.gvfs")) return true;
  return std::any_of(std::begin(kSystemTrees), std::end(kSystemTrees), [&](std::string_view tree) {
    return path.startsWith(QByteArrayView(tree.data(), static_cast<qsizetype>(tree.size())));
  });
}

}  // namespace

std::vector<TMountEntry> ParseMountInfo(QByteArrayView mountInfo) {
  std::vector<TMountEntry> entries;
  // The text ends in a newline, so the last piece is empty. It has no "-" field and is skipped
  // below.
  for (const QByteArray& line : mountInfo.toByteArray().split('\n')) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const QList<QByteArray> fields = line.simplified().split(' ');
    // The first "-" field ends the optional fields. For "36 35 98:0 /mnt1 /mnt2 rw,noatime
    // master:1 - ext3 /dev/root rw" it is at 7, the type "ext3" is at 8 and the source "/dev/root"
    // at 9.
    const qsizetype separator = fields.indexOf(QByteArray("-"));
    // Six fixed fields come before the separator, and a type must follow it. The source may be
    // missing and then stays empty.
    if (separator < 6 || separator + 1 >= fields.size()) continue;
    TMountEntry entry;
    entry.Root = UnescapeMountPath(fields[3]);
    entry.MountPoint = UnescapeMountPath(fields[4]);
    entry.Type = fields[separator + 1];
    // A field without exactly one colon leaves Device at 0. A part that is not a number reads as
    // 0.
    if (const QList<QByteArray> number = fields[2].split(':'); number.size() == 2)
      entry.Device = makedev(number[0].toUInt(), number[1].toUInt());
    if (separator + 2 < fields.size()) entry.Source = UnescapeMountPath(fields[separator + 2]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<TMountEntry> MountAt(const QByteArray& mountPoint) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  // /proc files report size 0, so read until the end rather than by size.
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<TMountEntry> found;
  // The table lists mounts in the order they were made. Each later match replaces the earlier one,
  // so the mount on top is returned.
  for (TMountEntry& entry : ParseMountInfo(table.readAll()))
    if (entry.MountPoint == mountPoint) found = std::move(entry);
  return found;
}

bool IsSystemInternalMount(const TMountEntry& mount) {
  return IsOneOf(mount.Type, kSystemTypes) || IsOneOf(mount.Source, kSystemSources) ||
         IsSystemMountPoint(mount.MountPoint) || (!mount.Root.isEmpty() && mount.Root != "/");
}
