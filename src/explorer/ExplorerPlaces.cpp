// The commands on where the selected files are: "Open Containing Folder" and "Copy Path".

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "core/FileColumns.h"
#include "core/VisibleText.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/FileManager.h"

namespace {

// File managers open a window or a tab for each folder they are asked to show: a selection
// spread over a whole Flat View would bury the desktop under them.
constexpr std::size_t kMaxFoldersShown = 10;

// The selected files whose folders are among the first kMaxFoldersShown folders met in list
// order.
std::vector<QByteArray> FilesToShow(const std::vector<TFileRecord*>& records) {
  std::vector<QByteArray> folders;
  std::vector<QByteArray> files;
  for (const TFileRecord* record : records) {
    const QByteArray folder = FolderOfPath(record->Path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      if (folders.size() == kMaxFoldersShown) continue;
      folders.push_back(folder);
    }
    files.push_back(record->Path);
  }
  return files;
}

}  // namespace

void TUniversalExplorerForm::OpenContainingFolder() {
  const std::vector<QByteArray> files = FilesToShow(FileListView->SelectedRecords());
  if (files.empty()) return;
  ShowInFileManager(
      files, this, [this, folder = FolderOfPath(files.front())](TShowInFolderOutcome outcome) {
        if (outcome == TShowInFolderOutcome::Failed)
          SetStatusText(QStringLiteral("The folder %1 could not be opened: neither a file manager "
                                       "nor an application for folders answered.")
                            .arg(VisibleText(DisplayTextOf(folder))));
      });
}

void TUniversalExplorerForm::CopySelectedPaths() {
  const std::vector<TFileRecord*> records = FileListView->SelectedRecords();
  // Nothing selected: the clipboard keeps what it holds.
  if (records.empty()) return;
  // One path per line, as the list shows it: a name holding a line break or another invisible
  // character goes out with the list's visible marks, so that no path turns into two lines
  // (pasted into a terminal, two commands).
  QStringList lines;
  lines.reserve(qsizetype(records.size()));
  for (const TFileRecord* record : records) lines += VisibleText(DisplayTextOf(record->Path));
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}
