/*
 * Answers whether a path is listed in the ".list" files of a database folder. The lists are loaded
 * once, on the first query. Each listed path becomes a folder number plus a name; the names are
 * packed into one shared buffer and referred to by offset. A folder that exists is numbered by its
 * device and inode, so every spelling that leads to it gets the same number. After loading, the
 * entries are sorted by folder and name and duplicates are dropped, so IsProtected can use a
 * binary search. FolderOf keeps the last folder it resolved with stat under a lock.
 */
#include "platform/ProtectedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Reads a whole regular file into `text`; a file that cannot be read gives no text.
void ReadFile(int dirFd, const char* name, std::string& text) {
  // Clearing first means a missing or unreadable file gives no lines, and the buffer is reused
  // from one file to the next.
  text.clear();
  // O_NOFOLLOW refuses a symbolic link as the last part of the name. O_NONBLOCK keeps the open of
  // a FIFO from hanging; S_ISREG below then rejects it.
  const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      // On an error or an early end of file, the bytes read so far are kept. A file that grew
      // after fstat is read only up to its old size.
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    text.resize(done);
  }
  ::close(fd);
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

TProtectedFiles::TProtectedFiles(std::string databaseFolder)
    : FDatabaseFolder(std::move(databaseFolder)) {}

std::size_t TProtectedFiles::TIdentityHash::operator()(const TIdentity& identity) const {
  // Multiplying the device spreads its bits, so the same inode on two devices hashes apart.
  return std::hash<std::uint64_t>()(std::uint64_t(identity.Inode) ^
                                    (std::uint64_t(identity.Device) * 0x9e3779b97f4a7c15u));
}

std::string_view TProtectedFiles::NameOf(const TEntry& entry) const {
  // Entries keep an offset and a length into FNames instead of their own strings, which keeps each
  // entry small.
  return std::string_view(FNames).substr(entry.NameStart, entry.NameLength);
}

void TProtectedFiles::Load() const {
  const int dirFd = ::open(FDatabaseFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  std::vector<std::string> names;
  // closedir closes the descriptor fdopendir was given, so it gets a copy; dirFd stays open for
  // openat.
  if (DIR* dir = ::fdopendir(::dup(dirFd))) {
    while (const dirent* entry = ::readdir(dir)) {
      if (EndsWith(entry->d_name, ".list")) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  // Sorted names give folder numbers in the same order whatever order readdir returns.
  std::sort(names.begin(), names.end());
  // One counter runs across all files, so folder numbers are unique across every list.
  std::uint32_t folderCount = 0;
  std::string text;
  for (const std::string& name : names) {
    ReadFile(dirFd, name.c_str(), text);
    AddListed(text, folderCount);
  }
  ::close(dirFd);

  // IsProtected's lower_bound relies on exactly this order: folder first, then name.
  const auto before = [this](const TEntry& a, const TEntry& b) {
    return a.Folder != b.Folder ? a.Folder < b.Folder : NameOf(a) < NameOf(b);
  };
  std::sort(FEntries.begin(), FEntries.end(), before);
  const auto same = [this](const TEntry& a, const TEntry& b) {
    return a.Folder == b.Folder && NameOf(a) == NameOf(b);
  };
  // This merges a path listed twice, or listed under two spellings of one folder. The dropped
  // names still take space in FNames.
  FEntries.erase(std::unique(FEntries.begin(), FEntries.end(), same), FEntries.end());
  FEntries.shrink_to_fit();
  FNames.shrink_to_fit();
}

void TProtectedFiles::AddListed(std::string_view rest, std::uint32_t& folderCount) const {
  std::string folderPath;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Lines are absolute paths; "/." stands for the root itself and guards nothing.
    if (line.size() < 2 || line.front() != '/' || line == "/.") continue;
    const std::size_t slash = line.rfind('/');
    // A line ending in "/" names a folder rather than a file, for example "/etc/", and is skipped.
    if (slash + 1 == line.size()) continue;
    // The folder keeps its trailing slash: "/etc/passwd" gives folder "/etc/" and name "passwd".
    const std::string_view folder = line.substr(0, slash + 1);
    auto spelt = FFolders.find(folder);
    if (spelt == FFolders.end()) {
      spelt = FFolders.emplace(std::string(folder), folderCount).first;
      // A folder that exists is merged with any other spelling that leads to it; one that does
      // not is known by its spelling alone.
      folderPath.assign(folder);
      struct stat st;
      // stat follows symbolic links, so a linked spelling gets the number of the folder it points
      // to.
      if (::stat(folderPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const auto [known, isNewFolder] =
            FFoldersByIdentity.try_emplace(TIdentity{st.st_dev, st.st_ino}, folderCount);
        spelt->second = known->second;
        if (isNewFolder) ++folderCount;
      } else {
        ++folderCount;
      }
    }
    const std::string_view name = line.substr(slash + 1);
    if (FNames.size() + name.size() > UINT32_MAX) return;  // offsets are 32-bit; never near
    FEntries.push_back({spelt->second, std::uint32_t(FNames.size()), std::uint32_t(name.size())});
    FNames.append(name);
  }
}

std::uint32_t TProtectedFiles::FolderOf(std::string_view folder) const {
  // Every query first loads the lists. Callers that arrive during the first load wait until it has
  // finished.
  std::call_once(FLoaded, [this] { Load(); });
  if (const auto spelt = FFolders.find(folder); spelt != FFolders.end()) return spelt->second;
  // When no listed folder exists on disk, a stat cannot match anything, so the system call is
  // skipped.
  if (FFoldersByIdentity.empty() || folder.empty()) return kNoFolder;
  const std::lock_guard lock(FLastLock);
  // Queries in a row about one folder, such as the files of one listing, cost a single stat. A
  // miss (kNoFolder) is cached too.
  if (folder != FLastFolder) {
    FLastFolder.assign(folder);
    FLastFolderNumber = kNoFolder;
    struct stat st;
    if (::stat(FLastFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const auto known = FFoldersByIdentity.find(TIdentity{st.st_dev, st.st_ino});
      if (known != FFoldersByIdentity.end()) FLastFolderNumber = known->second;
    }
  }
  return FLastFolderNumber;
}

bool TProtectedFiles::FolderMayHold(std::string_view folder) const {
  return FolderOf(folder) != kNoFolder;
}

bool TProtectedFiles::IsProtected(std::string_view path) const {
  const std::size_t slash = path.rfind('/');
  // A path with no slash, or one ending in a slash, names no file and cannot be listed.
  if (slash == std::string_view::npos || slash + 1 == path.size()) return false;
  // The folder is passed with its trailing slash to match the spelling stored by AddListed.
  const std::uint32_t folder = FolderOf(path.substr(0, slash + 1));
  if (folder == kNoFolder) return false;
  const std::string_view name = path.substr(slash + 1);
  const auto found = std::lower_bound(
      FEntries.begin(), FEntries.end(), name, [&](const TEntry& entry, std::string_view wanted) {
        return entry.Folder != folder ? entry.Folder < folder : NameOf(entry) < wanted;
      });
  return found != FEntries.end() && found->Folder == folder && NameOf(*found) == name;
}

const TProtectedFiles& SystemProtectedFiles() {
  // The instance is built on the first call, once, even with threads racing. Its lists still load
  // only when it is first queried.
  static const TProtectedFiles instance;
  return instance;
}
