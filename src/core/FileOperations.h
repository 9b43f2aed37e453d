#pragma once

#include "platform/FileDigest.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

struct TFileRecord;

// What ProcessSelectedFiles does with each selected file.
enum TSelectedFilesAction : std::uint8_t { sfaCopy = 0, sfaDelete = 1, sfaLink = 2 };

// How "Link Files" replaces each copy: its blocks shared with the kept file (the copy stays a
// file of its own), or its name made a hard link of the kept file. Cancel: nothing is done.
enum TLinkAnswer : std::uint8_t { laShareData, laHardLink, laCancel };

// What a row chosen by "Select Dupes" rests on: the file kept in its stead and the states both
// files had when their digests were compared. Deleting the row is sound only while both still
// have those states: the kept file still holds the bytes, and the row still holds them too.
struct TKeptTwin {
  QByteArray Path;
  TFileState KeptState;
  TFileState OwnState;
};

// Where a copy goes when its name is taken.
enum TCopyPlacement : std::uint8_t {
  cpNew,       // no clash: the name as it is (a file that appears meanwhile is kept both)
  cpReplace,   // the file of that name goes to the trash first
  cpKeepBoth,  // the copy takes the next free "name (n).ext"
  cpSkip,      // not copied
};

// The user's answer to a clash of names in the destination.
enum TClashAnswer : std::uint8_t { caReplace, caKeepBoth, caSkip, caCancel };

// One selected file. The worker reads only what never changes after the scan (the record's
// path, size and listed identity), and only while the job is still to do: the window frees a
// record once the worker has handed it back as done, never before. Kept points into the
// window's table of "Select Dupes" choices, whose entries stay until their rows leave the list.
// A zero Listed identity (a record not made by a scan) is not checked.
struct TFileJob {
  TFileRecord* Record = nullptr;
  const TKeptTwin* Kept = nullptr;   // delete, link: the row was chosen by "Select Dupes"
  TCopyPlacement Placement = cpNew;  // copy
};

// A whole command: the files in list order, and for a copy the destination folder.
struct TFileOperation {
  TSelectedFilesAction Action = sfaCopy;
  QByteArray Folder;
  TLinkAnswer Link = laHardLink;  // link: how
  std::vector<TFileJob> Jobs;
};

// A row whose path a link gave another file: the file now under it (a hard link: the kept one).
struct TRelistedRow {
  TFileRecord* Record = nullptr;
  TFileIdentity Listed;
};

struct TFileOpFailure {
  QByteArray Path;
  QString Reason;
};

// What the worker hands over, at most every kFileOpBatchMs and at the end. Counters are totals
// since the command began; Done and Failures are new since the previous batch.
struct TFileOpBatch {
  std::vector<TFileRecord*> Done;      // copied, moved to the trash (to leave the list), or linked
  std::vector<TRelistedRow> Relisted;  // link: new identities of rows that stay listed
  std::vector<TFileOpFailure> Failures;
  std::int64_t Processed = 0;  // files done so far
  std::int64_t Visited = 0;    // files done, failed or skipped so far
  std::int64_t Skipped = 0;    // files skipped because the user chose Skip (copy), so far
  std::int64_t Bytes = 0;      // bytes copied so far (copy)
  std::int64_t Freed = 0;      // bytes the links gave back so far (link)
};

inline constexpr int kFileOpBatchMs = 50;

// What the window says when a copy, delete or link ends with files not processed, or was cancelled.
struct TFileOpReport {
  QString Title;
  QString Text;
  QString Details;  // one line per file not processed: its path and the reason
  std::int64_t Processed = 0;
  std::int64_t Total = 0;
  bool Cancelled = false;
  std::vector<TFileOpFailure> Failures;
};

// The report of a command that processed `processed` of `total` files; none is needed (an
// empty Title) when every file was processed and nothing was cancelled. Files skipped because
// the user chose Skip (`skipped`, counted in `total`) are no failure and need no report: they
// are only counted in one that is made for other reasons.
TFileOpReport MakeFileOpReport(TSelectedFilesAction action, std::int64_t processed,
                               std::int64_t total, bool cancelled,
                               std::vector<TFileOpFailure> failures, std::int64_t skipped = 0);

// The question before "Link Files": how many of the selected rows have a kept copy to link to,
// their bytes, and whether every one of their file systems can share data (then "Share Data" is
// the default answer, else "Hard Link").
struct TLinkQuestion {
  QString Title;
  QString Text;
  QString Informative;
  std::int64_t Files = 0;  // with a kept copy
  bool ShareDataDefault = false;
};
TLinkQuestion MakeLinkQuestion(std::int64_t files, std::int64_t bytes, std::int64_t selected,
                               bool shareDataDefault);

// The closing status text's end after "Link Files": how many files were linked and the space
// they gave back, in the desktop's decimal units.
QString LinkedStatusText(std::int64_t linked, std::int64_t freed);

// The question before "Delete Files": the fixed question, and below it what will happen to how
// many files of how many bytes, so nobody answers it without knowing the size of the command.
struct TDeleteQuestion {
  QString Title;
  QString Text;
  QString Informative;  // empty when nothing is selected
};
TDeleteQuestion MakeDeleteQuestion(std::int64_t files, std::int64_t bytes);

// The names of a folder's entries; empty when it cannot be read.
std::unordered_set<QByteArray> FolderEntryNames(const QByteArray& folder);

// The file name of a path (what follows the last "/").
QByteArray FileNameOf(const QByteArray& path);

// How many of the files to copy clash: their name stands in the destination, or an earlier
// file of the command has it.
int CountNameClashes(const std::vector<QByteArray>& names,
                     const std::unordered_set<QByteArray>& existing);

// Where each file goes under the user's answer. A file the command writes is never replaced
// by a later file of the same command: under Skip later namesakes are skipped (the first keeps
// the name), under Replace and Keep Both they are kept both.
std::vector<TCopyPlacement> PlanCopyPlacements(const std::vector<QByteArray>& names,
                                               const std::unordered_set<QByteArray>& existing,
                                               TClashAnswer answer);

// Runs the command's jobs in order until they are done or `cancelled` is set, checking each
// file's state just before it acts (see the .cpp), and hands over batches through `handOver`.
// A copy ends with one sync of the destination's file system. Thread: any; the worker's.
void RunFileOperation(const TFileOperation& operation, const std::atomic<bool>& cancelled,
                      const QByteArray& trashDataHome,
                      const std::function<void(std::unique_ptr<TFileOpBatch>)>& handOver);
