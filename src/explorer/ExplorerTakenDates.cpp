// The Taken column's dates on the window: read after each listing, in the background.

#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/TakenDatesReader.h"
#include "explorer/UniversalExplorerForm.h"

void TUniversalExplorerForm::CreateTakenDates() {
  // A background task owns the status text while it runs: the reader's counts wait for it.
  FTakenDates = std::make_unique<TTakenDatesReader>(
      FileListView->Model(), FFileTypeIndex.get(),
      [this](const QString& text) {
        if (!FTaskRunning) SetStatusText(text);
      },
      [this] { return StatusText(); });
}
