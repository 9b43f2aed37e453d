#include "core/FileOperations.h"

#include "core/FileRecord.h"

#include "platform/FileCopy.h"
#include "platform/FileLink.h"
#include "platform/Trash.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QtGlobal>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

QString ErrorText(int error) {
  // A listing reaches files at any depth, but the system opens a file by a path of PATH_MAX
  // bytes at most.
  if (error == ENAMETOOLONG)
    return QStringLiteral(
               "the system cannot open it: its path has %1 bytes or more, or its name more "
               "than %2")
        .arg(PATH_MAX)
        .arg(NAME_MAX);
  return qt_error_string(error);
}

// Collects outcomes and hands them over at most every kFileOpBatchMs, and at the end (the
// destructor), so what was done before a cancel or a failure still reaches the window.
class TBatcher {
 public:
  explicit TBatcher(const std::function<void(std::unique_ptr<TFileOpBatch>)>& handOver)
      : FHandOver(handOver) {}
  ~TBatcher() { Flush(); }
  TBatcher(const TBatcher&) = delete;
  TBatcher& operator=(const TBatcher&) = delete;

  TFileOpBatch& Batch() { return *FBatch; }
  void MaybeFlush() {
    if (Clock::now() - FLast >= std::chrono::milliseconds(kFileOpBatchMs)) Flush();
  }
  void Flush() {
    FLast = Clock::now();
    auto next = std::make_unique<TFileOpBatch>();
    next->Processed = FBatch->Processed;
    next->Visited = FBatch->Visited;
    next->Skipped = FBatch->Skipped;
    next->Bytes = FBatch->Bytes;
    next->Freed = FBatch->Freed;
    FHandOver(std::exchange(FBatch, std::move(next)));
  }

 private:
  using Clock = std::chrono::steady_clock;
  const std::function<void(std::unique_ptr<TFileOpBatch>)>& FHandOver;
  std::unique_ptr<TFileOpBatch> FBatch = std::make_unique<TFileOpBatch>();
  Clock::time_point FLast = Clock::now();
};

// What this command's own trashing did to a file listed under more than one path (hard links,
// one file reached through a bind mount). Moving one link into the trash moves the file's change
// time and nothing else, so its other links still hold what was compared. Per file: the state it
// had before the command first trashed a link of it, and its state after the latest such move.
struct TOwnChange {
  TFileState Before;
  TFileState After;
};
struct TIdentityHash {
  std::size_t operator()(const TFileIdentity& identity) const {
    return std::hash<std::uint64_t>()(identity.Device) * 0x9E3779B97F4A7C15ull ^
           std::hash<std::uint64_t>()(identity.Inode);
  }
};
using TOwnChanges = std::unordered_map<TFileIdentity, TOwnChange, TIdentityHash>;

// The listed identities that more than one job has: only their files can be changed by the
// command before another job of theirs is checked.
std::unordered_set<TFileIdentity, TIdentityHash> IdentitiesListedTwice(
    const std::vector<TFileJob>& jobs) {
  std::unordered_set<TFileIdentity, TIdentityHash> seen, twice;
  for (const TFileJob& job : jobs) {
    if (job.Record->Listed == TFileIdentity{}) continue;
    if (!seen.insert(job.Record->Listed).second) twice.insert(job.Record->Listed);
  }
  return twice;
}

// Records that a link of the file was just moved to the trash: `before` as checked just
// before, `after` as the trashed link shows it now. Anything beyond the change time moved
// means someone else changed the file meanwhile, which is not the command's own doing.
void NoteOwnChange(TOwnChanges& changes, const TFileState& before,
                   const std::optional<TFileState>& after) {
  if (!after || after->Identity != before.Identity || after->Size != before.Size ||
      after->ModifiedNs != before.ModifiedNs || after->IsRegular != before.IsRegular)
    return;
  const auto [found, added] = changes.try_emplace(before.Identity, TOwnChange{before, *after});
  if (added) return;
  if (found->second.After == before)
    found->second.After = *after;
  else
    found->second = {before, *after};
}

// Why a listed row may not be trashed now, or an empty text when it may. The path must still
// name the file that was listed (a folder put in its place is never trashed whole), and a row
// chosen by "Select Dupes" must still hold what was compared while its kept copy still exists
// with the state it had then; a change the command itself made by trashing another link of the
// same file does not count. One lstat, plus a stat for a link or a chosen row, plus a stat of
// the kept copy. `state` receives the file's state (links followed) when it was looked at.
QString WhyNotTrash(const TFileJob& job, const TOwnChanges& ownChanges,
                    std::optional<TFileState>& state) {
  const TFileRecord& record = *job.Record;
  struct stat own;
  if (::lstat(record.Path.constData(), &own) != 0) return ErrorText(errno);
  if (S_ISDIR(own.st_mode)) return QStringLiteral("now a folder, not the file that was listed");
  if (S_ISLNK(own.st_mode) || job.Kept) state = FileStateOf(record.Path);
  // A link is listed as its target; a dangling one as itself.
  const TFileIdentity identity = S_ISLNK(own.st_mode) && state
                                     ? state->Identity
                                     : TFileIdentity{static_cast<std::uint64_t>(own.st_dev),
                                                     static_cast<std::uint64_t>(own.st_ino)};
  if (record.Listed != TFileIdentity{} && identity != record.Listed)
    return QStringLiteral("no longer the file that was listed");
  if (!job.Kept) return {};
  const std::optional<TFileState> kept = FileStateOf(job.Kept->Path);
  if (!kept || *kept != job.Kept->KeptState) return QStringLiteral("kept copy changed");
  TFileState compared = job.Kept->OwnState;
  const auto changed = ownChanges.find(compared.Identity);
  if (changed != ownChanges.end() && changed->second.Before == compared)
    compared = changed->second.After;
  if (!state || *state != compared)
    return QStringLiteral("changed since it was compared with its kept copy");
  return {};
}

QString CopyFailureText(const TCopyOutcome& outcome) {
  switch (outcome.Result) {
    case cprSourceUnreadable:
      return outcome.Error ? ErrorText(outcome.Error) : QStringLiteral("could not be read");
    case cprNotListedFile:
      return QStringLiteral("no longer the file that was listed");
    case cprNotRegularFile:
      return QStringLiteral("not a regular file");
    case cprSameFile:
      return QStringLiteral("the file it would replace is the file itself");
    case cprTargetFailed:
      return outcome.Error ? ErrorText(outcome.Error)
                           : QStringLiteral("the destination could not take the copy");
    case cprNoTrash:
      return QStringLiteral("the file of that name could not be moved to the trash");
    default:
      return {};
  }
}

QString LinkFailureText(const TLinkOutcome& outcome) {
  switch (outcome.Result) {
    case lkCopyUnreadable:
      return outcome.Error ? ErrorText(outcome.Error) : QStringLiteral("could not be read");
    case lkKeptUnreadable:
      return QStringLiteral("its kept copy could not be read: ") +
             (outcome.Error ? ErrorText(outcome.Error) : QStringLiteral("not a regular file"));
    case lkCopyChanged:
      return QStringLiteral("changed since it was compared with its kept copy");
    case lkKeptChanged:
      return QStringLiteral("kept copy changed");
    case lkCopyIsLink:
      return QStringLiteral("a symbolic link, left as it is");
    case lkCopyHasNames:
      return QStringLiteral("it has other names (hard links) that would keep its data");
    case lkOtherFileSystem:
      return QStringLiteral("on another file system than its kept copy");
    case lkOtherOwner:
      return QStringLiteral("its kept copy has another owner, group or permissions");
    case lkBytesDiffer:
      return QStringLiteral("its bytes differ from its kept copy's");
    case lkNotSupported:
      return QStringLiteral("its file system cannot share data between files");
    case lkFailed:
      return ErrorText(outcome.Error);
    default:
      return {};
  }
}

// Each row chosen by "Select Dupes" is replaced by a link to its kept copy; rows selected by
// hand have none and are only reported. A kept file that this command already gave a new name
// (a hard link moves its change time) still counts as unchanged, as for the delete.
void RunLink(const TFileOperation& operation, const std::atomic<bool>& cancelled,
             const QByteArray& trashDataHome, TBatcher& batcher) {
  TTrash trash(trashDataHome);
  TOwnChanges ownChanges;
  for (const TFileJob& job : operation.Jobs) {
    if (cancelled.load(std::memory_order_relaxed)) break;
    QString reason;
    TLinkOutcome outcome;
    TFileState keptBefore;
    if (!job.Kept) {
      reason = QStringLiteral("no kept copy: select with Select Dupes");
    } else {
      TLinkRequest request;
      request.CopyPath = job.Record->Path;
      request.KeptPath = job.Kept->Path;
      request.CopyState = job.Kept->OwnState;
      request.KeptState = job.Kept->KeptState;
      const auto changed = ownChanges.find(request.KeptState.Identity);
      if (changed != ownChanges.end() && changed->second.Before == request.KeptState)
        request.KeptState = changed->second.After;
      keptBefore = request.KeptState;
      request.Cancelled = &cancelled;
      request.LeftoversInto = &trash;
      outcome = operation.Link == laShareData ? ShareDataWith(request) : ReplaceByHardLink(request);
      // A file whose comparison the cancel cut short is no failure: it was simply not done.
      if (outcome.Result == lkCancelled) break;
      if (outcome.Result == lkLinked)
        NoteOwnChange(ownChanges, keptBefore, outcome.KeptNow);
      else
        reason = LinkFailureText(outcome);
    }
    TFileOpBatch& batch = batcher.Batch();
    ++batch.Visited;
    if (reason.isEmpty()) {
      ++batch.Processed;
      batch.Freed += outcome.Freed;
      batch.Done.push_back(job.Record);
      batch.Relisted.push_back({job.Record, outcome.CopyNow.Identity});
    } else {
      batch.Failures.push_back({job.Record->Path, reason});
    }
    batcher.MaybeFlush();
  }
}

void RunDelete(const TFileOperation& operation, const std::atomic<bool>& cancelled,
               const QByteArray& trashDataHome, TBatcher& batcher) {
  TTrash trash(trashDataHome);
  const auto listedTwice = IdentitiesListedTwice(operation.Jobs);
  TOwnChanges ownChanges;
  for (const TFileJob& job : operation.Jobs) {
    if (cancelled.load(std::memory_order_relaxed)) break;
    TFileOpBatch& batch = batcher.Batch();
    std::optional<TFileState> before;
    QString reason = WhyNotTrash(job, ownChanges, before);
    if (reason.isEmpty()) {
      const bool watch = listedTwice.count(job.Record->Listed) != 0;
      if (watch && !before) before = FileStateOf(job.Record->Path);
      QByteArray trashedPath;
      switch (trash.MoveToTrash(job.Record->Path, watch ? &trashedPath : nullptr)) {
        case trMoved:
          if (watch && before) NoteOwnChange(ownChanges, *before, FileStateOf(trashedPath));
          break;
        case trNotFound:
          reason = ErrorText(ENOENT);
          break;
        case trNoTrash:
          reason = QStringLiteral("no trash can take it on its file system");
          break;
      }
    }
    ++batch.Visited;
    if (reason.isEmpty()) {
      ++batch.Processed;
      batch.Done.push_back(job.Record);
    } else {
      batch.Failures.push_back({job.Record->Path, reason});
    }
    batcher.MaybeFlush();
  }
}

void RunCopy(const TFileOperation& operation, const std::atomic<bool>& cancelled,
             const QByteArray& trashDataHome, TBatcher& batcher) {
  TTrash trash(trashDataHome);
  std::int64_t bytesBefore = 0;
  for (const TFileJob& job : operation.Jobs) {
    if (cancelled.load(std::memory_order_relaxed)) break;
    if (job.Placement == cpSkip) {
      // What the user chose is no failure: only counted.
      TFileOpBatch& batch = batcher.Batch();
      ++batch.Visited;
      ++batch.Skipped;
      batcher.MaybeFlush();
      continue;
    }
    TCopyRequest request;
    const TFileRecord& record = *job.Record;
    request.SourcePath = record.Path;
    // A file the command itself put under a listed path (a namesake it replaced) is not the
    // listed file, and is not copied as if it were.
    request.Listed = record.Listed;
    request.Folder = operation.Folder;
    request.Name = FileNameOf(record.Path);
    request.KeepBoth = job.Placement == cpKeepBoth;
    request.ReplaceInto = job.Placement == cpReplace ? &trash : nullptr;
    request.LeftoversInto = &trash;
    request.Cancelled = &cancelled;
    request.OnBytes = [&](std::int64_t copied) {
      batcher.Batch().Bytes = bytesBefore + copied;
      batcher.MaybeFlush();
    };
    const TCopyOutcome outcome = CopyFileToFolder(request);
    // A file cut short by the cancel is no failure: it was simply not done.
    if (outcome.Result == cprCancelled) break;
    TFileOpBatch& batch = batcher.Batch();
    bytesBefore += record.Size;
    batch.Bytes = bytesBefore;
    ++batch.Visited;
    if (outcome.Result == cprCopied) {
      ++batch.Processed;
      batch.Done.push_back(job.Record);
      if (outcome.AttributesError)
        batch.Failures.push_back(
            {record.Path,
             QStringLiteral("copied, but its permissions and times could not be kept: ") +
                 ErrorText(outcome.AttributesError)});
    } else {
      batch.Failures.push_back({record.Path, CopyFailureText(outcome)});
    }
    batcher.MaybeFlush();
  }
  // Durable before the report: one sync of the destination's file system for the command.
  if (batcher.Batch().Processed > 0) {
    if (const int error = SyncFileSystemOf(operation.Folder))
      batcher.Batch().Failures.push_back(
          {operation.Folder,
           QStringLiteral("the copies could not be flushed to disk: ") + ErrorText(error)});
  }
}

}  // namespace

std::unordered_set<QByteArray> FolderEntryNames(const QByteArray& folder) {
  std::unordered_set<QByteArray> names;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.insert(QByteArray(entry->d_name));
  }
  ::closedir(dir);
  return names;
}

QByteArray FileNameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

int CountNameClashes(const std::vector<QByteArray>& names,
                     const std::unordered_set<QByteArray>& existing) {
  std::unordered_set<QByteArray> seen;
  int clashes = 0;
  for (const QByteArray& name : names)
    if (existing.count(name) || !seen.insert(name).second) ++clashes;
  return clashes;
}

std::vector<TCopyPlacement> PlanCopyPlacements(const std::vector<QByteArray>& names,
                                               const std::unordered_set<QByteArray>& existing,
                                               TClashAnswer answer) {
  std::vector<TCopyPlacement> placements;
  placements.reserve(names.size());
  std::unordered_set<QByteArray> written;
  for (const QByteArray& name : names) {
    TCopyPlacement placement = cpNew;
    if (written.count(name))
      placement = answer == caSkip ? cpSkip : cpKeepBoth;
    else if (existing.count(name))
      placement = answer == caReplace ? cpReplace : answer == caKeepBoth ? cpKeepBoth : cpSkip;
    if (placement != cpSkip) written.insert(name);
    placements.push_back(placement);
  }
  return placements;
}

TDeleteQuestion MakeDeleteQuestion(std::int64_t files, std::int64_t bytes) {
  TDeleteQuestion question;
  question.Title = QStringLiteral("Delete Selected Files?");
  question.Text = QStringLiteral("Do you want to delete all selected files? ");
  if (files <= 0) return question;
  // Decimal units, as the desktop's file managers show sizes.
  const QString size = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
  question.Informative = files == 1
                             ? QStringLiteral(
                                   "1 file, %1, will be moved to the trash. It can be restored "
                                   "from there.")
                                   .arg(size)
                             : QStringLiteral(
                                   "%1 files, %2, will be moved to the trash. They can be "
                                   "restored from there.")
                                   .arg(files)
                                   .arg(size);
  return question;
}

TLinkQuestion MakeLinkQuestion(std::int64_t files, std::int64_t bytes, std::int64_t selected,
                               bool shareDataDefault) {
  TLinkQuestion question;
  question.Title = QStringLiteral("Link Files");
  question.Files = files;
  question.ShareDataDefault = shareDataDefault;
  const QString size = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
  question.Text =
      QStringLiteral("Replace %1 copies (%2) by links to the copies kept?").arg(files).arg(size);
  QString informative = QStringLiteral(
      "Share Data keeps each copy a file of its own (its name, owner, permissions and times, and "
      "later changes stay its own) and makes it share the blocks of the kept copy; only some "
      "file systems (Btrfs, XFS) can. Hard Link makes each copy's name a second name of the kept "
      "file: a change through either name shows under both. Files whose bytes differ are left "
      "as they are. Nothing goes to the trash.");
  if (selected > files)
    informative += QStringLiteral(
                       " %1 selected files have no kept copy (they were not selected by Select "
                       "Dupes) and stay as they are.")
                       .arg(selected - files);
  question.Informative = informative;
  return question;
}

QString LinkedStatusText(std::int64_t linked, std::int64_t freed) {
  return QStringLiteral("%1 files linked, %2 freed.")
      .arg(linked)
      .arg(QLocale().formattedDataSize(freed, 1, QLocale::DataSizeSIFormat));
}

TFileOpReport MakeFileOpReport(TSelectedFilesAction action, std::int64_t processed,
                               std::int64_t total, bool cancelled,
                               std::vector<TFileOpFailure> failures, std::int64_t skipped) {
  TFileOpReport report;
  if (!cancelled && failures.empty()) return report;
  const bool copy = action == sfaCopy;
  const QString counts = QStringLiteral("%1 of %2 files").arg(processed).arg(total);
  if (action == sfaLink) {
    report.Title = QStringLiteral("Link Files");
    report.Text =
        (cancelled ? QStringLiteral("Linking was cancelled after ") : QStringLiteral("Linked ")) +
        counts + QStringLiteral(".");
    if (!failures.empty())
      report.Text +=
          QStringLiteral(" The details list each file that was left as it is, with the reason.");
  } else {
    report.Title = copy ? QStringLiteral("Copy Files") : QStringLiteral("Delete Files");
    if (cancelled)
      report.Text = (copy ? QStringLiteral("Copying was cancelled after ")
                          : QStringLiteral("Deleting was cancelled after ")) +
                    counts + QStringLiteral(".");
    else
      report.Text = (copy ? QStringLiteral("Copied ") : QStringLiteral("Moved ")) + counts +
                    (copy ? QStringLiteral(".") : QStringLiteral(" to the trash."));
    if (skipped > 0) report.Text += QStringLiteral(" %1 skipped, as asked.").arg(skipped);
    if (!failures.empty())
      report.Text +=
          QStringLiteral(" The details list each file that was not %1, with the reason.")
              .arg(copy ? QStringLiteral("copied as asked") : QStringLiteral("moved to the trash"));
  }
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(failures.size()));
  for (const TFileOpFailure& failure : failures)
    lines += QFile::decodeName(failure.Path) + QStringLiteral(": ") + failure.Reason;
  report.Details = lines.join(QLatin1Char('\n'));
  report.Processed = processed;
  report.Total = total;
  report.Cancelled = cancelled;
  report.Failures = std::move(failures);
  return report;
}

void RunFileOperation(const TFileOperation& operation, const std::atomic<bool>& cancelled,
                      const QByteArray& trashDataHome,
                      const std::function<void(std::unique_ptr<TFileOpBatch>)>& handOver) {
  TBatcher batcher(handOver);
  if (operation.Action == sfaDelete)
    RunDelete(operation, cancelled, trashDataHome, batcher);
  else if (operation.Action == sfaLink)
    RunLink(operation, cancelled, trashDataHome, batcher);
  else
    RunCopy(operation, cancelled, trashDataHome, batcher);
}
