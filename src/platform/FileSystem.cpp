#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// One getdents64 call fills this much; a folder of a few hundred entries is read in one go.
constexpr std::size_t kBufferSize = 64 * 1024;

constexpr unsigned kStatxWanted = STATX_BASIC_STATS | STATX_BTIME;

std::uint64_t DeviceOf(const struct statx& stx) {
  return makedev(stx.stx_dev_major, stx.stx_dev_minor);
}

TTimeStamp StampOf(const struct statx_timestamp& ts) { return {ts.tv_sec, ts.tv_nsec}; }

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Figures of a file from its statx data (its own, or its link target's).
void FillFile(const struct statx& stx, TDirEntry& entry) {
  const unsigned type = stx.stx_mode & S_IFMT;
  entry.Kind = ekFile;
  entry.IsSystem = type != S_IFREG && type != S_IFDIR && type != S_IFLNK;
  entry.IsReadOnly = (stx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  entry.Size = static_cast<std::int64_t>(stx.stx_size);
  entry.Device = DeviceOf(stx);
  entry.Inode = stx.stx_ino;
  entry.Modified = StampOf(stx.stx_mtime);
  entry.Accessed = StampOf(stx.stx_atime);
  entry.HasCreated = (stx.stx_mask & STATX_BTIME) != 0;
  entry.Created = entry.HasCreated ? StampOf(stx.stx_btime) : TTimeStamp{};
}

// Opens a folder by a path of any length. A path the kernel takes in one call (the common case)
// is opened so; a longer one part by part, each part below PATH_MAX and relative to the folder
// opened before it, so that the depth of a tree never stops the walk. The parts before the last
// are walked as the kernel walks a path; `flags` apply to the last.
int OpenFolder(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return ::open(path.c_str(), flags);
  int at = AT_FDCWD;
  std::size_t start = 0;
  while (path.size() - start >= PATH_MAX) {
    const std::size_t cut = path.rfind('/', start + PATH_MAX - 1);
    if (cut == std::string::npos || (cut <= start && start != 0)) {
      if (at != AT_FDCWD) ::close(at);
      errno = ENAMETOOLONG;
      return -1;
    }
    const std::string head = cut == 0 ? std::string("/") : path.substr(start, cut - start);
    const int next = ::openat(at, head.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at != AT_FDCWD) ::close(at);
    if (next < 0) return -1;
    at = next;
    start = cut + 1;
  }
  const int fd = ::openat(at, path.c_str() + start, flags);
  if (at != AT_FDCWD) ::close(at);
  return fd;
}

}  // namespace

bool CrossesFileSystem(std::uint64_t rootDevice, std::uint64_t device, std::uint64_t attributes,
                       std::uint64_t attributesMask) {
  if (device != rootDevice) return true;
  return (attributesMask & STATX_ATTR_MOUNT_ROOT) != 0 && (attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

TDirListing::TDirListing() : FBuffer(new char[kBufferSize]) {}

TDirListing::~TDirListing() { Close(); }

void TDirListing::AdoptRoot(std::uint64_t rootDevice) {
  FHasRoot = true;
  FRootDevice = rootDevice;
}

void TDirListing::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FBufferUsed = FBufferPos = 0;
}

bool TDirListing::Open(std::string_view folderPath) {
  Close();
  std::string path(folderPath);
  // A trailing slash would make the kernel follow a final symbolic link despite O_NOFOLLOW.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path.size() > kMaxListedPathBytes) return false;
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (FHasRoot ? O_NOFOLLOW : 0);
  const int fd = OpenFolder(path, flags);
  if (fd < 0) return false;
  struct statx stx;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &stx) != 0) {
    ::close(fd);
    return false;
  }
  if (!FHasRoot) {
    FHasRoot = true;
    FRootDevice = DeviceOf(stx);
  } else if (DeviceOf(stx) != FRootDevice) {
    ::close(fd);
    return false;
  }
  FFd = fd;
  FFolderLength = path.size() + (path == "/" ? 0 : 1);
  return true;
}

bool TDirListing::Refill() {
  const ssize_t got = ::getdents64(FFd, FBuffer.get(), kBufferSize);
  if (got <= 0) return false;  // end of folder, or it went away under us
  FBufferUsed = static_cast<std::size_t>(got);
  FBufferPos = 0;
  return true;
}

bool TDirListing::Next(TDirEntry& entry, bool wantFolders) {
  if (FFd < 0) return false;
  for (;;) {
    if (FBufferPos >= FBufferUsed && !Refill()) {
      Close();
      return false;
    }
    const auto* dirent = reinterpret_cast<const struct dirent64*>(FBuffer.get() + FBufferPos);
    FBufferPos += dirent->d_reclen;
    const char* name = dirent->d_name;
    if (IsDotOrDotDot(name)) continue;
    if (dirent->d_type == DT_DIR && !wantFolders) continue;
    const std::size_t nameLength = std::strlen(name);
    // A listed path is held with 16-bit offsets; a folder's gets a trailing "/".
    const std::size_t pathLength = FFolderLength + nameLength;
    if (pathLength > kMaxListedPathBytes) continue;

    struct statx stx;
    if (::statx(FFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxWanted, &stx) != 0)
      continue;  // vanished since the listing, or not ours to look at
    entry = TDirEntry{};
    entry.Name = std::string_view(name, nameLength);
    entry.IsHidden = name[0] == '.';
    const unsigned type = stx.stx_mode & S_IFMT;
    if (type == S_IFDIR) {
      if (!wantFolders || pathLength + 1 > kMaxListedPathBytes ||
          CrossesFileSystem(FRootDevice, DeviceOf(stx), stx.stx_attributes,
                            stx.stx_attributes_mask))
        continue;
      entry.Kind = ekFolder;
      entry.Device = DeviceOf(stx);
      entry.Inode = stx.stx_ino;
      return true;
    }
    if (type == S_IFLNK) {
      struct statx target;
      if (::statx(FFd, name, AT_NO_AUTOMOUNT, kStatxWanted, &target) == 0) {
        if ((target.stx_mode & S_IFMT) == S_IFDIR) continue;  // folder links are never entered
        FillFile(target, entry);
        return true;
      }
      // Dangling or looping: the link stands for itself.
    }
    FillFile(stx, entry);
    return true;
  }
}

std::optional<TDriveSpace> DriveSpaceOf(std::string_view path) {
  const std::string cPath(path);
  struct statvfs vfs;
  if (::statvfs(cPath.c_str(), &vfs) != 0) return std::nullopt;
  TDriveSpace space;
  space.Total = static_cast<std::int64_t>(vfs.f_blocks * vfs.f_frsize);
  space.FreeForUser = static_cast<std::int64_t>(vfs.f_bavail * vfs.f_frsize);
  return space;
}

TPathKind PathKindOf(const char* path, std::string* reason) {
  struct stat status {};
  if (::stat(path, &status) != 0) {
    if (reason) *reason = std::strerror(errno);
    return pkUnreachable;
  }
  return S_ISDIR(status.st_mode) ? pkFolder : pkOther;
}

std::string CurrentFolderPath() {
  // get_current_dir_name would trust $PWD; getcwd asks the kernel.
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (std::size_t(1) << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}
