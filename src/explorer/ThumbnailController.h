#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class QPainter;
class QRect;
class QTimer;
class QWidget;
class TFileListView;
class TImageFetchThread;
class TMetroVORNItemTimeline;
class TThumbnailCellCache;
class TThumbnailMemory;
class TWorkerThreadQueue;
struct TFileRecord;

// The thumbnails of the list's Thumbnail column and of the timeline's tiles: the four workers
// and their queue, the memory budget of the pictures held, the scaled pictures of the cells,
// the rows' height in thumbnail mode and the workers' progress text.
//
// Pictures are asked for as rows come into view: the list's rows in view (on a scroll, a
// resize, a new height, a change of the rows, the list shown) and the records of the tiles the
// timeline shows (it tells when they change). Painting only reads the pictures there are.
//
// The workers post their notices to the window (through a relay that outlives it, see
// StopWorkers); the window hands them to Progress and PicturesStored. Interface thread only.
class TThumbnailController : public QObject {
 public:
  // `window` receives the workers' notices; `showThumbsDown` reads "Show Thumbs";
  // `setStatusText` writes status panel 0. The views outlive this object.
  TThumbnailController(QObject* window, TFileListView* list, TMetroVORNItemTimeline* timeline,
                       QWidget* timelinePanel, std::function<bool()> showThumbsDown,
                       std::function<void(const QString&)> setStatusText);
  // Stops the workers without handling events (StopWorkers(false)).
  ~TThumbnailController() override;
  TThumbnailController(const TThumbnailController&) = delete;
  TThumbnailController& operator=(const TThumbnailController&) = delete;

  static constexpr int kWorkers = 4;
  static constexpr std::int64_t kMemoryBudget = std::int64_t(256) << 20;

  // "Show Thumbs" went down or up: the Thumbnail column shows first or goes, the rows in view
  // are asked for, or the rows are as high as their text again and the workers pause.
  void ShowThumbsChanged();
  // Queues a record's picture (nothing while "Show Thumbs" is up or when the record was
  // requested before), or asks again for a held picture made smaller than pictures are now
  // drawn, and wakes the workers.
  void Request(TFileRecord* record);
  // The pictures held stay within a budget (kMemoryBudget unless set): beyond it the pictures
  // seen longest ago, and not in view, are let go, and their records are asked for again when
  // they come into view again.
  void SetMemoryBudget(std::int64_t bytes);
  std::int64_t MemoryHeld() const;
  // The pictures asked of the workers since start, and those they have finished.
  std::int32_t Requested() const;
  std::int32_t Finished() const;
  void PauseWorkers();
  // Empties the queue; its records are about to go.
  void ClearQueue();
  // WM_UE_THUMBPROGRESS: "Generating Thumbnail: N of M" in status panel 0.
  void Progress(std::int64_t handled, std::int64_t requested);
  // WM_UE_THUMBSTORED: the pictures are taken in, at most every kRepaintMs.
  void PicturesStored();
  // Stops the workers and waits for them, at most the thumbnailers' time limit and a grace,
  // with the event loop running when `handleEvents`; workers still running then are given up.
  // Idempotent.
  void StopWorkers(bool handleEvents = true);

  // For the record-lifetime check: empty when every record held here is listed.
  QString HoldersFault(const std::function<bool(const TFileRecord*)>& isListed) const;
  TWorkerThreadQueue* Queue() const { return FQueue.get(); }
  const std::vector<std::unique_ptr<TImageFetchThread>>& Workers() const { return FWorkers; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr int kRepaintMs = 50;

  bool ListShowsThumbnails() const;
  // The list's rows in view, first and last; {-1, -1} when none.
  std::pair<int, int> ListRowsInView() const;
  // Asks for what the views show now; the list's part also finds a row height that no longer
  // matches the column.
  void RequestInView();
  void RequestListRowsInView();
  void RequestTimelineInView();
  // RequestInView once the events in hand are handled: the list lays out its rows first.
  void RequestInViewSoon();
  void NoteRowHeightChange();
  void ApplyRowHeight();
  void ShowStoredPictures();
  void LetGoOverBudget();
  // The side pictures are made at: the larger of the Thumbnail column's width and the
  // timeline's picture box, rounded up to a thumbnail size.
  int SideWanted() const;
  void PaintCell(QPainter* painter, TFileRecord* record, const QRect& rect);
  void RecordsAboutToBeFreed(const std::vector<TFileRecord*>& records, bool all);

  QObject* FWindow;
  TFileListView* FList;
  TMetroVORNItemTimeline* FTimeline;
  QWidget* FTimelinePanel;
  std::function<bool()> FShowThumbsDown;
  std::function<void(const QString&)> FSetStatusText;

  // The requests shared by the workers; freed after them.
  std::unique_ptr<TWorkerThreadQueue> FQueue;
  std::vector<std::unique_ptr<TImageFetchThread>> FWorkers;
  QObject* FRelay = nullptr;  // the workers' notices pass here; given up with them
  std::unique_ptr<TThumbnailMemory> FMemory;
  std::unique_ptr<TThumbnailCellCache> FCells;
  QTimer* FRepaintTimer = nullptr;
  int FSideAsked = 0;  // the side last given to the queue
  // The rows in view when the row height no longer matched the column: they lose their
  // selection when the height changes.
  std::vector<TFileRecord*> FRowsLosingSelection;
  bool FRowHeightChangePending = false;
  bool FWakePending = false;
  bool FInViewPending = false;
  std::int64_t FHandledShown = 0;  // the count in the status text; only grows
};
