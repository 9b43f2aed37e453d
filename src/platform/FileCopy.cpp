#include "platform/FileCopy.h"

#include "platform/RegularFile.h"
#include "platform/SweepThrottle.h"
#include "platform/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Bytes per copy step: large enough that the calls cost nothing next to the data, small enough
// that a cancel inside a multi-gigabyte file takes effect within a few milliseconds.
constexpr std::size_t kCopyChunk = 4 * 1024 * 1024;
// Numbered names tried before giving up; only a folder stuffed with one name gets near it.
constexpr int kMaxNumberedNames = 10000;

struct TFd {
  int Fd = -1;
  TFd() = default;
  explicit TFd(int fd) : Fd(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }
  bool Close() {
    if (Fd < 0) return true;
    const bool ok = ::close(Fd) == 0;
    Fd = -1;
    return ok;
  }
};

constexpr char kTempPrefix[] = ".veskora-copy-";
constexpr int kTempRandomLength = 8;
constexpr char kTempAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// A leftover is swept only once nothing has changed it for this long (a copy under way
// changes its file with every chunk), and only when no process of ours holds it open.
constexpr std::chrono::minutes kLeftoverAge{10};
// The mark a named temporary file carries while the copy writes it: an extended attribute whose
// value is the file's own name. A name of our pattern alone proves nothing (anyone may make such
// a file); a file that carries the mark for the very name it stands under was made by a copy.
// The mark is taken off before the file gets its final name.
constexpr char kCopyMark[] = "user.veskora.copy";

// Whether the temporary file `name` in the folder open as `dirFd` carries the copy's mark for
// that name. A file system without extended attributes has no marks: its leftovers stay.
bool CarriesCopyMark(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOATIME | O_CLOEXEC);
  if (fd < 0) return false;
  char value[64];
  const ssize_t size = ::fgetxattr(fd, kCopyMark, value, sizeof value);
  ::close(fd);
  return size >= 0 && static_cast<std::size_t>(size) == std::strlen(name) &&
         std::memcmp(value, name, static_cast<std::size_t>(size)) == 0;
}

// A fresh, exclusively created file in `folder`; its path in `tempPath`. The name is short and
// fixed-length, so it fits wherever the target's name fits, and starts with "." so a file
// manager showing the folder meanwhile hides it.
int CreateNamedTempFile(const QByteArray& folder, QByteArray& tempPath) {
  std::random_device seed;
  std::minstd_rand random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray name = QByteArray(kTempPrefix) + QByteArray(kTempRandomLength, 'X');
    for (qsizetype i = name.size() - kTempRandomLength; i < name.size(); ++i)
      name[i] = kTempAlphabet[random() % (sizeof(kTempAlphabet) - 1)];
    tempPath = folder + name;
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Unmarked where the file system refuses: such a leftover is never swept.
      ::fsetxattr(fd, kCopyMark, name.constData(), static_cast<std::size_t>(name.size()), 0);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return -1;
}

// The file the copy is written to before it gets its name. Where the file system allows it,
// the file has no name at all until it is linked in complete (through /proc's link to the
// descriptor, which needs no privilege), so an interruption of any kind, a crash or a kill
// included, leaves nothing behind. Elsewhere it is a hidden named file that is renamed at the
// end and removed on failure; one left by a kill is swept by a later copy into the folder.
struct TTempFile {
  TFd File;
  QByteArray Path;      // the named file's path; empty for an unnamed one
  QByteArray LinkPath;  // "/proc/self/fd/N" of an unnamed one
  bool IsUnnamed() const { return !LinkPath.isEmpty(); }
};

// 0 or the errno of the failure.
int CreateTempFile(const QByteArray& folder, TTempFile& temp) {
  const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    QByteArray linkPath = "/proc/self/fd/" + QByteArray::number(fd);
    struct stat st;
    if (::stat(linkPath.constData(), &st) == 0) {
      temp.File.Fd = fd;
      temp.LinkPath = std::move(linkPath);
      return 0;
    }
    ::close(fd);  // no /proc to link it in through: a named file instead
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return errno;  // the folder itself is the trouble (missing, not permitted, read-only, ...)
  }
  temp.File.Fd = CreateNamedTempFile(folder, temp.Path);
  return temp.File.Fd >= 0 ? 0 : errno;
}

// Gives the temporary file the name `target`, refusing an existing one: 0 or errno (EEXIST
// when the name is taken).
int LinkIn(const TTempFile& temp, const QByteArray& target) {
  if (temp.IsUnnamed())
    return ::linkat(AT_FDCWD, temp.LinkPath.constData(), AT_FDCWD, target.constData(),
                    AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
  if (::renameat2(AT_FDCWD, temp.Path.constData(), AT_FDCWD, target.constData(),
                  RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without a rename that refuses a target: a hard link refuses one too.
  if (::link(temp.Path.constData(), target.constData()) != 0) return errno;
  ::unlink(temp.Path.constData());
  return 0;
}

bool IsTempName(const char* name) {
  constexpr std::size_t prefix = sizeof(kTempPrefix) - 1;
  if (std::strncmp(name, kTempPrefix, prefix) != 0 ||
      std::strlen(name) != prefix + kTempRandomLength)
    return false;
  for (const char* c = name + prefix; *c; ++c)
    if (!std::strchr(kTempAlphabet, *c)) return false;
  return true;
}

struct TLeftover {
  QByteArray Name;
  dev_t Device;
  ino_t Inode;
};

// Drops the leftovers that some process of ours holds open (another copy still writing one).
// Only this user's processes are looked into: no one else can write our 0600 files. Without
// /proc nothing can be told apart: every leftover is kept.
void KeepThoseHeldOpen(std::vector<TLeftover>& leftovers) {
  DIR* proc = ::opendir("/proc");
  if (!proc) {
    leftovers.clear();
    return;
  }
  const uid_t me = ::geteuid();
  while (const dirent* process = ::readdir(proc)) {
    if (process->d_name[0] < '1' || process->d_name[0] > '9') continue;
    struct stat owner;
    if (::fstatat(::dirfd(proc), process->d_name, &owner, 0) != 0 || owner.st_uid != me) continue;
    const int fdDir = ::openat(::dirfd(proc), (QByteArray(process->d_name) + "/fd").constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) continue;
    DIR* fds = ::fdopendir(fdDir);
    if (!fds) {
      ::close(fdDir);
      continue;
    }
    while (const dirent* fd = ::readdir(fds)) {
      struct stat st;
      if (fd->d_name[0] == '.' || ::fstatat(::dirfd(fds), fd->d_name, &st, 0) != 0) continue;
      std::erase_if(leftovers, [&st](const TLeftover& leftover) {
        return leftover.Device == st.st_dev && leftover.Inode == st.st_ino;
      });
    }
    ::closedir(fds);
    if (leftovers.empty()) break;
  }
  ::closedir(proc);
}

// Sweeps a folder at most once per leftover age.
void SweepLeftoversOf(const QByteArray& folder, TTrash& trash) {
  static TSweepThrottle throttle(kLeftoverAge);
  if (throttle.Due(folder)) TrashCopyLeftovers(folder, kLeftoverAge, trash);
}

bool PWriteAll(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, data, size, at);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

enum TContentResult { ctOk, ctReadFailed, ctWriteFailed, ctCancelled };

bool IsCancelled(const TCopyRequest& request) {
  return request.Cancelled && request.Cancelled->load(std::memory_order_relaxed);
}

// Copies the source's data extents only and gives the copy the source's length, so holes of a
// sparse file stay holes. In-kernel copy while the file systems allow it, read and write
// otherwise. Progress is the offset reached, holes counted as done, so it ends at the file's
// size as for a dense file. `error` receives the errno of a failed step.
TContentResult CopyContent(int from, int to, const struct stat& sourceStat,
                           const TCopyRequest& request, int& error) {
  bool inKernel = true;
  bool anyCopied = false;
  // A file that reports no length (the kernel's generated files) is read to its end instead.
  bool holesKnown = sourceStat.st_size > 0;
  std::unique_ptr<char[]> buffer;
  off_t at = 0;  // everything before it is copied or a hole
  off_t reported = 0;
  for (;;) {
    if (IsCancelled(request)) return ctCancelled;
    off_t end = -1;  // of the current data extent; -1: up to the end of the file
    if (holesKnown) {
      const off_t data = ::lseek(from, at, SEEK_DATA);
      if (data < 0 && errno == ENXIO) break;  // only a hole from here to the end
      const off_t hole = data < 0 ? -1 : ::lseek(from, data, SEEK_HOLE);
      if (hole < 0) {
        holesKnown = false;  // the file system cannot tell: everything is data
      } else {
        at = data;
        end = hole;
      }
    }
    const std::size_t want =
        end < 0 ? kCopyChunk
                : std::min<std::size_t>(kCopyChunk, static_cast<std::size_t>(end - at));
    ssize_t got = -1;
    if (inKernel) {
      loff_t inAt = at;
      loff_t outAt = at;
      got = ::copy_file_range(from, &inAt, to, &outAt, want, 0);
      if (got < 0 && !anyCopied &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
           errno == EPERM)) {
        inKernel = false;
        continue;
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        // copy_file_range does not say which side failed: an I/O error is taken as the
        // source's, anything else (no space, quota, permission) as the destination's.
        return error == EIO ? ctReadFailed : ctWriteFailed;
      }
    } else {
      if (!buffer) buffer.reset(new char[kCopyChunk]);
      got = ::pread(from, buffer.get(), want, at);
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        return ctReadFailed;
      }
      if (got > 0 && !PWriteAll(to, buffer.get(), static_cast<std::size_t>(got), at)) {
        error = errno;
        return ctWriteFailed;
      }
    }
    if (got == 0) break;  // the end of the file, also when it shrank meanwhile
    anyCopied = true;
    at += got;
    reported = at;
    if (request.OnBytes) request.OnBytes(at);
  }
  // A hole at the end has no data extent to give the copy its length.
  const off_t size = holesKnown ? ::lseek(from, 0, SEEK_END) : at;
  if (size > at) {
    if (::ftruncate(to, size) != 0) {
      error = errno;
      return ctWriteFailed;
    }
    if (request.OnBytes && size > reported) request.OnBytes(size);
  }
  return ctOk;
}

// Gives the finished temporary file its name without replacing anything: Name (after moving
// a file standing there to the trash, when asked) or the first free numbered name.
TCopyOutcome Place(const TTempFile& temp, const QByteArray& folderPath, const TCopyRequest& request,
                   const struct stat& sourceStat) {
  TCopyOutcome outcome;
  for (int n = request.KeepBoth ? 2 : 1; n <= kMaxNumberedNames; ++n) {
    const QByteArray target = folderPath + (n == 1 ? request.Name : NumberedName(request.Name, n));
    struct stat targetStat;
    const bool exists = ::lstat(target.constData(), &targetStat) == 0;
    if (exists && n == 1 && request.ReplaceInto) {
      // A folder is never made way for: the copy would not stand in for what it holds.
      if (S_ISDIR(targetStat.st_mode)) return {cprTargetFailed, EISDIR, 0, {}};
      struct stat followed;
      if (::stat(target.constData(), &followed) == 0 && followed.st_dev == sourceStat.st_dev &&
          followed.st_ino == sourceStat.st_ino)
        return {cprSameFile, 0, 0, {}};
      if (request.ReplaceInto->MoveToTrash(target) == trNoTrash) return {cprNoTrash, 0, 0, {}};
    } else if (exists) {
      continue;
    }
    const int error = LinkIn(temp, target);
    if (error == 0) {
      outcome.TargetPath = target;
      return outcome;
    }
    if (error != EEXIST) return {cprTargetFailed, error, 0, {}};
    // Taken meanwhile: the next numbered name.
  }
  return {cprTargetFailed, EEXIST, 0, {}};
}

}  // namespace

namespace {

// Where to cut `text` to at most `limit` bytes (limit < size) without splitting a UTF-8
// character: a cut before a continuation byte moves back to the start of its character. Bytes
// that are not UTF-8 (no lead byte within three bytes) are cut where the limit falls.
qsizetype CharacterBoundaryAtOrBefore(const QByteArray& text, qsizetype limit) {
  const auto continues = [&text](qsizetype at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  qsizetype cut = limit;
  for (int back = 0; back < 3 && cut > 0 && continues(cut); ++back) --cut;
  return continues(cut) ? limit : cut;
}

}  // namespace

QByteArray NumberedName(const QByteArray& name, int n) {
  const QByteArray number = " (" + QByteArray::number(n) + ")";
  qsizetype dot = name.lastIndexOf('.');
  // An "extension" that leaves no room for the number before it is kept as part of the stem.
  if (dot <= 0 || name.size() - dot + number.size() >= NAME_MAX) dot = name.size();
  QByteArray stem = name.left(dot);
  const QByteArray ext = name.mid(dot);
  const qsizetype room = NAME_MAX - number.size() - ext.size();
  if (stem.size() > room) stem.truncate(CharacterBoundaryAtOrBefore(stem, room));
  return stem + number + ext;
}

TCopyOutcome CopyFileToFolder(const TCopyRequest& request) {
  if (request.Name.isEmpty() || request.Name.contains('/')) return {cprTargetFailed, EINVAL, 0, {}};
  const QByteArray folderPath =
      request.Folder.endsWith('/') ? request.Folder : request.Folder + '/';

  // Only a regular file is opened at all.
  const TRegularFile source(request.SourcePath);
  if (!source.IsOpen())
    return source.NotRegular() ? TCopyOutcome{cprNotRegularFile, 0, 0, {}}
                               : TCopyOutcome{cprSourceUnreadable, source.Error(), 0, {}};
  const struct stat& sourceStat = source.Stat();
  if (request.Listed != TFileIdentity{} &&
      request.Listed != TFileIdentity{static_cast<std::uint64_t>(sourceStat.st_dev),
                                      static_cast<std::uint64_t>(sourceStat.st_ino)})
    return {cprNotListedFile, 0, 0, {}};
  ::posix_fadvise(source.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  if (request.LeftoversInto) SweepLeftoversOf(folderPath, *request.LeftoversInto);
  TTempFile temp;
  if (const int error = CreateTempFile(folderPath, temp)) return {cprTargetFailed, error, 0, {}};

  TCopyOutcome outcome;
  int error = 0;
  switch (CopyContent(source.Fd(), temp.File.Fd, sourceStat, request, error)) {
    case ctOk:
      break;
    case ctCancelled:
      outcome = {cprCancelled, 0, 0, {}};
      break;
    case ctReadFailed:
      outcome = {cprSourceUnreadable, error, 0, {}};
      break;
    case ctWriteFailed:
      outcome = {cprTargetFailed, error, 0, {}};
      break;
  }
  if (outcome.Result == cprCopied) {
    // Some file systems (network shares among them) refuse permissions or times: the copy is
    // still a good copy, and the caller reports what it lacks.
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    int attributesError = 0;
    if (::fchmod(temp.File.Fd, sourceStat.st_mode & 0777) != 0) attributesError = errno;
    if (::futimens(temp.File.Fd, times) != 0 && attributesError == 0) attributesError = errno;
    // The finished copy does not keep the mark: under its own name it is nobody's leftover.
    if (!temp.IsUnnamed()) ::fremovexattr(temp.File.Fd, kCopyMark);
    // A named file is closed first, since closing is where some file systems report a failed
    // write; an unnamed one needs its descriptor to be linked in, and is closed after.
    if (!temp.IsUnnamed() && !temp.File.Close()) {
      outcome = {cprTargetFailed, errno, 0, {}};
    } else {
      outcome = Place(temp, folderPath, request, sourceStat);
      if (outcome.Result == cprCopied) outcome.AttributesError = attributesError;
      if (outcome.Result == cprCopied && !temp.File.Close()) {
        const int closeError = errno;
        ::unlink(outcome.TargetPath.constData());
        outcome = {cprTargetFailed, closeError, 0, {}};
      }
    }
  }
  if (outcome.Result != cprCopied) {
    temp.File.Close();  // an unnamed file is gone with its descriptor
    if (!temp.IsUnnamed()) ::unlink(temp.Path.constData());
  }
  return outcome;
}

int TrashCopyLeftovers(const QByteArray& folder, std::chrono::seconds unchangedFor, TTrash& trash) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return 0;
  const uid_t me = ::geteuid();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<TLeftover> leftovers;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempName(entry->d_name)) continue;
    struct stat st;
    // Only a plain file of ours with no other name, that nothing has changed for a while.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != me || st.st_nlink != 1 ||
        now.tv_sec - st.st_ctim.tv_sec < unchangedFor.count() ||
        !CarriesCopyMark(::dirfd(dir), entry->d_name))
      continue;
    leftovers.push_back({QByteArray(entry->d_name), st.st_dev, st.st_ino});
  }
  if (!leftovers.empty()) KeepThoseHeldOpen(leftovers);
  int trashed = 0;
  const QByteArray folderPath = folder.endsWith('/') ? folder : folder + '/';
  for (const TLeftover& leftover : leftovers) {
    struct stat st;  // still the file looked at
    if (::fstatat(::dirfd(dir), leftover.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == leftover.Device && st.st_ino == leftover.Inode &&
        trash.MoveToTrash(folderPath + leftover.Name) == trMoved)
      ++trashed;
  }
  ::closedir(dir);
  return trashed;
}

int SyncFileSystemOf(const QByteArray& folder) {
  const TFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Fd < 0) return errno;
  return ::syncfs(fd.Fd) == 0 ? 0 : errno;
}
