// The timeline page: the view on VisViewPanel, its track bars, the wheel, and the commands that
// move between the list and the timeline. The list's selection is the timeline's selection.

#include <QLayout>
#include <QWheelEvent>

#include "controls/SplitterWnd.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ImageList.h"
#include "explorer/TimelineRowsAdapter.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/VeskoraXGraphUtils.h"

namespace {

constexpr int kExplorePage = 0;
constexpr int kTimelinePage = 1;

}  // namespace

void TUniversalExplorerForm::CreateTimeline() {
  FTimelineRows = std::make_unique<TTimelineRowsAdapter>(FileListView, FileImageList.get());
  FTimeline = std::make_unique<TMetroVORNItemTimeline>(VisViewPanel, FTimelineRows.get());
  FTimelineRows->SetView(FTimeline.get());
  FTimelineTrackBars = std::make_unique<TTimelineTrackBars>(FTimeline.get(), timelineScaleTrackBar,
                                                            timelineSizeTrackbar);
  // The page may be the one remembered from the last run, before anything is listed.
  FTimeline->SetEmptyText(QStringLiteral("Choose a folder to see its files on the timeline."));
}

void TUniversalExplorerForm::DestroyTimeline() {
  FTimelineTrackBars.reset();
  if (FTimelineRows) FTimelineRows->SetView(nullptr);
  FTimeline.reset();
  FTimelineRows.reset();
}

void TUniversalExplorerForm::RebuildTimelineWhenShown() {
  FTimeline->Clear();
  FTimeline->SetEmptyText(QStringLiteral("No files to show."));
  FTimelineStale = true;
  if (MainControlBar->CurrentIndex() == kTimelinePage) BuildTimelineIfStale();
}

void TUniversalExplorerForm::BuildTimelineIfStale() {
  if (!FTimelineStale) return;
  FTimelineStale = false;
  FTimeline->Rebuild();
  // A new listing opens on its files, wherever the last one was left; the fit needs the
  // panel's real width, which it has once its page's layout has run.
  if (QLayout* layout = VisPane->layout()) layout->activate();
  FTimeline->ZoomToFitBulk();
}

void TUniversalExplorerForm::timelineScaleTrackBarChange() {
  // The bars are set up before the view exists; their start positions never act by themselves.
  if (FTimelineTrackBars) FTimelineTrackBars->ScaleChange();
}

void TUniversalExplorerForm::timelineSizeTrackbarChange() {
  if (FTimelineTrackBars) FTimelineTrackBars->ItemSizeChange();
}

void TUniversalExplorerForm::FormMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta,
                                            bool& handled) {
  if (FTimelineTrackBars && FTimelineTrackBars->MouseWheel(shift, wheelDelta)) handled = true;
}

void TUniversalExplorerForm::wheelEvent(QWheelEvent* event) {
  // Reaches the window only where no control took the wheel: over the toolbars, the pager and
  // the panels. The folder tree keeps scrolling; the panel and the bars route their own wheel.
  bool handled = false;
  FormMouseWheel(event->modifiers(), event->angleDelta().y(), handled);
  if (handled) {
    event->accept();
  } else {
    QMainWindow::wheelEvent(event);
  }
}

void TUniversalExplorerForm::ToggleTimelineSelectMode() { FTimeline->ToggleSelectMode(); }

void TUniversalExplorerForm::ZoomTimelineToFit() {
  // With nothing selected it fits every listed file: also the way to files far from the rest,
  // which the fit of a new listing leaves out.
  FTimeline->ZoomToFit(FileListView->FirstSelected() != nullptr, false);
}

const TMetroVORNItemTimeline* TUniversalExplorerForm::Timeline() const { return FTimeline.get(); }

void TUniversalExplorerForm::ZoomTimelineToFitAll() {
  if (FTimeline) FTimeline->ZoomToFit(false, false);
}

void TUniversalExplorerForm::ShowSelectedInList() {
  MainControlBar->SetCurrentIndex(kExplorePage);
  const TFileRecord* first = FileListView->FirstSelected();
  if (!first) return;
  // The list was hidden: give it its size now, so that centring uses the real viewport.
  if (QLayout* layout = VisPane->layout()) layout->activate();
  const TFileListModel* model = FileListView->Model();
  FileListView->scrollTo(model->index(model->RowOf(first), 0), QAbstractItemView::PositionAtCenter);
}

void TUniversalExplorerForm::ShowSelectedInTimeline() {
  MainControlBar->SetCurrentIndex(kTimelinePage);
  if (QLayout* layout = VisPane->layout()) layout->activate();
  FTimeline->ZoomToFit(true, true);
}
