#pragma once

#include "core/CopyDecision.h"
#include "core/FileOperations.h"
#include "core/FileRecord.h"
#include "core/FileTypeIndex.h"
#include "core/FolderScan.h"
#include "core/KeepRules.h"
#include "core/UEEvents.h"
#include "platform/FileDigest.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QObject;
struct TCancelledState;
struct TFileRecord;

// A row the duplicate pass selects, with what the choice rests on.
struct TDuplicateOutcome {
  TFileRecord* Row = nullptr;
  TKeptTwin Twin;
};

// A row's group after a pass that picks files by their copies (TCopyGroupMark).
struct TGroupMarkOf {
  TFileRecord* Row = nullptr;
  std::int32_t Group = 0;
  bool Kept = false;
};

// What a pass hands to the interface thread: digests to write into records, each with the
// state of the file it was read from (none: the file could not be read, clear the record's
// digest) and, from the duplicate pass in its last batch, what it selects and the groups it
// saw. Records are the ones the pass was given; the list cannot drop them while the pass runs,
// because the window is disabled.
struct TDigestBatch {
  std::vector<std::pair<TFileRecord*, std::optional<TDigestInfo>>> Digests;
  // Rows selected with the copy that stays in their stead ("Select Dupes", "Select Dupe
  // Folders"), and rows selected alone ("Select Unique").
  std::vector<TDuplicateOutcome> Selected;
  std::vector<TFileRecord*> SelectedAlone;
  std::vector<TGroupMarkOf> Groups;
  // In the last batch of a duplicate pass that ran to its end.
  std::optional<TDupesSummary> Summary;
  // In the last batch of a pass: the one-line note about trouble with the remembered digests.
  QString CacheNote;
  bool IsEmpty() const {
    return Digests.empty() && Selected.empty() && SelectedAlone.empty() && Groups.empty() &&
           !Summary && CacheNote.isEmpty();
  }
};

// The event numbers of the batches a run hands over.
template <>
struct TBatchEventNumber<TScanBatch> {
  static constexpr int Value = WM_UE_SCANBATCH;
};
template <>
struct TBatchEventNumber<TDigestBatch> {
  static constexpr int Value = WM_UE_DIGESTBATCH;
};
template <>
struct TBatchEventNumber<TFileOpBatch> {
  static constexpr int Value = WM_UE_FILEOPBATCH;
};

// What a background run does.
enum TBackThreadMode : std::uint8_t {
  btmScan = 0,
  btmHashes = 1,
  btmDuplicates = 2,
  btmCopy = 3,    // copy the selected files into a folder
  btmDelete = 4,  // move the selected files to the trash
  btmLink = 5,    // replace the selected copies by links to their kept files
};

// Everything one run is given. Borrowed for the run, all owned by the window, which outlives the
// thread: the receiver, the indexes and the cancel flag, none of which the run changes. The rest
// is the run's own copy, so later changes of the menus do not reach a running scan.
struct TBackThreadOptions {
  TBackThreadMode Mode = btmScan;
  QObject* Window = nullptr;  // receives what the run posts; none: it is dropped
  TCancelledState* CancelState = nullptr;

  // A scan: the folder, what it lists, and the file-type categories its filter asks about.
  QByteArray Folder;
  TScanOptions Scan;
  const TFileTypeIndex* FileTypeIndex = nullptr;

  // A pass: the records to walk, in list order.
  std::vector<TFileRecord*> Rows;
  // For the duplicate pass: the digests the rows hold at the start, one per row, with the
  // states of the files they were read from (none: not computed or unreadable). The pass reads
  // these instead of the records, which the interface thread writes, and reuses a digest only
  // while its file still has that state. Missing entries count as none.
  std::vector<std::optional<TDigestInfo>> KnownDigests;
  // Where the digests remembered between runs are kept (TDigestCache); empty: the pass
  // neither uses nor stores any.
  QByteArray DigestCachePath;
  // The threads a pass reads files on; 0: every core (tests compare one with several).
  unsigned Workers = 0;
  // For the duplicate pass: which files it selects (every copy but one, the contents without a
  // copy, duplicate folders), how it keeps one copy of each group, whether empty files count
  // as copies of each other, and the reference folders.
  TCopyCommandOptions Copies;

  // Copy, delete and link: the command to run, and where the home trash is (empty: the user's own).
  TFileOperation FileOperation;
  QByteArray TrashDataHome;

  // The options of a pass (or of any run that needs no more) over these rows.
  static TBackThreadOptions Pass(TBackThreadMode mode, QObject* window, TCancelledState* cancel,
                                 std::vector<TFileRecord*> rows = {}) {
    TBackThreadOptions options;
    options.Mode = mode;
    options.Window = window;
    options.CancelState = cancel;
    options.Rows = std::move(rows);
    return options;
  }
};

// The one background work thread: a folder scan, or a pass over the listed rows. One object
// serves one run: the window creates it (not started), starts it, waits for it with its event
// loop running and then deletes it; the thread never deletes itself. Only one exists at a
// time.
//
// The worker touches no model and no widget. The row passes read files on several helper
// threads (Workers), which only read files and hand their results back to the worker;
// the worker alone posts, and hands digests over in the order the reads finish. It posts to the
// window:
//  - WM_UE_PROGRESS (TUEProgressEvent): the scan (percentage of the drive's used space listed
//    so far, 100) once per folder for even percentages; a pass (rows handled, rows at start);
//  - WM_UE_SCANBATCH (TUEBatchEvent<TScanBatch>): finished rows in listing order, with the
//    file types met for the first time;
//  - WM_UE_DIGESTBATCH (TUEBatchEvent<TDigestBatch>): digests of a pass, at most every
//    kDigestBatchRows rows or kDigestBatchMs, and at the end with the selection;
//  - WM_UE_FILEOPBATCH (TUEBatchEvent<TFileOpBatch>): files copied or trashed, failures and
//    progress of a copy, delete or link, at most every kFileOpBatchMs and at the end;
//  - WM_UE_ENDED (a plain QEvent): the run's last notice, posted after everything it handed
//    over, however the run ended.
// When the thread has ended, batches still queued hold rows and must be applied before the
// closing status text (QCoreApplication::sendPostedEvents(window, WM_UE_SCANBATCH)); progress
// notices still queued may be dropped.
//
// However the body ends (done, cancelled, or an exception) the thread ends the same way:
// nothing escapes it and WM_UE_ENDED announces the end, so the window finishes the same way
// every time, with what was handed over until then. A failure is logged under "veskora.work"
// (off unless QT_LOGGING_RULES turns it on) with the exception's text. Once the thread has
// ended, the window calls AcquireThreadEnd(thread) before reading what the run left (TotalBytes).
//
class TUEBackThread : public QThread {
  Q_OBJECT

 public:
  explicit TUEBackThread(TBackThreadOptions options);
  ~TUEBackThread() override;

  // The bytes of all rows the scan handed over; read it once the thread has ended.
  std::int64_t TotalBytes() const { return FTotalBytes; }

  // Runs first on the worker thread, before the work (tests give the worker the file-system
  // identity of an ordinary user with it, which is a per-thread property).
  void SetPrologue(std::function<void()> prologue) { FPrologue = std::move(prologue); }

  // A batch is handed over once it holds this many rows, or this long after the previous one,
  // so the list fills steadily without an event per row.
  static constexpr std::size_t kDigestBatchRows = 256;
  static constexpr int kDigestBatchMs = 50;

 protected:
  // The work of the run, dispatched on the mode. May throw: run() contains it.
  virtual void Execute();

  // Posts the event to the window (and gives it up); drops it when there is no window.
  void Post(QEvent* event) const;

 private:
  void run() final;
  void ExecuteScan();
  void ExecuteHashes();
  void ExecuteDuplicates();
  void ExecuteFileOperation();

  TBackThreadOptions FOptions;
  std::function<void()> FPrologue;
  std::int64_t FTotalBytes = 0;
};
