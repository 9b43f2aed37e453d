// The commands on the selected rows: "Select All", "List to Clipboard", "Copy Files", "Delete
// Files" and "Link Files": the questions before a copy, delete or link, the rows that leave the
// list while the worker trashes their files, and the report of what was not done.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "core/ClipboardFormats.h"
#include "core/ProgressClock.h"
#include "core/VisibleText.h"
#include "explorer/FileCommandDialogs.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ProgramLauncherProgress.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/FileLink.h"
#include "platform/ShownPath.h"

namespace {

QString VerbOf(TSelectedFilesAction action) {
  switch (action) {
    case sfaCopy:
      return QStringLiteral("Copying");
    case sfaLink:
      return QStringLiteral("Linking");
    default:
      return QStringLiteral("Deleting");
  }
}

}  // namespace

void TUniversalExplorerForm::SelectAllRows() { FileListView->selectAll(); }

void TUniversalExplorerForm::ListSelectedToClipboard() {
  const std::vector<TFileRecord*> records = FileListView->SelectedRecords();
  // Nothing selected: the clipboard keeps what it holds.
  if (records.empty()) return;

  // The columns as the user sees them: in the header's order, hidden ones left out.
  const QHeaderView* header = FileListView->header();
  const TFileListModel& model = *FileListView->Model();
  std::vector<int> columns;
  QStringList captions;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (column < 0 || header->isSectionHidden(column)) continue;
    columns.push_back(column);
    captions += model.headerData(column, Qt::Horizontal).toString();
  }
  // A snapshot of the rows as they are now; the texts are made when a program asks for them.
  const QLocale locale;
  auto rows = std::make_unique<TClipboardRows>(records, std::move(columns), captions, locale);
  if (std::unique_ptr<QMimeData> data = MakeClipboardData(std::move(rows), locale))
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void TUniversalExplorerForm::CopySelectedFiles() {
  if (FTaskRunning) return;
  const QString folder = Asker().AskCopyFolder();
  if (folder.isEmpty()) return;
  // The dialog gives text; the folder's own bytes are found from it (a name that is not UTF-8).
  bool ambiguous = false;
  QByteArray destination = RawFolderPathOf(folder, &ambiguous);
  if (ambiguous) {
    TFileOpReport refused;
    refused.Title = QStringLiteral("Copy Files");
    refused.Text = QStringLiteral(
                       "Nothing was copied: several folders are shown as \"%1\" (their names "
                       "differ only in characters that cannot be shown), so which one was chosen "
                       "is not known. Rename one of them and choose again.")
                       .arg(VisibleText(folder));
    Asker().ReportFileOperation(refused);
    return;
  }
  if (destination.isEmpty()) destination = QFile::encodeName(folder);
  ProcessSelectedFiles(sfaCopy, destination, FileListView->SelectedRecords());
}

void TUniversalExplorerForm::DeleteSelectedFiles() {
  if (FTaskRunning) return;
  std::int64_t bytes = 0;
  const std::vector<TFileRecord*> records = FileListView->SelectedRecords();
  for (const TFileRecord* record : records) bytes += record->Size;
  const TDeleteQuestion question =
      MakeDeleteQuestion(static_cast<std::int64_t>(records.size()), bytes);
  // The files the question counted are the ones trashed.
  if (Asker().ConfirmDelete(question)) ProcessSelectedFiles(sfaDelete, {}, records);
}

void TUniversalExplorerForm::LinkSelectedFiles() {
  if (FTaskRunning) return;
  const std::vector<TFileRecord*> records = FileListView->SelectedRecords();
  std::int64_t files = 0, bytes = 0;
  // Share Data is offered first only where every file system involved can share blocks: one
  // probe per file system (a copy and its kept file share one, or they cannot be linked).
  std::unordered_map<std::uint64_t, bool> canShare;
  bool shareEverywhere = true;
  for (const TFileRecord* record : records) {
    if (!FKeptTwins.count(record)) continue;
    ++files;
    bytes += record->Size;
    const auto [probe, added] = canShare.try_emplace(record->Listed.Device, false);
    if (added) probe->second = CanShareData(record->Path);
    shareEverywhere = shareEverywhere && probe->second;
  }
  const TLinkQuestion question = MakeLinkQuestion(
      files, bytes, static_cast<std::int64_t>(records.size()), files > 0 && shareEverywhere);
  const TLinkAnswer answer = Asker().AskLink(question);
  if (answer == laCancel) return;
  ProcessSelectedFiles(sfaLink, {}, records, answer);
}

void TUniversalExplorerForm::ProcessSelectedFiles(TSelectedFilesAction action,
                                                  const QByteArray& folder,
                                                  const std::vector<TFileRecord*>& records,
                                                  TLinkAnswer link) {
  if (FTaskRunning) return;
  TFileOperation operation;
  operation.Action = action;
  operation.Folder = folder;
  operation.Link = link;
  operation.Jobs.reserve(records.size());
  std::int64_t totalBytes = 0;
  for (TFileRecord* record : records) {
    TFileJob job;
    job.Record = record;
    if (action == sfaDelete || action == sfaLink) {
      const auto twin = FKeptTwins.find(record);
      if (twin != FKeptTwins.end()) job.Kept = &twin->second;
    }
    totalBytes += record->Size;
    operation.Jobs.push_back(job);
  }

  if (action == sfaCopy && !operation.Jobs.empty()) {
    // Names are settled before anything is copied: one question for every clash.
    std::vector<QByteArray> names;
    names.reserve(operation.Jobs.size());
    for (const TFileJob& job : operation.Jobs) names.push_back(FileNameOf(job.Record->Path));
    const std::unordered_set<QByteArray> existing = FolderEntryNames(folder);
    TClashAnswer answer = caKeepBoth;
    if (const int clashes = CountNameClashes(names, existing); clashes > 0) {
      const int total = static_cast<int>(names.size());
      answer = Asker().AskCopyClash(clashes, total);
      if (answer == caCancel) return;
    }
    const std::vector<TCopyPlacement> placements = PlanCopyPlacements(names, existing, answer);
    for (std::size_t i = 0; i < placements.size(); ++i) operation.Jobs[i].Placement = placements[i];
  }

  FFileOp = TFileOpState();
  FFileOp.Action = action;
  FFileOp.Total = static_cast<std::int64_t>(operation.Jobs.size());
  FFileOp.TotalBytes = totalBytes;

  TBackThreadOptions options;
  options.Mode = action == sfaCopy ? btmCopy : action == sfaLink ? btmLink : btmDelete;
  options.Window = this;
  options.CancelState = FCancelState.get();
  options.FileOperation = std::move(operation);
  options.TrashDataHome = FTrashDataHome;
  // The bar counts percent here, whatever a pass left as its maximum.
  FProgressBar->setRange(0, 100);
  const QString verb = VerbOf(action);
  const TBackThreadMode mode = options.Mode;
  RunBackgroundTask(
      mode, std::make_unique<TUEBackThread>(std::move(options)),
      verb + QStringLiteral(" Selected Files..."),
      [this] {
        // The worker is done with the kept copies it was given.
        for (const TFileRecord* record : std::exchange(FFileOp.Merged, {}))
          FKeptTwins.erase(record);
        ReportFileOperation();
      },
      [this] { return FileOpClosingText(); });
}

void TUniversalExplorerForm::ApplyFileOpBatch(TFileOpBatch& batch) {
  // The rows leave in one removal per run of neighbouring rows; rows that stay keep their
  // selection.
  if (FFileOp.Action == sfaDelete) {
    // The status bar's total is that of the rows still listed.
    for (const TFileRecord* record : batch.Done) FTotalBytes -= record->Size;
    FileListView->Model()->RemoveRecords(batch.Done);
  }
  // A linked row stays, as the file now under its path: a hard-linked one is its kept copy's.
  for (const TRelistedRow& row : batch.Relisted) {
    const auto twin = FKeptTwins.find(row.Record);
    if (twin != FKeptTwins.end() && row.Listed == twin->second.KeptState.Identity)
      FFileOp.Merged.push_back(row.Record);
    row.Record->Listed = row.Listed;
  }
  FFileOp.Freed = batch.Freed;
  std::move(batch.Failures.begin(), batch.Failures.end(), std::back_inserter(FFileOp.Failures));
  FFileOp.Processed = batch.Processed;
  FFileOp.Visited = batch.Visited;
  FFileOp.Skipped = batch.Skipped;

  // A copy moves the bar by bytes, so a large file shows progress too; a delete by files.
  const double done =
      FFileOp.Action == sfaCopy && FFileOp.TotalBytes > 0
          ? static_cast<double>(batch.Bytes) / static_cast<double>(FFileOp.TotalBytes)
      : FFileOp.Total > 0 ? static_cast<double>(batch.Visited) / static_cast<double>(FFileOp.Total)
                          : 0.0;
  FProgressBar->setValue(static_cast<int>(std::lrint(std::clamp(done, 0.0, 1.0) * 100.0)));
  SetLauncherProgressValue(static_cast<std::uint64_t>(FProgressBar->value()),
                           static_cast<std::uint64_t>(FProgressBar->maximum()));
  const QString verb = VerbOf(FFileOp.Action);
  SetStatusText(verb + QStringLiteral(" Selected Files, please wait... (Processed ") +
                QString::number(batch.Processed) + QStringLiteral(" files)."));
}

QString TUniversalExplorerForm::FileOpClosingText() const {
  QString text = ViewingStatusText(FileListView->Model()->rowCount(), FTotalBytes);
  if (FFileOp.Skipped > 0) text += QStringLiteral(" %1 files skipped.").arg(FFileOp.Skipped);
  if (FFileOp.Action == sfaLink)
    text += QLatin1Char(' ') + LinkedStatusText(FFileOp.Processed, FFileOp.Freed);
  return text;
}

void TUniversalExplorerForm::ReportFileOperation() {
  const bool cancelled = FCancelState->Cancelled && FFileOp.Visited < FFileOp.Total;
  const TFileOpReport report =
      MakeFileOpReport(FFileOp.Action, FFileOp.Processed, FFileOp.Total, cancelled,
                       std::exchange(FFileOp.Failures, {}), FFileOp.Skipped);
  if (report.Title.isEmpty()) return;
  // The work is over while the box is up: the status bar says so, not "please wait".
  SetStatusText(FileOpClosingText());
  Asker().ReportFileOperation(report);
}

void TUniversalExplorerForm::SetFileCommandAsker(TFileCommandAsker* asker) { FAsker = asker; }

TFileCommandAsker& TUniversalExplorerForm::Asker() {
  if (FAsker) return *FAsker;
  if (!FDialogs) FDialogs = std::make_unique<TFileCommandDialogs>(this);
  return *FDialogs;
}

void TUniversalExplorerForm::SetOnWorkerStarted(std::function<void()> hook) {
  OnWorkerStarted = std::move(hook);
}

void TUniversalExplorerForm::SetTrashDataHome(const QByteArray& dataHome) {
  FTrashDataHome = dataHome;
}
