// Thumbnails on the window: "Show Thumbs", and the window's thumbnail functions, which the
// thumbnail controller carries out.

#include <QAction>

#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListView.h"
#include "explorer/ThumbnailController.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/MetroItemTimeline.h"

// The callbacks run each time the controller calls them. The first checks "Show Thumbs" afresh on
// every call. The second sets the status text with no check for a running task, unlike the taken
// dates' reader.
void TUniversalExplorerForm::CreateThumbnails() {
  FThumbnails = std::make_unique<TThumbnailController>(
      this, FileListView, FTimeline.get(), VisViewPanel,
      [this] { return Command(TCommand::ShowThumbs)->isChecked(); },
      [this](const QString& text) { SetStatusText(text); });
}

// This and the functions below only forward to FThumbnails, so each needs CreateThumbnails to have
// run first.
void TUniversalExplorerForm::RequestThumbnail(TFileRecord* record) { FThumbnails->Request(record); }

void TUniversalExplorerForm::SetThumbnailMemoryBudget(std::int64_t bytes) {
  FThumbnails->SetMemoryBudget(bytes);
}

std::int64_t TUniversalExplorerForm::ThumbnailMemoryHeld() const {
  return FThumbnails->MemoryHeld();
}

std::int32_t TUniversalExplorerForm::ThumbnailsRequested() const {
  return FThumbnails->Requested();
}

std::int32_t TUniversalExplorerForm::ThumbnailsFinished() const { return FThumbnails->Finished(); }

void TUniversalExplorerForm::PauseThumbnailWorkers() { FThumbnails->PauseWorkers(); }

// The two counts go to the controller as they arrive, with no check of their own here.
void TUniversalExplorerForm::WMUEThumbProgress(std::int64_t handled, std::int64_t requested) {
  FThumbnails->Progress(handled, requested);
}

void TUniversalExplorerForm::ShowThumbsToggled() { FThumbnails->ShowThumbsChanged(); }
