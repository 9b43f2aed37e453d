/*
 * Replaces a duplicate file (the copy) with the kept file's data, either as a hard link under the
 * copy's path or by having the kernel share extents through FIDEDUPERANGE. Both ways start with
 * OpenPair, which opens the two files and checks them against states the caller recorded.
 * ReplaceByHardLink then compares the bytes, links the kept file beside the copy under a random
 * hidden name, and moves that name over the copy's path, checking again at each step. Hidden names
 * left by interrupted runs are swept by RemoveLinkLeftovers, at most once per ten minutes and
 * folder.
 */
#include "platform/FileLink.h"

#include "platform/RegularFile.h"
#include "platform/SweepThrottle.h"
#include "platform/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <utility>

namespace {

// Bytes compared per step, and shared per call: a cancel takes effect within milliseconds, and
// the kernel caps one sharing call near this size anyway.
constexpr std::size_t kCompareChunk = 1024 * 1024;
// Each dedupe call asks for at most 16 MiB, so the cancel flag is looked at between calls.
constexpr std::uint64_t kShareChunk = 16 * 1024 * 1024;

// A temporary name is this prefix and then exactly eight characters of kTempAlphabet, such as
// ".veskora-link-a1b2c3d4". IsTempName accepts exactly this shape.
constexpr char kTempPrefix[] = ".veskora-link-";
constexpr int kTempRandomLength = 8;
constexpr char kTempAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// As for the copy's leftovers: a leftover is swept only once nothing changed it for this long.
constexpr std::chrono::minutes kLeftoverAge{10};

// Owns one descriptor and closes it on destruction and on Reset. Copying is deleted so that a
// descriptor is never closed twice.
class TFd {
 public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  void Reset(int fd) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

 private:
  int FFd;
};

// With no flag given, a request is never cancelled.
bool IsCancelled(const TLinkRequest& request) {
  return request.Cancelled && request.Cancelled->load(std::memory_order_relaxed);
}

TLinkOutcome Refused(TLinkResult result, int error = 0) {
  TLinkOutcome outcome;
  outcome.Result = result;
  outcome.Error = error;
  return outcome;
}

// st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks give 4096
// bytes. The result is the space allocated, not the file size.
std::int64_t BlockBytes(const struct stat& st) { return std::int64_t(st.st_blocks) * 512; }

// The copy and the kept file, opened and checked against their recorded states. The copy's
// path itself must be the file (not a link to it): it is the path whose file is replaced.
struct TPair {
  TFd Copy;
  struct stat CopyStat {};
  // Optional, so the kept file is opened only after the copy has passed its checks.
  std::optional<TRegularFile> KeptFile;
  const TRegularFile& Kept() const { return *KeptFile; }
};

// Returns nothing when both files are open and match their recorded states, otherwise the refusal
// to report.
std::optional<TLinkOutcome> OpenPair(const TLinkRequest& request, TPair& pair) {
  struct stat own;
  // lstat comes before open, so a link is told apart and refused, and a FIFO or device node is
  // never opened.
  if (::lstat(request.CopyPath.constData(), &own) != 0) return Refused(lkCopyUnreadable, errno);
  if (S_ISLNK(own.st_mode)) return Refused(lkCopyIsLink);
  if (!S_ISREG(own.st_mode)) return Refused(lkCopyChanged);
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(request.CopyPath.constData(), kFlags | O_NOATIME);
  // O_NOATIME is refused with EPERM for a file the caller neither owns nor has the privilege for,
  // so the open is retried without it.
  if (fd < 0 && errno == EPERM) fd = ::open(request.CopyPath.constData(), kFlags);
  if (fd < 0) return Refused(lkCopyUnreadable, errno);
  pair.Copy.Reset(fd);
  if (::fstat(fd, &pair.CopyStat) != 0) return Refused(lkCopyUnreadable, errno);
  // Comparing the identity with the lstat result catches a file swapped in between lstat and open.
  if (pair.CopyStat.st_dev != own.st_dev || pair.CopyStat.st_ino != own.st_ino ||
      StateOfStat(pair.CopyStat) != request.CopyState)
    return Refused(lkCopyChanged);

  const TRegularFile& kept = pair.KeptFile.emplace(request.KeptPath);
  if (!kept.IsOpen())
    return kept.NotRegular() ? Refused(lkKeptChanged) : Refused(lkKeptUnreadable, kept.Error());
  if (StateOfStat(kept.Stat()) != request.KeptState) return Refused(lkKeptChanged);
  // A hard link cannot cross file systems, and neither can shared extents.
  if (kept.Stat().st_dev != pair.CopyStat.st_dev) return Refused(lkOtherFileSystem);
  return std::nullopt;
}

// Reads until `size` bytes or end of file, so a `got` short of `size` means the end was reached.
// It returns false only on an error other than EINTR, with errno still set.
bool ReadFully(int fd, char* into, std::size_t size, off_t at, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t read = ::pread(fd, into + got, size - got, at + static_cast<off_t>(got));
    if (read < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return true;
}

// Whether both open files hold the same bytes to their ends; none (with `result` set) when a
// read failed or the cancel came first.
std::optional<bool> SameBytes(int first, int second, const TLinkRequest& request,
                              TLinkOutcome& failure) {
  ::posix_fadvise(first, 0, 0, POSIX_FADV_SEQUENTIAL);
  ::posix_fadvise(second, 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::unique_ptr<char[]> a(new char[kCompareChunk]);
  const std::unique_ptr<char[]> b(new char[kCompareChunk]);
  // Both files are read at the same offset each round. Unequal counts mean one ended first and the
  // bytes differ. A short but equal final chunk means both ended together. For example, two equal
  // 1.5 MiB files give 1 MiB and then 0.5 MiB each, so the result is true.
  for (off_t at = 0;; at += static_cast<off_t>(kCompareChunk)) {
    if (IsCancelled(request)) {
      failure = Refused(lkCancelled);
      return std::nullopt;
    }
    std::size_t gotA = 0, gotB = 0;
    if (!ReadFully(first, a.get(), kCompareChunk, at, gotA)) {
      // `first` is the kept file and `second` the copy, and a read error is reported against the
      // file that failed.
      failure = Refused(lkKeptUnreadable, errno);
      return std::nullopt;
    }
    if (!ReadFully(second, b.get(), kCompareChunk, at, gotB)) {
      failure = Refused(lkCopyUnreadable, errno);
      return std::nullopt;
    }
    if (gotA != gotB || std::memcmp(a.get(), b.get(), gotA) != 0) return false;
    if (gotA < kCompareChunk) return true;
  }
}

// The whole state must match, change time included, so any write since the recording fails.
bool StillAsRecorded(int fd, const TFileState& recorded) {
  struct stat now;
  return ::fstat(fd, &now) == 0 && StateOfStat(now) == recorded;
}

// Keeps the trailing slash. "a/b/c" gives "a/b/", "/c" gives "/", and a bare name gives "./".
QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArrayLiteral("./") : path.left(slash + 1);
}

// A new name of the open file `fd` in `folder`, under our temporary pattern: through /proc's
// link to the descriptor, so it is the very file that was compared; by `fallbackPath` where
// there is no /proc, checked to have given the same file. 0 or errno.
int LinkBeside(int fd, const struct stat& st, const QByteArray& fallbackPath,
               const QByteArray& folder, QByteArray& tempPath) {
  std::random_device seed;
  std::minstd_rand random(seed());
  const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
  struct stat proc;
  // The /proc link is used only when it leads to the same device and inode as the open file.
  const bool viaProc = ::stat(procPath.constData(), &proc) == 0 && proc.st_dev == st.st_dev &&
                       proc.st_ino == st.st_ino;
  // A name already taken is retried with new random characters, up to 100 times. Any other error
  // ends the attempt at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray name = QByteArray(kTempPrefix) + QByteArray(kTempRandomLength, 'X');
    for (qsizetype i = name.size() - kTempRandomLength; i < name.size(); ++i)
      name[i] = kTempAlphabet[random() % (sizeof(kTempAlphabet) - 1)];
    tempPath = folder + name;
    const QByteArray& from = viaProc ? procPath : fallbackPath;
    // AT_SYMLINK_FOLLOW makes linkat link the file that the /proc entry leads to, not the entry
    // itself.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, tempPath.constData(), AT_SYMLINK_FOLLOW) ==
        0) {
      struct stat made;
      // Only a link made from the fallback path needs checking. When it names another file, that
      // link is removed and ESTALE is returned.
      if (viaProc || (::lstat(tempPath.constData(), &made) == 0 && made.st_dev == st.st_dev &&
                      made.st_ino == st.st_ino))
        return 0;
      ::unlink(tempPath.constData());
      return ESTALE;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Sweeps a folder at most once per leftover age, as the copy does.
void SweepLeftoversOf(const QByteArray& folder, TTrash& trash) {
  // The throttle is static, so one record per folder is shared by every call in the process.
  static TSweepThrottle throttle(kLeftoverAge);
  if (throttle.Due(folder)) RemoveLinkLeftovers(folder, kLeftoverAge, trash);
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

}  // namespace

TLinkOutcome ReplaceByHardLink(const TLinkRequest& request) {
  TPair pair;
  if (std::optional<TLinkOutcome> refused = OpenPair(request, pair)) return *refused;
  const struct stat& copy = pair.CopyStat;
  const struct stat& kept = pair.Kept().Stat();
  // With another name the copy's data would stay allocated, and Freed would be wrong.
  if (copy.st_nlink > 1) return Refused(lkCopyHasNames);
  // After linking, the copy's path shows the kept file's owner, group and mode, so these must
  // already be equal.
  if (kept.st_uid != copy.st_uid || kept.st_gid != copy.st_gid ||
      (kept.st_mode & 07777) != (copy.st_mode & 07777))
    return Refused(lkOtherOwner);

  TLinkOutcome failure;
  const std::optional<bool> same = SameBytes(pair.Kept().Fd(), pair.Copy.Get(), request, failure);
  if (!same) return failure;
  if (!*same) return Refused(lkBytesDiffer);
  // Written to while compared: what was compared is not what stands there now.
  if (!StillAsRecorded(pair.Copy.Get(), request.CopyState)) return Refused(lkCopyChanged);
  if (!StillAsRecorded(pair.Kept().Fd(), request.KeptState)) return Refused(lkKeptChanged);

  const QByteArray folder = FolderOf(request.CopyPath);
  // The sweep runs before this call makes its own temporary name.
  if (request.LeftoversInto) SweepLeftoversOf(folder, *request.LeftoversInto);
  QByteArray tempPath;
  if (const int error = LinkBeside(pair.Kept().Fd(), kept, request.KeptPath, folder, tempPath))
    return error == EXDEV ? Refused(lkOtherFileSystem) : Refused(lkFailed, error);

  // Identity, size and modification time are compared but not the change time, which the exchange
  // or rename moves.
  const auto stillTheCopy = [&](const struct stat& at) {
    struct stat now;
    return at.st_dev == copy.st_dev && at.st_ino == copy.st_ino &&
           ::fstat(pair.Copy.Get(), &now) == 0 && now.st_size == copy.st_size &&
           now.st_mtim.tv_sec == copy.st_mtim.tv_sec && now.st_mtim.tv_nsec == copy.st_mtim.tv_nsec;
  };
  // The exchange puts the kept file's link under the copy's path in one step, so the path never
  // stands empty. The temporary name then holds what stood there.
  if (::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD, request.CopyPath.constData(),
                  RENAME_EXCHANGE) == 0) {
    // The temporary name now holds what stood under the copy's path: it must be the compared
    // copy, unchanged (the exchange itself moves its change time only).
    struct stat taken;
    if (::lstat(tempPath.constData(), &taken) != 0 || !stillTheCopy(taken)) {
      // The temporary name is removed only when the swap back succeeded, when it is again the kept
      // file's extra link. Otherwise it holds the file that stood under the copy's path and is
      // left alone.
      const bool back = ::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD,
                                    request.CopyPath.constData(), RENAME_EXCHANGE) == 0;
      if (back) ::unlink(tempPath.constData());
      return Refused(lkCopyChanged);
    }
    // Left by a failure here, it is a leftover the next sweep removes.
    ::unlink(tempPath.constData());
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    // No exchange on this file system: the same checks, then a plain rename.
    struct stat standing;
    if (::lstat(request.CopyPath.constData(), &standing) != 0 || !stillTheCopy(standing)) {
      ::unlink(tempPath.constData());
      return Refused(lkCopyChanged);
    }
    if (::rename(tempPath.constData(), request.CopyPath.constData()) != 0) {
      const int error = errno;
      ::unlink(tempPath.constData());
      return Refused(lkFailed, error);
    }
  } else {
    const int error = errno;
    ::unlink(tempPath.constData());
    return Refused(lkFailed, error);
  }

  TLinkOutcome outcome;
  struct stat now;
  // Both paths now name one inode, so both states are the same. When fstat fails, both stay unset.
  if (::fstat(pair.Kept().Fd(), &now) == 0) outcome.KeptNow = outcome.CopyNow = StateOfStat(now);
  outcome.Freed = BlockBytes(copy);
  return outcome;
}

TLinkOutcome ShareDataWith(const TLinkRequest& request) {
  TPair pair;
  if (std::optional<TLinkOutcome> refused = OpenPair(request, pair)) return *refused;
  const struct stat& copy = pair.CopyStat;
  const struct stat& kept = pair.Kept().Stat();
  // Files of different sizes cannot hold the same bytes, so no sharing is tried.
  if (copy.st_size != kept.st_size) return Refused(lkBytesDiffer);

  // The buffer holds one range request with room for exactly one destination.
  const std::size_t bytes = sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info);
  const std::unique_ptr<char[]> buffer(new char[bytes]);
  auto* range = reinterpret_cast<file_dedupe_range*>(buffer.get());
  const auto size = static_cast<std::uint64_t>(copy.st_size);
  for (std::uint64_t at = 0; at < size;) {
    if (IsCancelled(request)) return Refused(lkCancelled);
    // Cleared each round because the kernel writes its results into the same structure.
    std::memset(buffer.get(), 0, bytes);
    range->src_offset = at;
    range->src_length = std::min(kShareChunk, size - at);
    range->dest_count = 1;
    range->info[0].dest_fd = pair.Copy.Get();
    range->info[0].dest_offset = at;
    // The kept file is the source and the copy the destination, so the copy's extents are the ones
    // that give way.
    if (::ioctl(pair.Kept().Fd(), FIDEDUPERANGE, range) != 0) {
      const int error = errno;
      if (error == EOPNOTSUPP || error == ENOTTY) return Refused(lkNotSupported);
      if (error == EXDEV) return Refused(lkOtherFileSystem);
      return Refused(lkFailed, error);
    }
    const std::int32_t status = range->info[0].status;
    if (status == FILE_DEDUPE_RANGE_DIFFERS) return Refused(lkBytesDiffer);
    if (status == -EOPNOTSUPP) return Refused(lkNotSupported);
    if (status < 0) return Refused(lkFailed, -status);
    // No progress at all would loop forever, so it is reported as an I/O error.
    if (range->info[0].bytes_deduped == 0) return Refused(lkFailed, EIO);
    // The kernel may share less than was asked, so the offset moves by what was done. A 40 MiB
    // file takes at least three calls: 16, 16 and 8 MiB.
    at += range->info[0].bytes_deduped;
  }

  TLinkOutcome outcome;
  struct stat now;
  if (::fstat(pair.Copy.Get(), &now) == 0) outcome.CopyNow = StateOfStat(now);
  if (::fstat(pair.Kept().Fd(), &now) == 0) outcome.KeptNow = StateOfStat(now);
  outcome.Freed = BlockBytes(copy);
  return outcome;
}

// Probes by sharing the file's first byte with itself. Only a "not supported" answer gives false;
// any other error still counts as supported.
bool CanShareData(const QByteArray& path) {
  const TRegularFile file(path);
  if (!file.IsOpen()) return false;
  const std::size_t bytes = sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info);
  const std::unique_ptr<char[]> buffer(new char[bytes]());
  auto* range = reinterpret_cast<file_dedupe_range*>(buffer.get());
  range->src_length = 1;
  range->dest_count = 1;
  range->info[0].dest_fd = file.Fd();
  if (::ioctl(file.Fd(), FIDEDUPERANGE, range) != 0) return errno != EOPNOTSUPP && errno != ENOTTY;
  return range->info[0].status != -EOPNOTSUPP;
}

int RemoveLinkLeftovers(const QByteArray& folder, std::chrono::seconds unchangedFor,
                        TTrash& trash) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return 0;
  const uid_t me = ::geteuid();
  // Wall-clock time is compared with each entry's change time, so with 600 s an entry changed 700
  // s ago can go.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const QByteArray folderPath = folder.endsWith('/') ? folder : folder + '/';
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempName(entry->d_name)) continue;
    // Looked at again just before it goes: another of its names may have gone meanwhile.
    struct stat st;
    // The name alone is not enough: the entry must be a regular file of this user, not a link, and
    // unchanged for long enough.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != me ||
        now.tv_sec - st.st_ctim.tv_sec < unchangedFor.count())
      continue;
    // An entry with other names is only an extra link, so unlinking it loses no data. A file with
    // this name alone may be the only copy left, so it goes to the trash.
    if (st.st_nlink > 1) {
      if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
    } else if (trash.MoveToTrash(folderPath + entry->d_name) == trMoved) {
      ++removed;
    }
  }
  ::closedir(dir);
  // Counts the unlinked and the trashed entries together; a folder that cannot be opened gives 0.
  return removed;
}
