#pragma once

#include "core/FileRecord.h"
#include "core/FileTypeIndex.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TProtectedFiles;
class TSeekGauge;
class TStringIntIndex;
struct TDirEntry;

// A file type (an extension, letter case kept) met for the first time in a scan, with the
// number the scan gave it.
struct TScanType {
  std::int32_t Number = 0;
  QByteArray Ext;
};

// What the scan hands to the interface thread in one go: finished records, in listing order,
// and the types met for the first time in this batch. A row's ImageIndex holds its type's
// number, until the interface thread gives it the image index (TScanIcons).
struct TScanBatch {
  std::vector<std::unique_ptr<TFileRecord>> Rows;
  std::vector<TScanType> Types;
};

// Receives the scan's output on the scan's own thread; an implementation posts it onward.
class TScanSink {
 public:
  virtual ~TScanSink() = default;
  virtual void OnBatch(TScanBatch&& batch) = 0;
  // (percentage of the drive's used space listed so far, 100).
  virtual void OnProgress(int done, int total) = 0;
};

struct TScanOptions {
  bool FlatView = false;  // subfolders are scanned too; never a trash can below the root
  bool ShowSystem = false;
  bool ShowHidden = false;  // also: hidden folders are entered
  bool ShowProtected = false;
  // Folders whose key (OSFolderKey) it holds are skipped with everything below them; none =
  // skip nothing.
  const TStringIntIndex* OSFolderIndex = nullptr;
  TTypeFilter TypeFilter = kAllFileTypes;
};

// One folder waiting in the scan's queue; Path always ends with "/". Device is the file
// system's makedev() number as the folder's parent listed it (the root's own for the root).
struct TFolderNode {
  QByteArray Path;
  std::uint64_t Device = 0;
};

// Lists a folder, or in flat view the whole tree below it, breadth first: the folder, then its
// subfolders in listing order, then theirs. Runs on a worker thread and touches no widget: the
// records go to the sink in batches (every few thousand rows, and at the end of a folder when
// the last hand-over is a while ago), and so do the progress percentages.
//
// In flat view the folders below the root are read by several reader threads at once, while
// the scan's own thread hands each folder's rows on in exactly the order above: a folder's
// subfolders get their places in that order as soon as every folder before it has been read,
// and readers stay at most a bounded number of folders ahead of the hand-over, so memory does
// not grow with the tree. Each block device gets its own share of readers. A device that says
// it spins starts with one, so that reading never makes its arm seek back and forth (on the
// root's device that one is the scan's own thread). While the device's folder reads take far
// less than a seek could, because they come from the page cache or from a virtual disk whose
// host serves them (TSeekGauge judges), its other readers join in; when reads slow down to a
// disk's pace again, it is back to one. Everything the sink sees (rows, file types, progress,
// the byte total) is the same as when the scan reads alone.
//
// Borrowed for the scan's lifetime: the file-type index and the folder index (read only, from
// every reader), the cancel flag and the sink (called on the scan's own thread). The
// cancel flag is tested before every folder and every entry; a cancelled scan hands over what it
// has handed on so far, and TotalBytes counts exactly those rows.
class TFolderScan {
 public:
  TFolderScan(QByteArray folder, const TScanOptions& options, const TFileTypeIndex& fileTypeIndex,
              const std::atomic<bool>& cancelled, TScanSink& sink);
  ~TFolderScan();

  // The package database to ask; the system's by default.
  void SetProtectedFiles(const TProtectedFiles& protectedFiles);
  // Bytes in use on the drive, for callers that know them already; read from the drive when
  // not set. Zero or less means no usable figure (progress stays at 0).
  void SetDriveUsed(std::int64_t usedBytes);
  // Rows per hand-over at most (at least 1).
  void SetBatchRows(std::size_t rows);
  // Folders read at once at most (at least 1; one per processor by default). With 1 the scan
  // reads every folder itself, one after the other.
  void SetReaders(int readers);
  // Where the kernel says which block devices spin (normally "/sys"); tests give a made-up one.
  void SetSysfsRoot(std::string root);
  // Called after each folder read below the root on a device that says it spins, on the thread
  // that read it, with the folder and the read's wall time; the time it returns is what counts
  // for that device's readers. Tests report reads quick or slow whatever the machine does. Set
  // it while no scan runs.
  using TReadTimeHook = std::chrono::nanoseconds (*)(const QByteArray& folder,
                                                     std::chrono::nanoseconds measured);
  void SetReadTimeHook(TReadTimeHook hook);

  void ScanFolderTree();
  std::int64_t TotalBytes() const { return FTotalBytes; }

  // Called on the scan's own thread for each folder it lists, in the order of the folders,
  // just before the folder's rows are handed on (reading alone: before the folder is read),
  // with its path; tests hold a scan there. Set it while no scan runs.
  using TBeforeFolderHook = void (*)(const QByteArray& folder);
  static void SetBeforeFolderHook(TBeforeFolderHook hook);

 private:
  class TExtTable;
  class TReader;
  struct TShared;

  bool IsOSFolder(const QByteArray& path) const;
  // Whether the subfolder `entry` of `folder` (a path ending with "/") is a trash can: the home
  // trash, or a mounted file system's ".Trash-<uid>" or ".Trash/<uid>".
  bool IsTrashCan(std::string_view folder, const TDirEntry& entry) const;
  // rootGauge: how the root's device has read so far when it says it spins; none otherwise.
  void ScanInParallel(std::deque<TFolderNode> queue, std::uint64_t rootDevice, std::int64_t used,
                      const TSeekGauge* rootGauge);
  std::chrono::nanoseconds ReadTime(const QByteArray& folder,
                                    std::chrono::steady_clock::time_point start) const;
  void ReadersLoop(TShared& shared, std::uint64_t rootDevice);
  void AddJob(TShared& shared, TFolderNode folder);
  void NumberReadFolders(TShared& shared);
  void Emit(std::unique_ptr<TFileRecord> row);
  void EndOfFolder();
  void AnnounceType(std::int32_t type);
  void HandOver();
  void PostProgress(std::int64_t used);

  QByteArray FFolder;
  TScanOptions FOptions;
  const TFileTypeIndex& FFileTypeIndex;
  const std::atomic<bool>& FCancelled;
  TScanSink& FSink;
  const TProtectedFiles* FProtectedFiles;
  std::int64_t FDriveUsed = -1;  // -1: read it from the drive
  std::size_t FBatchRows = 4096;
  int FReaders = 1;
  std::string FSysfsRoot = "/sys";
  TReadTimeHook FReadTimeHook = nullptr;

  std::optional<TFileIdentity> FHomeTrash;  // read at the start of a flat scan
  std::unique_ptr<TExtTable> FExts;         // shared by the readers
  std::vector<bool> FAnnounced;             // by type number: handed on in an earlier batch
  TScanBatch FBatch;
  std::chrono::steady_clock::time_point FLastHandOver;
  int FLastPercent = -1;
  std::int64_t FTotalBytes = 0;
};

// Progress of a scan: total ÷ used × 100 rounded half to even, or 0 when used is not positive.
int ScanPercent(std::int64_t total, std::int64_t used);

// The folders directly in `folder` that a flat view would enter, as far as names tell: hidden
// ones only with `includeHidden`. 0 when the folder cannot be read.
int CountSubfolders(const QByteArray& folder, bool includeHidden);

// The key under which a folder is looked up in the system-folder index: its path with A to Z
// lowered (other bytes as they are).
std::string OSFolderKey(std::string_view folderPath);

// The system folders that a scan skips unless the user asks for them.
void FillOSFolderIndex(TStringIntIndex& index);
