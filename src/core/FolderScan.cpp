#include "core/FolderScan.h"

#include "containers/StringIndex.h"
#include "core/FileTime.h"
#include "platform/BlockDevices.h"
#include "platform/FileSystem.h"
#include "platform/ProtectedFiles.h"
#include "platform/Trash.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// A folder that ends after this long since the last hand-over hands over its rows even when
// the batch is small, so the list fills while a scan of many small folders runs.
constexpr auto kHandOverInterval = std::chrono::milliseconds(50);

// How many folders the readers may list ahead of the hand-over. Their rows wait in memory until
// their turn, so this bounds what a scan holds beyond what the list already has; a few hundred
// folders keep every reader busy even where folders differ much in size.
constexpr std::int64_t kFoldersAhead = 512;

// The emitter polls the cancel flag this often while it waits for a folder: whoever sets the
// flag does not know about the scan's threads.
constexpr auto kCancelPoll = std::chrono::milliseconds(10);

struct TViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};

std::string_view ExtOfEntry(const TDirEntry& entry) {
  const QByteArrayView ext =
      ExtOfName(QByteArrayView(entry.Name.data(), qsizetype(entry.Name.size())));
  return std::string_view(ext.data(), std::size_t(ext.size()));
}

std::int64_t UnixMsOf(const TTimeStamp& stamp) { return UnixMsFromTimespec(stamp.Sec, stamp.Nsec); }

std::atomic<TFolderScan::TBeforeFolderHook> gBeforeFolderHook{nullptr};

bool IsNumber(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A trash can of a mounted file system by its name, whoever's it is: "<top>/.Trash-<uid>" or
// "<top>/.Trash/<uid>". `folder` is the parent's path, ending with "/".
bool IsTopDirTrashName(std::string_view folder, std::string_view name) {
  constexpr std::string_view kTrashDash = ".Trash-";
  if (name.substr(0, kTrashDash.size()) == kTrashDash)
    return IsNumber(name.substr(kTrashDash.size()));
  constexpr std::string_view kTrashParent = "/.Trash/";
  return IsNumber(name) && folder.size() >= kTrashParent.size() &&
         folder.substr(folder.size() - kTrashParent.size()) == kTrashParent;
}

}  // namespace

void TFolderScan::SetBeforeFolderHook(TBeforeFolderHook hook) { gBeforeFolderHook = hook; }

int ScanPercent(std::int64_t total, std::int64_t used) {
  if (used <= 0) return 0;
  const double percent = static_cast<double>(total) / static_cast<double>(used) * 100.0;
  // Sizes of sparse or compressed files can pass the used space by far; keep within int.
  return static_cast<int>(std::nearbyint(std::min(percent, 1e9)));
}

int CountSubfolders(const QByteArray& folder, bool includeHidden) {
  TDirListing listing;
  if (!listing.Open(std::string_view(folder.constData(), static_cast<std::size_t>(folder.size()))))
    return 0;
  int folders = 0;
  TDirEntry entry;
  while (listing.Next(entry, true))
    if (entry.Kind == ekFolder && (includeHidden || !entry.IsHidden)) ++folders;
  return folders;
}

std::string OSFolderKey(std::string_view folderPath) {
  std::string key(folderPath);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

void FillOSFolderIndex(TStringIntIndex& index) {
  for (const char* folder :
       {"/usr/", "/opt/", "/boot/", "/etc/", "/proc/", "/sys/", "/dev/", "/run/"})
    index.AddNext(folder);
}

// Every extension met by any reader gets a number, in no particular order; the scan's own
// thread hands each number over with its extension before the first row of that type.
class TFolderScan::TExtTable {
 public:
  explicit TExtTable(const TFileTypeIndex& types) : FTypes(types) {}

  struct TInfo {
    std::int32_t Id = 0;
    int Category = 0;
  };
  TInfo InfoOf(std::string_view ext) {
    const std::lock_guard lock(FLock);
    auto found = FIds.find(ext);
    if (found == FIds.end()) {
      const TInfo info{static_cast<std::int32_t>(FExts.size()), FileTypeOf(FTypes, ext)};
      FExts.emplace_back(ext.data(), static_cast<qsizetype>(ext.size()));
      found = FIds.emplace(std::string(ext), info).first;
    }
    return found->second;
  }
  QByteArray ExtOf(std::int32_t id) {
    const std::lock_guard lock(FLock);
    return FExts[static_cast<std::size_t>(id)];
  }

 private:
  const TFileTypeIndex& FTypes;
  std::mutex FLock;
  std::unordered_map<std::string, TInfo, TViewHash, std::equal_to<>> FIds;
  std::vector<QByteArray> FExts;
};

// Lists one folder at a time into finished records, the filters applied; each record's
// ImageIndex holds its extension's number until the interface thread gives it its image index.
class TFolderScan::TReader {
 public:
  TReader(const TFolderScan& scan, TExtTable& exts) : FScan(scan), FExts(exts) {}

  TDirListing& Listing() { return FListing; }

  // onRow(std::unique_ptr<TFileRecord>) for each row, onFolder(TFolderNode) for each
  // subfolder to enter, both in listing order. Returns the number of entries listed, filtered
  // out or not.
  template <class TOnRow, class TOnFolder>
  std::size_t Read(const QByteArray& path, TOnRow&& onRow, TOnFolder&& onFolder) {
    const TScanOptions& options = FScan.FOptions;
    const std::string_view folder(path.constData(), static_cast<std::size_t>(path.size()));
    if (!FListing.Open(folder)) return 0;
    const bool mayHoldProtected = FScan.FProtectedFiles->FolderMayHold(folder);
    std::string fullPath;
    TDirEntry entry;
    std::size_t entries = 0;
    while (!FScan.FCancelled.load(std::memory_order_relaxed) &&
           FListing.Next(entry, options.FlatView)) {
      ++entries;
      if (entry.Kind == ekFolder) {
        // Folders are entered whatever their system or protection state. A hidden one holds a
        // program's own files (caches, thumbnails, settings), so it is entered only while hidden
        // files are shown. A trash can holds what the user threw away: listing it would offer
        // its files for copying and as duplicates to keep, so only a click on it lists it.
        if ((entry.IsHidden && !options.ShowHidden) || FScan.IsTrashCan(folder, entry)) continue;
        QByteArray subfolder;
        subfolder.reserve(path.size() + static_cast<qsizetype>(entry.Name.size()) + 1);
        subfolder.append(path).append(entry.Name.data(), entry.Name.size()).append('/');
        onFolder(TFolderNode{std::move(subfolder), entry.Device});
        continue;
      }
      if ((entry.IsSystem && !options.ShowSystem) || (entry.IsHidden && !options.ShowHidden))
        continue;
      bool isProtected = false;
      if (mayHoldProtected) {
        fullPath.assign(folder).append(entry.Name);
        isProtected = FScan.FProtectedFiles->IsProtected(fullPath);
        if (isProtected && !options.ShowProtected) continue;
      }
      const TExtTable::TInfo& info = InfoOf(ExtOfEntry(entry));
      if (!options.TypeFilter[static_cast<std::size_t>(info.Category)]) continue;
      auto record = std::make_unique<TFileRecord>();
      FillRecord(*record, path, entry, info.Id, isProtected);
      onRow(std::move(record));
    }
    return entries;
  }

 private:
  // The shared table is asked once per extension and reader.
  const TExtTable::TInfo& InfoOf(std::string_view ext) {
    auto found = FInfos.find(ext);
    if (found == FInfos.end()) found = FInfos.emplace(std::string(ext), FExts.InfoOf(ext)).first;
    return found->second;
  }

  // The one place that turns a listed entry into a record.
  static void FillRecord(TFileRecord& record, const QByteArray& folder, const TDirEntry& entry,
                         std::int32_t extId, bool isProtected) {
    // One allocation of the exact size for the path; the name and the extension are offsets
    // in it.
    const auto nameLength = static_cast<qsizetype>(entry.Name.size());
    QByteArray path(folder.size() + nameLength, Qt::Uninitialized);
    std::memcpy(path.data(), folder.constData(), std::size_t(folder.size()));
    std::memcpy(path.data() + folder.size(), entry.Name.data(), std::size_t(nameLength));
    record.SetPath(std::move(path), folder.size());
    record.Size = entry.Size;
    record.Listed = {entry.Device, entry.Inode};
    record.Modified = UnixMsOf(entry.Modified);
    record.Accessed = UnixMsOf(entry.Accessed);
    record.Created = entry.HasCreated ? UnixMsOf(entry.Created) : kUnknownTime;
    record.ImageIndex = extId;
    record.IsHidden = entry.IsHidden;
    record.IsSystem = entry.IsSystem;
    record.IsReadOnly = entry.IsReadOnly;
    record.IsProtected = isProtected;
  }

  const TFolderScan& FScan;
  TExtTable& FExts;
  TDirListing FListing;
  std::unordered_map<std::string, TExtTable::TInfo, TViewHash, std::equal_to<>> FInfos;
};

struct TFolderScan::TShared {
  // A folder numbered in breadth-first order, and what its reader found in it.
  struct TJob {
    TFolderNode Folder;
    bool Skipped = false;  // a system folder: neither listed nor entered
    bool Read = false;
    std::vector<std::unique_ptr<TFileRecord>> Rows;
    std::vector<TFolderNode> Subfolders;  // until they are numbered
  };
  // The readers of one block device: at most Limit of them read at once, in number order. A
  // device that says it spins has one unless its gauge finds its reads served without seeking.
  struct TDevicePool {
    std::deque<std::int64_t> Pending;  // folder numbers not taken yet
    int Active = 0;
    int Limit = 1;
    bool Spins = false;
    TSeekGauge Gauge;  // of a device that spins

    int LimitFor(int readers) const { return Spins && !Gauge.ReadsWithoutSeeking() ? 1 : readers; }
  };

  std::mutex Lock;
  std::condition_variable WorkReady;   // readers wait for a folder they may take
  std::condition_variable FolderRead;  // the hand-over waits for the next folder
  std::deque<TJob> Jobs;               // Jobs[i] is folder number First + i
  std::int64_t First = 0;              // the next folder to hand on
  std::int64_t Numbered = 0;           // folders below this have numbered their subfolders
  std::unordered_map<std::uint64_t, TDevicePool> Pools;
  int Idle = 0;  // readers waiting on WorkReady
  bool Stop = false;
  std::exception_ptr Error;
};

TFolderScan::TFolderScan(QByteArray folder, const TScanOptions& options,
                         const TFileTypeIndex& fileTypeIndex, const std::atomic<bool>& cancelled,
                         TScanSink& sink)
    : FFolder(std::move(folder)),
      FOptions(options),
      FFileTypeIndex(fileTypeIndex),
      FCancelled(cancelled),
      FSink(sink),
      FProtectedFiles(&SystemProtectedFiles()),
      FReaders(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
      FExts(std::make_unique<TExtTable>(fileTypeIndex)) {}

TFolderScan::~TFolderScan() = default;

void TFolderScan::SetProtectedFiles(const TProtectedFiles& protectedFiles) {
  FProtectedFiles = &protectedFiles;
}

void TFolderScan::SetDriveUsed(std::int64_t usedBytes) { FDriveUsed = usedBytes; }

void TFolderScan::SetBatchRows(std::size_t rows) { FBatchRows = std::max<std::size_t>(rows, 1); }

void TFolderScan::SetReaders(int readers) { FReaders = std::max(readers, 1); }

void TFolderScan::SetSysfsRoot(std::string root) { FSysfsRoot = std::move(root); }

void TFolderScan::SetReadTimeHook(TReadTimeHook hook) { FReadTimeHook = hook; }

std::chrono::nanoseconds TFolderScan::ReadTime(const QByteArray& folder,
                                               std::chrono::steady_clock::time_point start) const {
  const std::chrono::nanoseconds measured = std::chrono::steady_clock::now() - start;
  return FReadTimeHook ? FReadTimeHook(folder, measured) : measured;
}

bool TFolderScan::IsTrashCan(std::string_view folder, const TDirEntry& entry) const {
  return (FHomeTrash && entry.Device == FHomeTrash->Device && entry.Inode == FHomeTrash->Inode) ||
         IsTopDirTrashName(folder, entry.Name);
}

bool TFolderScan::IsOSFolder(const QByteArray& path) const {
  return FOptions.OSFolderIndex &&
         FOptions.OSFolderIndex->ValueOf(OSFolderKey(
             std::string_view(path.constData(), static_cast<std::size_t>(path.size())))) != -1;
}

void TFolderScan::ScanFolderTree() {
  FTotalBytes = 0;
  // Known by its identity, which holds however the path to it is spelled (a link in the home
  // folder's path).
  FHomeTrash.reset();
  struct stat homeTrash {};
  if (FOptions.FlatView && ::stat(TTrash().HomeTrash().constData(), &homeTrash) == 0)
    FHomeTrash = TFileIdentity{std::uint64_t(homeTrash.st_dev), std::uint64_t(homeTrash.st_ino)};
  std::int64_t used = FDriveUsed;
  if (used < 0) {
    const auto space = DriveSpaceOf(std::string_view(FFolder.constData(), FFolder.size()));
    used = space ? space->Total - space->FreeForUser : 0;
  }
  QByteArray root = FFolder;
  if (!root.endsWith('/')) root.append('/');
  std::deque<TFolderNode> queue;
  queue.push_back({root, 0});
  FLastHandOver = std::chrono::steady_clock::now();

  // The root is read here: its listing is the one that may follow a link the user named, and
  // it fixes the file system that every other folder must be on.
  TReader reader(*this, *FExts);
  const auto handOn = [this](std::unique_ptr<TFileRecord> row) { Emit(std::move(row)); };
  const auto enqueue = [&queue](TFolderNode folder) { queue.push_back(std::move(folder)); };
  const bool parallel = FOptions.FlatView && FReaders > 1;
  // Known once the root is read: whether its device says it spins, and while it does, how
  // quick its reads are.
  bool rootKnown = false;
  bool rootSpins = false;
  TSeekGauge rootGauge;
  while (!queue.empty() && !FCancelled.load(std::memory_order_relaxed)) {
    PostProgress(used);
    const QByteArray head = std::move(queue.front().Path);
    queue.pop_front();
    // The folder the user chose is read even when it is a system folder: the index keeps a
    // flat view from entering the system folders below it, not from listing what was asked.
    if (head == root || !IsOSFolder(head)) {
      if (const TBeforeFolderHook hook = gBeforeFolderHook.load(std::memory_order_relaxed))
        hook(head);
      const auto start = std::chrono::steady_clock::now();
      const std::size_t entries = reader.Read(head, handOn, enqueue);
      if (rootSpins) rootGauge.Add(ReadTime(head, start), entries);
      EndOfFolder();
    }
    if (parallel && !queue.empty()) {
      // A spinning disk gets one reader, and one reader is this thread itself: handing rows
      // from a reader thread over to this one would only cost time. Once its reads prove to
      // need no seeks, the readers take over.
      const std::uint64_t rootDevice = reader.Listing().RootDevice();
      if (!rootKnown) {
        rootKnown = true;
        rootSpins = IsRotationalDevice(rootDevice, FSysfsRoot);
      }
      if (!rootSpins || rootGauge.ReadsWithoutSeeking()) {
        ScanInParallel(std::move(queue), rootDevice, used, rootSpins ? &rootGauge : nullptr);
        break;
      }
    }
  }
  // Also after a cancel: every row listed and every file type announced reaches the list.
  HandOver();
}

void TFolderScan::AddJob(TShared& shared, TFolderNode folder) {
  const std::int64_t number = shared.First + static_cast<std::int64_t>(shared.Jobs.size());
  TShared::TJob& job = shared.Jobs.emplace_back();
  job.Skipped = IsOSFolder(folder.Path);
  job.Read = job.Skipped;
  if (!job.Skipped) {
    auto [pool, isNew] = shared.Pools.try_emplace(folder.Device);
    if (isNew) {
      pool->second.Spins = IsRotationalDevice(folder.Device, FSysfsRoot);
      pool->second.Limit = pool->second.LimitFor(FReaders);
    }
    pool->second.Pending.push_back(number);
  }
  job.Folder = std::move(folder);
}

// Gives the subfolders of every folder read so far their numbers, in folder order: a folder's
// subfolders come after those of every folder before it, as in a breadth-first walk.
void TFolderScan::NumberReadFolders(TShared& shared) {
  while (shared.Numbered - shared.First < static_cast<std::int64_t>(shared.Jobs.size())) {
    TShared::TJob& job = shared.Jobs[static_cast<std::size_t>(shared.Numbered - shared.First)];
    if (!job.Read) break;
    std::vector<TFolderNode> subfolders = std::move(job.Subfolders);
    job.Subfolders.clear();
    ++shared.Numbered;
    for (TFolderNode& folder : subfolders) AddJob(shared, std::move(folder));
  }
}

void TFolderScan::ReadersLoop(TShared& shared, std::uint64_t rootDevice) {
  try {
    TReader reader(*this, *FExts);
    reader.Listing().AdoptRoot(rootDevice);
    std::unique_lock lock(shared.Lock);
    for (;;) {
      // The lowest-numbered folder that a reader of its device may take now.
      TShared::TDevicePool* pool = nullptr;
      while (!shared.Stop) {
        const std::int64_t horizon = shared.First + kFoldersAhead;
        for (auto& [device, candidate] : shared.Pools) {
          if (candidate.Active < candidate.Limit && !candidate.Pending.empty() &&
              candidate.Pending.front() < horizon &&
              (!pool || candidate.Pending.front() < pool->Pending.front()))
            pool = &candidate;
        }
        if (pool) break;
        ++shared.Idle;
        shared.WorkReady.wait(lock);
        --shared.Idle;
      }
      if (shared.Stop) return;
      const std::int64_t number = pool->Pending.front();
      pool->Pending.pop_front();
      ++pool->Active;
      const bool spins = pool->Spins;
      const QByteArray path =
          shared.Jobs[static_cast<std::size_t>(number - shared.First)].Folder.Path;
      lock.unlock();

      std::vector<std::unique_ptr<TFileRecord>> rows;
      std::vector<TFolderNode> subfolders;
      const auto start = std::chrono::steady_clock::now();
      const std::size_t entries = reader.Read(
          path, [&rows](std::unique_ptr<TFileRecord> row) { rows.push_back(std::move(row)); },
          [&subfolders](TFolderNode folder) { subfolders.push_back(std::move(folder)); });
      const std::chrono::nanoseconds took =
          spins ? ReadTime(path, start) : std::chrono::nanoseconds(0);

      lock.lock();
      --pool->Active;
      bool widened = false;
      if (spins) {
        // Readers already reading when the reads turn slow finish their folders; no further
        // one starts until the device is down to one.
        pool->Gauge.Add(took, entries);
        const int limit = pool->LimitFor(FReaders);
        widened = limit > pool->Limit;
        pool->Limit = limit;
      }
      // Not handed on yet, so still held: the hand-over only takes folders that are read.
      TShared::TJob& job = shared.Jobs[static_cast<std::size_t>(number - shared.First)];
      job.Rows = std::move(rows);
      job.Subfolders = std::move(subfolders);
      job.Read = true;
      const std::size_t jobsBefore = shared.Jobs.size();
      NumberReadFolders(shared);
      if (number == shared.First) shared.FolderRead.notify_one();
      if (shared.Idle > 0 && (widened || shared.Jobs.size() != jobsBefore))
        shared.WorkReady.notify_all();
    }
  } catch (...) {
    const std::lock_guard lock(shared.Lock);
    if (!shared.Error) shared.Error = std::current_exception();
    shared.Stop = true;
    shared.WorkReady.notify_all();
    shared.FolderRead.notify_all();
  }
}

// The readers list the folders of `queue` and everything below them; this thread hands each
// folder's rows on in number order.
void TFolderScan::ScanInParallel(std::deque<TFolderNode> queue, std::uint64_t rootDevice,
                                 std::int64_t used, const TSeekGauge* rootGauge) {
  TShared shared;
  if (rootGauge) {
    // The root's device keeps what its reads on this thread showed.
    TShared::TDevicePool& pool = shared.Pools[rootDevice];
    pool.Spins = true;
    pool.Gauge = *rootGauge;
    pool.Limit = pool.LimitFor(FReaders);
  }
  for (TFolderNode& folder : queue) AddJob(shared, std::move(folder));
  queue.clear();
  NumberReadFolders(shared);

  std::vector<std::thread> readers;
  // However this ends (done, cancelled, or thrown out of the sink), the readers stop and are
  // joined before the shared state goes away.
  struct TJoinReaders {
    TShared& Shared;
    std::vector<std::thread>& Readers;
    ~TJoinReaders() {
      {
        const std::lock_guard lock(Shared.Lock);
        Shared.Stop = true;
      }
      Shared.WorkReady.notify_all();
      for (std::thread& reader : Readers) reader.join();
    }
  } joinReaders{shared, readers};
  readers.reserve(static_cast<std::size_t>(FReaders));
  for (int i = 0; i < FReaders; ++i)
    readers.emplace_back([this, &shared, rootDevice] { ReadersLoop(shared, rootDevice); });

  std::unique_lock lock(shared.Lock);
  for (;;) {
    while (!shared.Jobs.empty() && !shared.Jobs.front().Read && !shared.Error &&
           !FCancelled.load(std::memory_order_relaxed))
      shared.FolderRead.wait_for(lock, kCancelPoll);
    if (shared.Jobs.empty() || shared.Error || FCancelled.load(std::memory_order_relaxed)) break;
    TShared::TJob job = std::move(shared.Jobs.front());
    shared.Jobs.pop_front();
    ++shared.First;
    if (shared.Idle > 0) shared.WorkReady.notify_all();  // the readers' horizon moved on
    lock.unlock();

    PostProgress(used);
    if (!job.Skipped) {
      if (const TBeforeFolderHook hook = gBeforeFolderHook.load(std::memory_order_relaxed))
        hook(job.Folder.Path);
      for (std::unique_ptr<TFileRecord>& row : job.Rows) {
        if (FCancelled.load(std::memory_order_relaxed)) break;
        Emit(std::move(row));
      }
      EndOfFolder();
    }
    lock.lock();
  }
  const std::exception_ptr error = shared.Error;
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

// Posts the percentage when it is even and differs from the one posted last. Repeating a
// value would show nothing new, and a repeated 0 would restart the window's clock for the
// remaining-time estimate at every folder.
void TFolderScan::PostProgress(std::int64_t used) {
  const int percent = ScanPercent(FTotalBytes, used);
  if (percent % 2 != 0 || percent == FLastPercent) return;
  FLastPercent = percent;
  FSink.OnProgress(percent, 100);
}

void TFolderScan::Emit(std::unique_ptr<TFileRecord> row) {
  AnnounceType(row->ImageIndex);
  FTotalBytes += row->Size;
  FBatch.Rows.push_back(std::move(row));
  if (FBatch.Rows.size() >= FBatchRows) HandOver();
}

void TFolderScan::EndOfFolder() {
  if (!FBatch.Rows.empty() && std::chrono::steady_clock::now() - FLastHandOver >= kHandOverInterval)
    HandOver();
}

// Each type goes to the interface thread once per scan, in the batch of its first row.
void TFolderScan::AnnounceType(std::int32_t type) {
  const auto slot = static_cast<std::size_t>(type);
  if (slot >= FAnnounced.size()) FAnnounced.resize(slot + 1, false);
  if (FAnnounced[slot]) return;
  FAnnounced[slot] = true;
  FBatch.Types.push_back({type, FExts->ExtOf(type)});
}

void TFolderScan::HandOver() {
  FLastHandOver = std::chrono::steady_clock::now();
  if (FBatch.Rows.empty()) return;
  FSink.OnBatch(std::move(FBatch));
  FBatch = TScanBatch();
}
