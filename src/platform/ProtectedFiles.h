#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
//
// Memory: a desktop's database names a few hundred thousand files in about ten megabytes of
// text, held for the program's whole life. Each folder's spelling is kept once and each name
// once, with a sorted table of 12-byte entries over them, a few megabytes in all; the text is
// read one list file at a time and not kept.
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
  // A listed name in the folder numbered `Folder`: FNames[NameStart, NameStart + NameLength).
  struct TEntry {
    std::uint32_t Folder;
    std::uint32_t NameStart;
    std::uint32_t NameLength;
  };
  // Spellings are looked up by view, without making a string per question.
  struct TSpellingHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  static constexpr std::uint32_t kNoFolder = UINT32_MAX;

  void Load() const;
  // Adds the lines of one list file.
  void AddListed(std::string_view text, std::uint32_t& folderCount) const;
  std::string_view NameOf(const TEntry& entry) const;
  // The number of the listed folder that `folder` is, or kNoFolder.
  std::uint32_t FolderOf(std::string_view folder) const;

  std::string FDatabaseFolder;
  mutable std::once_flag FLoaded;
  // Listed folders as the database spells them (with trailing "/"), and as what they are.
  mutable std::unordered_map<std::string, std::uint32_t, TSpellingHash, std::equal_to<>> FFolders;
  mutable std::unordered_map<TIdentity, std::uint32_t, TIdentityHash> FFoldersByIdentity;
  mutable std::string FNames;  // every listed name once, back to back
  // Sorted by folder, then name bytes; no two alike.
  mutable std::vector<TEntry> FEntries;
  // The last folder not spelt by the database that was asked about, and what it is.
  mutable std::mutex FLastLock;
  mutable std::string FLastFolder;
  mutable std::uint32_t FLastFolderNumber = kNoFolder;
};

// The program's own instance over the live database, made on first use.
const TProtectedFiles& SystemProtectedFiles();
