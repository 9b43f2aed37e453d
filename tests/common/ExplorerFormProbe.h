#pragma once

// The one way tests look at the explorer window's private state that is not a control (controls
// are found by objectName, common/WindowControls.h). The window declares this class its friend;
// nothing outside tests may use it.

#include <QAction>
#include <QProgressBar>

#include <cstdint>
#include <memory>
#include <vector>

#include "explorer/UniversalExplorerForm.h"

class TExplorerFormProbe {
 public:
  explicit TExplorerFormProbe(TUniversalExplorerForm& window) : FWindow(window) {}

  // The requests shared by the thumbnail workers, and the workers.
  TWorkerThreadQueue* ThumbQueue() const { return FWindow.FThumbnails->Queue(); }
  const std::vector<std::unique_ptr<TImageFetchThread>>& FetchThreads() const {
    return FWindow.FThumbnails->Workers();
  }
  // The timeline drawn on VisViewPanel.
  TMetroVORNItemTimeline* Timeline() const { return FWindow.FTimeline.get(); }
  // The record where "Find Next" resumes, or null.
  TFileRecord* SearchNode() const { return FWindow.FSearchNode; }
  // The progress bar over status panel 1, and the clock behind the progress display.
  QProgressBar* ProgressBar() const { return FWindow.FProgressBar; }
  TProgressClock& ProgressClock() const { return FWindow.FProgressClock; }
  // The byte total of the last scan.
  std::int64_t TotalBytes() const { return FWindow.FTotalBytes; }
  TSplashBox* Splash() const { return FWindow.FSplash.get(); }
  // Icons of the file types met by scans.
  TImageList* FileImageList() const { return FWindow.FileImageList.get(); }
  // The item of FileTypePopup of a category (0 to kFileTypeCount - 1).
  QAction* FileTypeItem(int category) const { return FWindow.FileTypeItems[category]; }

 private:
  TUniversalExplorerForm& FWindow;
};

// The probe of `window`: Probe(*FWindow).ThumbQueue()->Requested().
inline TExplorerFormProbe Probe(TUniversalExplorerForm& window) {
  return TExplorerFormProbe(window);
}
