// The record-lifetime contract, checked from outside the holders: no holder may keep a record
// the list has freed. Only addresses are compared; a record that might be freed is never read.

#include <QString>

#include <unordered_set>

#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ThumbnailController.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/VeskoraXGraphUtils.h"

QString TUniversalExplorerForm::RecordHoldersFault() const {
  const TFileListModel& model = *FileListView->Model();
  if (QString fault = model.RowNumbersFault(); !fault.isEmpty()) return fault;
  std::unordered_set<const TFileRecord*> listed;
  listed.reserve(static_cast<std::size_t>(model.rowCount()));
  for (int row = 0; row < model.rowCount(); ++row) listed.insert(model.Record(row));
  const auto isListed = [&listed](const TFileRecord* record) { return listed.count(record) != 0; };

  if (FThumbnails)
    if (QString fault = FThumbnails->HoldersFault(isListed); !fault.isEmpty()) return fault;
  if (FTimeline)
    for (const TNWNode* item : FTimeline->Items())
      if ((item->TreeNode && !isListed(item->TreeNode)) || (item->Data && !isListed(item->Data)))
        return QStringLiteral("the timeline holds a record that is not listed");
  if (FSearchNode && !isListed(FSearchNode))
    return QStringLiteral("the search resumes at a record that is not listed");
  for (const auto& [record, twin] : FKeptTwins)
    if (!isListed(record)) return QStringLiteral("a kept twin belongs to a record not listed");
  for (const TDuplicateOutcome& choice : FPendingChoices)
    if (!isListed(choice.Row)) return QStringLiteral("a pending choice is not listed");
  return {};
}
