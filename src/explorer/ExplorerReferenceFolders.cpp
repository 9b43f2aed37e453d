// The reference folders of the duplicate commands: "Keep Copies in Folder..." asks for one,
// and each shows as a checked item of the "Select Dupes" drop-down until it is unchecked.

#include <QAction>
#include <QFile>
#include <QMenu>

#include "core/FileColumns.h"
#include "core/VisibleText.h"
#include "explorer/FileCommandAsker.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/ShownPath.h"

#include <algorithm>

void TUniversalExplorerForm::AskReferenceFolder() {
  if (FTaskRunning) return;
  // The chooser opens at the listed folder: the archive is usually a folder of the listing.
  QByteArray start = FLastListedFolder;
  if (start.size() > 1 && start.endsWith('/')) start.chop(1);
  const QString chosen = Asker().AskReferenceFolder(DisplayTextOf(start));
  if (chosen.isEmpty()) return;
  // The dialog gives text; the folder's own bytes are found from it (a name that is not UTF-8).
  QByteArray folder = RawFolderPathOf(chosen);
  if (folder.isEmpty()) folder = QFile::encodeName(chosen);
  AddReferenceFolder(folder);
}

void TUniversalExplorerForm::AddReferenceFolder(const QByteArray& path) {
  QByteArray folder = path;
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  if (folder.isEmpty()) return;
  const std::vector<QByteArray> known = ReferenceFolders();
  if (std::find(known.begin(), known.end(), folder) != known.end()) return;
  auto* item = new QAction(VisibleText(DisplayTextOf(folder)), keepRulesMnu);
  item->setObjectName(QStringLiteral("referenceFolderMnu"));
  item->setData(folder);
  item->setCheckable(true);
  item->setChecked(true);
  item->setToolTip(
      QStringLiteral("Files in this folder are never selected as copies; uncheck "
                     "it to remove the folder."));
  keepRulesMnu->addAction(item);
  ReferenceFolderItems.push_back(item);
  connect(item, &QAction::toggled, this, [this, item](bool checked) {
    if (checked) return;
    std::erase(ReferenceFolderItems, item);
    keepRulesMnu->removeAction(item);
    item->deleteLater();
  });
}

std::vector<QByteArray> TUniversalExplorerForm::ReferenceFolders() const {
  std::vector<QByteArray> folders;
  folders.reserve(ReferenceFolderItems.size());
  for (const QAction* item : ReferenceFolderItems) folders.push_back(item->data().toByteArray());
  return folders;
}
