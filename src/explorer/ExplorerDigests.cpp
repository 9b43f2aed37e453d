// "Show Hashes" and the duplicate commands ("Select Dupes", "Select Unique", "Select Dupe
// Folders"): starting the two row passes of the background thread and
// taking their digests and selections on the interface thread.

#include <QCoreApplication>
#include <QItemSelection>
#include <QItemSelectionModel>

#include "core/ProgressClock.h"
#include "core/UEEvents.h"
#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/DigestCache.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_set>
#include <utility>

namespace {

// The rows of the list in their current order: what a pass walks.
std::vector<TFileRecord*> RowsInListOrder(const TFileListModel& model) {
  std::vector<TFileRecord*> rows;
  rows.reserve(static_cast<std::size_t>(model.rowCount()));
  for (int row = 0; row < model.rowCount(); ++row) rows.push_back(model.Record(row));
  return rows;
}

}  // namespace

// The status text once a digest pass has ended. After a cancel it says how far the Hash column
// got (N of the M listed files hold a digest); otherwise the usual summary.
QString TUniversalExplorerForm::DigestPassClosingText() const {
  const TFileListModel& model = *FileListView->Model();
  const int rows = model.rowCount();
  if (FCancelState->Cancelled) {
    int digested = 0;
    for (int row = 0; row < rows; ++row) digested += model.Record(row)->HasDigest() ? 1 : 0;
    if (digested < rows)
      return QStringLiteral("Cancelled: %1 of %2 files digested.").arg(digested).arg(rows);
  }
  return ViewingStatusText(rows, FTotalBytes);
}

QString TUniversalExplorerForm::WithDigestCacheNote(const QString& text) const {
  return FDigestCacheNote.isEmpty() ? text : text + QLatin1Char(' ') + FDigestCacheNote;
}

QByteArray TUniversalExplorerForm::DigestCachePath() const {
  return rememberDigestsMnu->isChecked() ? TDigestCache::DefaultPath() : QByteArray();
}

void TUniversalExplorerForm::ForgetRememberedDigests() {
  if (FTaskRunning) return;
  // The digests the rows hold stay: they were read in this run.
  TDigestCache cache;
  if (cache.Open(TDigestCache::DefaultPath()) && cache.ForgetAll())
    SetStatusText(QStringLiteral("Remembered digests forgotten."));
  else if (cache.Trouble() == TDigestCache::TTrouble::Busy)
    SetStatusText(QStringLiteral("Remembered digests not forgotten: another Veskora holds them."));
  else
    SetStatusText(QStringLiteral("Remembered digests not forgotten: the cache cannot be written."));
}

void TUniversalExplorerForm::ShowHashesToggled() {
  // Releasing the button leaves the digests in the rows and in the column.
  if (Command(TCommand::ShowHashes)->isChecked()) GetMD5Hashes();
}

TKeepRule TUniversalExplorerForm::CheckedKeepRule() const {
  for (int rule = 0; rule < kKeepRuleCount; ++rule)
    if (KeepRuleItems[rule]->isChecked()) return TKeepRule(rule);
  return TKeepRule::LastInList;
}

void TUniversalExplorerForm::GetMD5Hashes() {
  if (FTaskRunning) return;
  TBackThreadOptions options = TBackThreadOptions::Pass(btmHashes, this, FCancelState.get(),
                                                        RowsInListOrder(*FileListView->Model()));
  options.DigestCachePath = DigestCachePath();
  FDigestCacheNote.clear();
  RunBackgroundTask(
      btmHashes, std::make_unique<TUEBackThread>(std::move(options)),
      QStringLiteral("Getting MD5 Hashes..."),
      [this] {
        // Down means every file's digest is shown: a pass cut short releases it, and the next
        // press digests them all.
        if (FCancelState->Cancelled) Command(TCommand::ShowHashes)->setChecked(false);
      },
      [this] { return WithDigestCacheNote(DigestPassClosingText()); });
}

void TUniversalExplorerForm::RunCopyCommand(TCopyCommand command) {
  if (FTaskRunning) return;
  TFileListModel& model = *FileListView->Model();
  std::vector<TFileRecord*> rows = RowsInListOrder(model);
  // The worker reads the digests from this snapshot, never from the records, which only the
  // interface thread writes.
  std::vector<std::optional<TDigestInfo>> known;
  known.reserve(rows.size());
  for (const TFileRecord* record : rows)
    known.push_back(record->DigestInfo ? std::optional<TDigestInfo>(*record->DigestInfo)
                                       : std::nullopt);
  // Whatever the user had selected is gone; the pass selects anew, and what an earlier pass
  // chose or grouped no longer holds.
  FileListView->selectionModel()->clearSelection();
  FKeptTwins.clear();
  model.ClearCopyGroups();
  TBackThreadOptions options =
      TBackThreadOptions::Pass(btmDuplicates, this, FCancelState.get(), std::move(rows));
  options.KnownDigests = std::move(known);
  options.DigestCachePath = DigestCachePath();
  FDigestCacheNote.clear();
  TCopyCommandOptions& copies = options.Copies;
  copies.Command = command;
  copies.Keep.IncludeEmpty = includeEmptyFilesMnu->isChecked();
  copies.Keep.Rule = CheckedKeepRule();
  copies.Keep.AvoidCopyNames = avoidCopyNamesMnu->isChecked();
  copies.Keep.ReferenceFolders = ReferenceFolders();
  copies.ListedFolder = FLastListedFolder;
  FPendingChoices.clear();
  FPendingAlone.clear();
  FPendingGroups.clear();
  FDupesSummary.reset();
  const TKeepRule rule = copies.Keep.Rule;
  const bool avoid = copies.Keep.AvoidCopyNames;
  static const QString kCaptions[] = {QStringLiteral("Highlighting Duplicate Files..."),
                                      QStringLiteral("Highlighting Unique Files..."),
                                      QStringLiteral("Highlighting Duplicate Folders...")};
  RunBackgroundTask(
      btmDuplicates, std::make_unique<TUEBackThread>(std::move(options)),
      kCaptions[static_cast<std::size_t>(command)], [this] { ApplyPendingSelection(); },
      [this, rule, avoid] {
        // A pass that ran to its end says what it selected and by which rule.
        return WithDigestCacheNote(FDupesSummary ? DupesStatusText(*FDupesSummary, rule, avoid)
                                                 : DigestPassClosingText());
      });
}

void TUniversalExplorerForm::ApplyPendingSelection() {
  std::vector<TDuplicateOutcome> choices = std::exchange(FPendingChoices, {});
  std::vector<TFileRecord*> alone = std::exchange(FPendingAlone, {});
  std::vector<TGroupMarkOf> groups = std::exchange(FPendingGroups, {});
  TFileListModel& model = *FileListView->Model();
  std::vector<int> rows;
  rows.reserve(choices.size() + alone.size());
  FKeptTwins.reserve(choices.size());
  for (TDuplicateOutcome& choice : choices) {
    const int row = model.RowOf(choice.Row);
    if (row < 0) continue;
    rows.push_back(row);
    FKeptTwins.insert_or_assign(choice.Row, std::move(choice.Twin));
  }
  for (TFileRecord* record : alone)
    if (const int row = model.RowOf(record); row >= 0) rows.push_back(row);
  if (!groups.empty()) {
    for (const TGroupMarkOf& mark : groups) {
      mark.Row->CopyGroup = mark.Group;
      mark.Row->KeptInGroup = mark.Kept;
    }
    model.CopyGroupsChanged();
  }
  SelectOnlyRows(std::move(rows));
}

void TUniversalExplorerForm::SelectOnlyRows(std::vector<int> rows) {
  QItemSelectionModel& selectionModel = *FileListView->selectionModel();
  // Emptied first, so the model compares the new ranges with an empty selection instead of
  // range by range with the old one.
  selectionModel.clearSelection();
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  // Neighbouring rows make one range, so the selection is as small as it can be.
  const TFileListModel& model = *FileListView->Model();
  QItemSelection selection;
  const int lastColumn = model.columnCount() - 1;
  for (std::size_t first = 0; first < rows.size();) {
    std::size_t last = first;
    while (last + 1 < rows.size() && rows[last + 1] <= rows[last] + 1) ++last;
    selection.append(
        QItemSelectionRange(model.index(rows[first], 0), model.index(rows[last], lastColumn)));
    first = last + 1;
  }
  selectionModel.select(selection, QItemSelectionModel::Select);
}

void TUniversalExplorerForm::WatchKeptTwins() {
  TFileListModel* model = FileListView->Model();
  connect(model, &TFileListModel::RecordsAboutToBeFreed, this,
          [this](const TRecordRelease& release) {
            if (release.All) {
              FKeptTwins.clear();
              FPendingChoices.clear();
              FPendingAlone.clear();
              FPendingGroups.clear();
              return;
            }
            if (FKeptTwins.empty() && FPendingChoices.empty() && FPendingAlone.empty() &&
                FPendingGroups.empty())
              return;
            const std::unordered_set<const TFileRecord*> gone(release.Records.begin(),
                                                              release.Records.end());
            for (const TFileRecord* record : gone) FKeptTwins.erase(record);
            std::erase_if(FPendingChoices, [&gone](const TDuplicateOutcome& choice) {
              return gone.count(choice.Row) != 0;
            });
            std::erase_if(FPendingAlone,
                          [&gone](const TFileRecord* record) { return gone.count(record) != 0; });
            std::erase_if(FPendingGroups,
                          [&gone](const TGroupMarkOf& mark) { return gone.count(mark.Row) != 0; });
          });
}

void TUniversalExplorerForm::ApplyDigestBatch(TDigestBatch& batch) {
  TFileListModel& model = *FileListView->Model();
  for (const auto& [record, digest] : batch.Digests) {
    const int row = model.RowOf(record);
    if (row < 0) continue;
    // Kept whole, with the time of its read: "Select Dupes" reuses a digest only when it was
    // read long enough after its file's last change.
    if (digest)
      record->DigestInfo = std::make_unique<const TDigestInfo>(*digest);
    else
      record->ClearHash();
    model.RecordChanged(row, fcHash);
  }
  if (batch.Summary) FDupesSummary = batch.Summary;
  if (!batch.CacheNote.isEmpty()) FDigestCacheNote = batch.CacheNote;
  // Only the duplicate pass chooses rows; they are selected when the pass ends.
  std::move(batch.Selected.begin(), batch.Selected.end(), std::back_inserter(FPendingChoices));
  std::move(batch.SelectedAlone.begin(), batch.SelectedAlone.end(),
            std::back_inserter(FPendingAlone));
  std::move(batch.Groups.begin(), batch.Groups.end(), std::back_inserter(FPendingGroups));
}
