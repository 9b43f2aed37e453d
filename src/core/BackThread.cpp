#include "core/BackThread.h"

#include "core/CancelledState.h"
#include "core/Duplicates.h"
#include "core/FolderScan.h"
#include "core/ParallelRows.h"
#include "core/RememberedDigests.h"
#include "core/UEEvents.h"

#include <QScopeGuard>
#include <algorithm>
#include <chrono>

#include <exception>
#include <memory>
#include <utility>

namespace {

// Posts the scan's output to the window and adds up the bytes of the rows it handed over, so
// the total matches the rows the window received even when the scan fails half-way.
class TPostingScanSink : public TScanSink {
 public:
  TPostingScanSink(QObject* window, std::int64_t& totalBytes)
      : FWindow(window), FTotalBytes(totalBytes) {}

  void OnBatch(TScanBatch&& batch) override {
    std::int64_t bytes = 0;
    for (const auto& row : batch.Rows) bytes += row->Size;
    PostToInterface(FWindow, new TUEBatchEvent(std::make_unique<TScanBatch>(std::move(batch))));
    FTotalBytes += bytes;
  }

  void OnProgress(int done, int total) override {
    PostToInterface(FWindow, new TUEProgressEvent(done, total));
  }

 private:
  QObject* FWindow;
  std::int64_t& FTotalBytes;
};

// Collects a pass's results and posts them in batches: when kDigestBatchRows rows are waiting,
// when kDigestBatchMs have passed since the last batch, and at the end. The end flush runs in
// the destructor, so what was computed before a cancel or a failure still reaches the window.
class TDigestBatcher {
 public:
  explicit TDigestBatcher(QObject* window) : FWindow(window) {}
  ~TDigestBatcher() { Flush(); }
  TDigestBatcher(const TDigestBatcher&) = delete;
  TDigestBatcher& operator=(const TDigestBatcher&) = delete;

  TDigestBatch& Batch() { return *FBatch; }

  // Called after each whole row.
  void RowDone() {
    ++FRowsWaiting;
    FlushIfDue();
  }

  // Also called while no row finishes, so a batch does not wait behind a long read.
  void FlushIfDue() {
    if (FRowsWaiting < TUEBackThread::kDigestBatchRows &&
        Clock::now() - FLastFlush < std::chrono::milliseconds(TUEBackThread::kDigestBatchMs))
      return;
    Flush();
  }

  void Flush() {
    FRowsWaiting = 0;
    FLastFlush = Clock::now();
    if (FBatch->IsEmpty()) return;
    PostToInterface(FWindow, new TUEBatchEvent(std::move(FBatch)));
    FBatch = std::make_unique<TDigestBatch>();
  }

 private:
  using Clock = std::chrono::steady_clock;
  QObject* FWindow;
  std::unique_ptr<TDigestBatch> FBatch = std::make_unique<TDigestBatch>();
  std::size_t FRowsWaiting = 0;
  Clock::time_point FLastFlush = Clock::now();
};

// The digest of a file as it is now: `known` while it stands for the file's present state (one
// stat), otherwise read again. None when the path leads to no regular file, when it cannot be
// read, or when the cancel cut the read short.
std::optional<TDigestInfo> CurrentDigest(const QByteArray& path,
                                         const std::optional<TDigestInfo>& known,
                                         const std::atomic<bool>& cancelled) {
  // Without a digest to reuse the read itself looks at the file first: no stat of its own.
  if (known) {
    const std::optional<TFileState> now = FileStateOf(path);
    if (!now || !now->IsRegular) return std::nullopt;
    if (known->StandsFor(*now)) return known;
  }
  return ReadDigestInfo(path, &cancelled);
}

// Rounds of deciding again when kept files change during the pass's last check. A file that
// keeps changing faster than it can be read leaves its group unselected after the last round.
constexpr int kDecideRounds = 3;

unsigned WorkerCount(unsigned chosen) { return chosen > 0 ? chosen : DefaultRowWorkers(); }

// Rows between two progress notices of a pass.
constexpr std::int64_t kPassProgressEvery = 100;

// Counts the rows a pass has handled, in whatever order they finish, and posts a notice with
// the count before it passes 0, 100, 200, ...
class TPassProgress {
 public:
  TPassProgress(QObject* window, std::size_t total)
      : FWindow(window), FTotal(static_cast<std::int64_t>(total)) {}

  void Handled() {
    if (FDone % kPassProgressEvery == 0)
      PostToInterface(FWindow, new TUEProgressEvent(FDone, FTotal));
    ++FDone;
  }

 private:
  QObject* FWindow;
  std::int64_t FTotal;
  std::int64_t FDone = 0;
};

// What every row's file is now (none: it cannot be looked at), looked at on `workers` threads;
// cut short by the cancel.
std::vector<std::optional<TFileState>> StatesOfRows(const std::vector<TFileRecord*>& rows,
                                                    unsigned workers,
                                                    const std::atomic<bool>& cancelled) {
  std::vector<std::optional<TFileState>> states(rows.size());
  RunRowsInParallel<std::optional<TFileState>>(
      rows.size(), workers, cancelled,
      [&](std::size_t row) { return FileStateOf(rows[row]->Path); },
      [&](std::size_t row, std::optional<TFileState>&& state) { states[row] = std::move(state); },
      [] {}, std::chrono::milliseconds(TUEBackThread::kDigestBatchMs));
  return states;
}

}  // namespace

TUEBackThread::TUEBackThread(TBackThreadOptions options) : FOptions(std::move(options)) {}

TUEBackThread::~TUEBackThread() {
  // Deleting a running QThread aborts the program; the window always waits first, and this
  // keeps a forgotten wait from being fatal. What the run wrote is freed with the thread.
  wait();
  AcquireThreadEnd(this);
}

void TUEBackThread::run() {
  try {
    if (FPrologue) FPrologue();
    Execute();
  } catch (const std::exception& error) {
    // An error ends the run early; the window sees only that the thread has ended and lists
    // what was handed over until then.
    qCWarning(lcWork, "background run %d failed: %s", int(FOptions.Mode), error.what());
  } catch (...) {
    qCWarning(lcWork, "background run %d failed with an exception of unknown type",
              int(FOptions.Mode));
  }
  // The receiver is read before the end is handed over: from then on the window may free this
  // object as soon as the notice arrives.
  QObject* const window = FOptions.Window;
  ReleaseThreadEnd(this);
  PostToInterface(window, new QEvent(static_cast<QEvent::Type>(WM_UE_ENDED)));
}

void TUEBackThread::Execute() {
  switch (FOptions.Mode) {
    case btmScan:
      ExecuteScan();
      break;
    case btmHashes:
      ExecuteHashes();
      break;
    case btmDuplicates:
      ExecuteDuplicates();
      break;
    case btmCopy:
    case btmDelete:
    case btmLink:
      ExecuteFileOperation();
      break;
    default:
      break;
  }
}

void TUEBackThread::Post(QEvent* event) const { PostToInterface(FOptions.Window, event); }

void TUEBackThread::ExecuteScan() {
  if (FOptions.FileTypeIndex == nullptr || FOptions.CancelState == nullptr) return;
  FTotalBytes = 0;
  TPostingScanSink sink(FOptions.Window, FTotalBytes);
  TFolderScan scan(FOptions.Folder, FOptions.Scan, *FOptions.FileTypeIndex,
                   FOptions.CancelState->Cancelled, sink);
  scan.ScanFolderTree();
}

// With digests remembered between runs, every row's file is looked at first (one stat), and a
// remembered digest that stands for the file as found is taken instead of a read (handed over
// first, without a second look); every other row is read.
void TUEBackThread::ExecuteHashes() {
  if (FOptions.CancelState == nullptr) return;
  const std::atomic<bool>& cancelled = FOptions.CancelState->Cancelled;
  const std::size_t count = FOptions.Rows.size();
  const unsigned workers = WorkerCount(FOptions.Workers);
  TDigestBatcher batcher(FOptions.Window);
  TRememberedDigests cache(FOptions.DigestCachePath);
  const auto noteCache = qScopeGuard([&] { batcher.Batch().CacheNote = cache.Finish(); });
  TPassProgress progress(FOptions.Window, count);

  std::vector<std::optional<TDigestInfo>> remembered(count);
  if (cache.IsOpen()) {
    const std::vector<std::optional<TFileState>> states =
        StatesOfRows(FOptions.Rows, workers, cancelled);
    if (cancelled) return;
    remembered = cache.Find(states);
  }
  std::vector<std::size_t> toRead;
  toRead.reserve(count);
  for (std::size_t row = 0; row < count; ++row) {
    if (!remembered[row]) {
      toRead.push_back(row);
      continue;
    }
    batcher.Batch().Digests.emplace_back(FOptions.Rows[row], std::move(remembered[row]));
    progress.Handled();
    batcher.RowDone();
  }
  RunRowsInParallel<std::optional<TDigestInfo>>(
      toRead.size(), workers, cancelled,
      // Always recomputed: an unreadable file now clears an earlier digest.
      [&](std::size_t i) { return ReadDigestInfo(FOptions.Rows[toRead[i]]->Path, &cancelled); },
      [&](std::size_t i, std::optional<TDigestInfo>&& digest) {
        // A read cut short by the cancel is no verdict on the file: the row keeps what it had.
        if (!digest && cancelled) return;
        if (digest) cache.Add(*digest);
        batcher.Batch().Digests.emplace_back(FOptions.Rows[toRead[i]], std::move(digest));
        progress.Handled();
        batcher.RowDone();
      },
      [&] { batcher.FlushIfDue(); }, std::chrono::milliseconds(kDigestBatchMs));
}

// Every row is compared on its file as it is now: a digest from before is reused only while
// its file still has the state it was read in. Equal content needs equal size, and one file
// listed twice is not its own duplicate, so only the rows the command may need are read
// (RowsToRead: rows whose size a file of another identity among the rows shares, empty files
// only when the options include them; for duplicate folders, rows of folders that equal
// another by relative paths and sizes); the others keep their digests, except one known not to
// stand for its file any more, which is taken back. A row to read whose digest from before does
// not stand for its file may take a remembered one that does (looked up for all such rows at
// once). When the reads end, the kept file of every
// selected row is looked at once more; a group whose kept file changed or vanished meanwhile
// is decided again on fresh digests of its rows. So every row selected with a twin has a kept
// twin that exists, is another file, and had the recorded state at the end of the pass. A
// cancelled pass selects nothing and marks no group.
void TUEBackThread::ExecuteDuplicates() {
  if (FOptions.CancelState == nullptr) return;
  const std::atomic<bool>& cancelled = FOptions.CancelState->Cancelled;
  const std::size_t count = FOptions.Rows.size();
  const unsigned workers = WorkerCount(FOptions.Workers);
  TDigestBatcher batcher(FOptions.Window);
  TRememberedDigests cache(FOptions.DigestCachePath);
  const auto noteCache = qScopeGuard([&] { batcher.Batch().CacheNote = cache.Finish(); });
  TPassProgress progress(FOptions.Window, count);
  const auto knownOf = [this](std::size_t row) {
    return row < FOptions.KnownDigests.size() ? FOptions.KnownDigests[row] : std::nullopt;
  };

  // What every row's file is now: its size and identity decide whether it is read at all.
  const std::vector<std::optional<TFileState>> states =
      StatesOfRows(FOptions.Rows, workers, cancelled);
  if (cancelled) return;
  std::vector<QByteArray> paths;
  paths.reserve(count);
  for (const TFileRecord* record : FOptions.Rows) paths.push_back(record->Path);
  const std::vector<bool> mayHaveTwin = RowsToRead(paths, states, FOptions.Copies);
  std::vector<std::size_t> toRead;
  for (std::size_t row = 0; row < count; ++row) {
    if (mayHaveTwin[row]) {
      toRead.push_back(row);
      continue;
    }
    const std::optional<TDigestInfo> known = knownOf(row);
    const std::optional<TFileState>& now = states[row];
    if (known && (!now || !now->IsRegular || known->State != *now))
      batcher.Batch().Digests.emplace_back(FOptions.Rows[row], std::nullopt);
    progress.Handled();
  }

  // The digest each row to read starts from: the one from before while it stands for the file
  // as just found, else a remembered one that does, else the one from before (which the read
  // then replaces).
  std::vector<std::optional<TDigestInfo>> remembered(count);
  if (cache.IsOpen()) {
    std::vector<std::optional<TFileState>> looked(toRead.size());
    for (std::size_t i = 0; i < toRead.size(); ++i) {
      const std::optional<TDigestInfo> known = knownOf(toRead[i]);
      const std::optional<TFileState>& now = states[toRead[i]];
      if (now && !(known && known->StandsFor(*now))) looked[i] = now;
    }
    std::vector<std::optional<TDigestInfo>> found = cache.Find(looked);
    for (std::size_t i = 0; i < toRead.size(); ++i) remembered[toRead[i]] = std::move(found[i]);
  }
  const auto startOf = [&](std::size_t row) {
    return remembered[row] ? remembered[row] : knownOf(row);
  };

  std::vector<std::optional<TDigestInfo>> current(count);
  // Records a row's digest as it is now, hands it to the window when it changed, and keeps it
  // for later runs when it was not taken from them.
  const auto record = [&](std::size_t row, const std::optional<TDigestInfo>& before,
                          std::optional<TDigestInfo>&& now) {
    if (!now && cancelled) return false;  // cut short: not compared
    if (now && now != remembered[row]) cache.Add(*now);
    if (now != before) batcher.Batch().Digests.emplace_back(FOptions.Rows[row], now);
    current[row] = std::move(now);
    return true;
  };
  RunRowsInParallel<std::optional<TDigestInfo>>(
      toRead.size(), workers, cancelled,
      [&](std::size_t i) {
        return CurrentDigest(FOptions.Rows[toRead[i]]->Path, startOf(toRead[i]), cancelled);
      },
      [&](std::size_t i, std::optional<TDigestInfo>&& now) {
        if (record(toRead[i], knownOf(toRead[i]), std::move(now))) progress.Handled();
        batcher.RowDone();
      },
      [&] { batcher.FlushIfDue(); }, std::chrono::milliseconds(kDigestBatchMs));

  TCopyDecision decision;
  std::vector<TDuplicateChoice> choices;
  for (int round = 1;; ++round) {
    std::vector<TKeepRow> rows;
    rows.reserve(count);
    for (std::size_t row = 0; row < count; ++row)
      rows.push_back(KeepRowOf(paths[row], states[row], current[row], mayHaveTwin[row]));
    decision = DecideCopies(rows, FOptions.Copies);
    choices = decision.Chosen;
    // Kept files whose state moved since they were compared.
    std::vector<std::int32_t> keptRows;
    for (const TDuplicateChoice& choice : choices) keptRows.push_back(choice.Kept);
    std::sort(keptRows.begin(), keptRows.end());
    keptRows.erase(std::unique(keptRows.begin(), keptRows.end()), keptRows.end());
    std::vector<TDigest> moved;
    for (const std::int32_t kept : keptRows) {
      const std::size_t row = static_cast<std::size_t>(kept);
      if (FileStateOf(paths[row]) != std::optional<TFileState>(current[row]->State))
        moved.push_back(current[row]->Digest);
    }
    if (moved.empty() || cancelled) break;
    const auto groupMoved = [&moved](const std::optional<TDigestInfo>& info) {
      return info && std::find(moved.begin(), moved.end(), info->Digest) != moved.end();
    };
    if (round == kDecideRounds) {
      // No time to read them again: those groups select nothing.
      std::erase_if(choices, [&](const TDuplicateChoice& choice) {
        return groupMoved(current[static_cast<std::size_t>(choice.Row)]);
      });
      break;
    }
    for (std::size_t row = 0; row < count; ++row) {
      if (!groupMoved(current[row])) continue;
      const std::optional<TDigestInfo> before = current[row];
      if (!record(row, before, CurrentDigest(paths[row], before, cancelled)))
        current[row].reset();  // cut short by the cancel: not compared at all
    }
  }
  // A pass cut short compared only the rows read by then: a content whose copy was not read
  // yet would pass for unique, so a cancelled pass selects nothing. The digests read stay.
  if (cancelled) return;

  TDigestBatch& last = batcher.Batch();
  for (const TDuplicateChoice& choice : choices) {
    const std::size_t row = static_cast<std::size_t>(choice.Row);
    const std::size_t kept = static_cast<std::size_t>(choice.Kept);
    last.Selected.push_back(
        {FOptions.Rows[row], {paths[kept], current[kept]->State, current[row]->State}});
  }
  for (const std::int32_t row : decision.Alone)
    last.SelectedAlone.push_back(FOptions.Rows[static_cast<std::size_t>(row)]);
  last.Groups.reserve(decision.Marks.size());
  for (const TCopyGroupMark& mark : decision.Marks)
    last.Groups.push_back(
        {FOptions.Rows[static_cast<std::size_t>(mark.Row)], mark.Group, mark.Kept});
  // The rows whose groups moved and were dropped select nothing; the summary counts what is
  // selected.
  decision.Chosen = std::move(choices);
  if (FOptions.Copies.Command != TCopyCommand::DupeFolders) {
    std::vector<std::int32_t> groupOfRow(count, -1);
    for (const TCopyGroupMark& mark : decision.Marks)
      groupOfRow[static_cast<std::size_t>(mark.Row)] = mark.Group;
    std::vector<bool> groupSeen(count, false);
    decision.SelectedGroups = 0;
    for (const TDuplicateChoice& choice : decision.Chosen) {
      const std::int32_t group = groupOfRow[static_cast<std::size_t>(choice.Row)];
      if (group < 0 || groupSeen[static_cast<std::size_t>(group)]) continue;
      groupSeen[static_cast<std::size_t>(group)] = true;
      ++decision.SelectedGroups;
    }
  }
  last.Summary = SummaryOf(decision, FOptions.Copies);
}

void TUEBackThread::ExecuteFileOperation() {
  if (FOptions.CancelState == nullptr) return;
  RunFileOperation(
      FOptions.FileOperation, FOptions.CancelState->Cancelled, FOptions.TrashDataHome,
      [this](std::unique_ptr<TFileOpBatch> batch) { Post(new TUEBatchEvent(std::move(batch))); });
}
