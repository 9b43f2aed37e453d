#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// Files that the system's package manager installed, which the scan treats as guarded by the
// system: every path listed in the dpkg database's "*.list" files. On a system without that
// database nothing is protected.
//
// A file counts as listed under any path that leads to it. The database names many files
// through links ("/bin/ls" where "/bin" leads to "/usr/bin"), so folders are compared by what
// they are, not by how they are spelt: each distinct listed folder is looked up once (device
// and inode) when the database is read, and folders that turn out to be the same share one
// entry. A folder asked about that the database never spells is looked up once too; the last
// such answer is kept, so a scan asking file after file in one folder costs no further lookup.
// Only the folder part is resolved: a file that is itself a link to a listed file is not
// protected by that.
//
// The database is read once, on the first question, from whichever thread asks first; after
// that every question is a lookup in memory and safe from any thread. Names keep their raw bytes
// and are compared byte for byte.
class TProtectedFiles {
 public:
  explicit TProtectedFiles(std::string databaseFolder = "/var/lib/dpkg/info");

  // Whether any listed file lies directly in `folder` (with its trailing "/"). Lets a scan ask
  // once per folder and skip the per-file lookup where the answer is no.
  bool FolderMayHold(std::string_view folder) const;
  bool IsProtected(std::string_view path) const;

 private:
  struct TIdentity {
    dev_t Device;
    ino_t Inode;
    bool operator==(const TIdentity&) const = default;
  };
  struct TIdentityHash {
    std::size_t operator()(const TIdentity& identity) const;
  };
  // A listed name in the folder numbered `Folder`.
  struct TEntry {
    std::uint32_t Folder;
    std::string_view Name;
    bool operator==(const TEntry&) const = default;
  };
  struct TEntryHash {
    std::size_t operator()(const TEntry& entry) const;
  };
  static constexpr std::uint32_t kNoFolder = UINT32_MAX;

  void Load() const;
  // The number of the listed folder that `folder` is, or kNoFolder.
  std::uint32_t FolderOf(std::string_view folder) const;

  std::string FDatabaseFolder;
  mutable std::once_flag FLoaded;
  mutable std::string FText;  // all list files; the maps and the set view into it
  // Listed folders as the database spells them (with trailing "/"), and as what they are.
  mutable std::unordered_map<std::string_view, std::uint32_t> FFolders;
  mutable std::unordered_map<TIdentity, std::uint32_t, TIdentityHash> FFoldersByIdentity;
  mutable std::unordered_set<TEntry, TEntryHash> FEntries;
  // The last folder not spelt by the database that was asked about, and what it is.
  mutable std::mutex FLastLock;
  mutable std::string FLastFolder;
  mutable std::uint32_t FLastFolderNumber = kNoFolder;
};

// The program's own instance over the live database, made on first use.
const TProtectedFiles& SystemProtectedFiles();
