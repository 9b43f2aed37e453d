// Thumbnails through the real window, offscreen, on generated pictures: requests only while
// "Show Thumbs" is down, the workers' counts in the status text, square rows that follow the
// column, the menu check marks, and records that go away while the workers run.

#include <QAction>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/ExplorerFormProbe.h"
#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "core/ImageFetchThread.h"
#include "core/UEEvents.h"
#include "core/WorkerThreadQueue.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/VeskoraXGraphUtils.h"
#include "platform/ExtractImage.h"
#include "platform/IconTheme.h"

namespace {

bool SavePicture(const QByteArray& path, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(40, 160, 90));
  return image.save(QString::fromUtf8(path));
}

// The workers' progress notices as the window receives them (they may arrive out of order).
class TThumbProgressSpy : public QObject {
 public:
  std::vector<std::pair<std::int64_t, std::int64_t>> Counts;

  bool eventFilter(QObject*, QEvent* event) override {
    AcquirePostedEvent(event);
    if (static_cast<int>(event->type()) == WM_UE_THUMBPROGRESS) {
      const auto* progress = static_cast<TUEThumbProgressEvent*>(event);
      Counts.emplace_back(progress->Handled(), progress->Requested());
    }
    return false;
  }

  std::vector<std::pair<std::int64_t, std::int64_t>> Sorted() const {
    auto counts = Counts;
    std::sort(counts.begin(), counts.end());
    return counts;
  }
};

using TCounts = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Calls `onPaint` each time the widget is painted.
class TPaintWatch : public QObject {
 public:
  TPaintWatch(QWidget* widget, std::function<void()> onPaint) : FOnPaint(std::move(onPaint)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) FOnPaint();
    return false;
  }

 private:
  std::function<void()> FOnPaint;
};

// FIFOs and SVG files whose pictures are those FIFOs. Should a worker open one and wait for a
// writer, the destructor plays the writer, so that a failing test does not hang the run.
class TSvgsLeadingToFifos {
 public:
  TSvgsLeadingToFifos(const TTestDir& listed, int count) {
    for (int index = 0; index < count; ++index) {
      const QByteArray fifo = "target" + QByteArray::number(index);
      if (!FFifos.IsValid() || !FFifos.MakeFifo(fifo)) return;
      FPaths.push_back(FFifos.Abs(fifo));
      if (!listed.MakeFile("link" + QByteArray::number(index) + ".svg",
                           "<svg xmlns='http://www.w3.org/2000/svg' "
                           "xmlns:xlink='http://www.w3.org/1999/xlink' width='90' height='60'>"
                           "<image width='90' height='60' xlink:href='" +
                               FFifos.Abs(fifo) + "'/></svg>"))
        return;
    }
    FMade = true;
  }
  ~TSvgsLeadingToFifos() {
    for (const QByteArray& path : FPaths) {
      const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
  }
  bool Made() const { return FMade; }

 private:
  TTestDir FFifos;
  std::vector<QByteArray> FPaths;
  bool FMade = false;
};

// Holds the worker that comes to a file named "held.png", as a file system that never answers
// would, until Release. It is let go after 90 s at the latest, so that a window that waits for
// it fails the test instead of hanging the run.
class THeldWorkers {
 public:
  THeldWorkers() { TImageFetchThread::SetBeforeFetchHook(&Hold); }
  ~THeldWorkers() {
    TImageFetchThread::SetBeforeFetchHook(nullptr);
    Release();
  }
  THeldWorkers(const THeldWorkers&) = delete;
  THeldWorkers& operator=(const THeldWorkers&) = delete;

  static int Held() {
    const std::lock_guard lock(State().Lock);
    return State().Held;
  }
  static void Release() {
    {
      const std::lock_guard lock(State().Lock);
      ++State().Releases;
    }
    State().Changed.notify_all();
  }

 private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Changed;
    int Held = 0;
    std::uint64_t Releases = 0;  // a worker waits for the next one after it came
  };
  // One for the run: a worker let go late may still reach it after the test.
  static TState& State() {
    static auto* const state = new TState;
    return *state;
  }
  static void Hold(const QByteArray& path) {
    if (!path.endsWith("/held.png")) return;
    TState& state = State();
    std::unique_lock lock(state.Lock);
    ++state.Held;
    const std::uint64_t seen = state.Releases;
    state.Changed.wait_for(lock, std::chrono::seconds(90),
                           [&state, seen] { return state.Releases != seen; });
    --state.Held;
  }
};

// Restores the thumbnailers' time limit of the test program when it goes.
class TTimeLimit {
 public:
  explicit TTimeLimit(std::chrono::milliseconds limit) { SetThumbnailerTimeLimit(limit); }
  ~TTimeLimit() { SetThumbnailerTimeLimit(std::chrono::hours(1)); }
};

}  // namespace

class TThumbWindowTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void nothingIsRequestedWhileShowThumbsIsUp();
  void countsGoOnAcrossListings();
  void picturesAppearWithoutInput();
  void switchedOffRequestsWaitForANewRow();
  void rowsComingIntoViewAreAskedForWithoutPainting();
  void rowsFollowTheColumnWidth();
  void heldPicturesStayWithinTheBudget();
  void menuCheckMarks();
  void rowsGoAwayWhileWorkersRun();
  void statusKeepsWhatFollowedTheRowsGone_data();
  void statusKeepsWhatFollowedTheRowsGone();
  void closingKillsARunningThumbnailer();
  void closingEndsPromptlyOnceAnExtractionReturns();
  void svgsLeadingToFifosDelayNoPicture();
  void closingWithSvgsLeadingToFifosQueued();
  void closingGivesUpOnAWorkerThatNeverReturns_data();
  void closingGivesUpOnAWorkerThatNeverReturns();

 private:
  void List(const TTestDir& dir);
  void SetShowThumbs(bool down);
  // Paints the list as the screen would, which is what requests pictures.
  void PaintList();
  TFileRecord* RecordNamed(const QByteArray& name) const;
  bool AllHandled() const;

  std::unique_ptr<TTestDir> FHome;
  // The controls these tests use most, found by their objectNames.
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }
  std::unique_ptr<TThumbProgressSpy> FSpy;
};

void TThumbWindowTest::initTestCase() {
  SetUpIconTheme();
  // The cache, the trash and the thumbnailers are the test's own, set before any is read. A
  // thumbnailer for PDF files that never ends stands in for one that hangs.
  FHome = std::make_unique<TTestDir>();
  QVERIFY(FHome->IsValid());
  QVERIFY(FHome->MakeDir("cache") && FHome->MakeDir("dirs"));
  QVERIFY(FHome->MakeDir("dirs/thumbnailers"));
  QVERIFY(FHome->MakeFile("hang.sh", "#!/bin/sh\nexec sleep 100000\n", 0755));
  QVERIFY(FHome->MakeFile("dirs/thumbnailers/hang.thumbnailer",
                          "[Thumbnailer Entry]\nTryExec=" + FHome->Abs("hang.sh") + "\nExec=" +
                              FHome->Abs("hang.sh") + " %i %o %s\nMimeType=application/pdf;\n"));
  // A slow thumbnailer for text documents: its picture comes well after the list was painted.
  QVERIFY(SavePicture(FHome->Abs("slow.png"), QSize(40, 30)));
  QVERIFY(FHome->MakeFile(
      "slow.sh", "#!/bin/sh\nsleep 0.5\ncp '" + FHome->Abs("slow.png") + "' \"$2\"\n", 0755));
  QVERIFY(FHome->MakeFile("dirs/thumbnailers/slow.thumbnailer",
                          "[Thumbnailer Entry]\nTryExec=" + FHome->Abs("slow.sh") +
                              "\nExec=" + FHome->Abs("slow.sh") +
                              " %i %o\nMimeType=application/vnd.oasis.opendocument.text;\n"));
  qputenv("XDG_CACHE_HOME", FHome->Abs("cache"));
  QVERIFY(UseOwnDataHome());
  // Ahead of the system's folders, which hold the MIME database.
  qputenv("XDG_DATA_DIRS", FHome->Abs("dirs") + ":/usr/local/share:/usr/share");
  // Only closing the window may end the hanging thumbnailer.
  SetThumbnailerTimeLimit(std::chrono::hours(1));
}

void TThumbWindowTest::init() {
  QVERIFY(MakeWindow());
  FSpy = std::make_unique<TThumbProgressSpy>();
  FWindow->installEventFilter(FSpy.get());
  QVERIFY(ShowWindow());
}

void TThumbWindowTest::cleanup() {
  const QString fault = CloseWindow();
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
  FSpy.reset();
}

void TThumbWindowTest::List(const TTestDir& dir) {
  QVERIFY(ListFolder(*FWindow, dir.Path()));
  FileListView()->Model()->SortBy(fcName, Qt::AscendingOrder);
}

void TThumbWindowTest::SetShowThumbs(bool down) {
  Control<TGlyphButton>(*FWindow, "showThumbsBtn")->setChecked(down);
  FWindow->ShowThumbsToggled();
}

void TThumbWindowTest::PaintList() {
  FileListView()->viewport()->grab();
  QCoreApplication::processEvents();  // the row height set by the paint
  FileListView()->viewport()->grab();
}

TFileRecord* TThumbWindowTest::RecordNamed(const QByteArray& name) const {
  const TFileListModel& model = *FileListView()->Model();
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.Record(row)->Name() == name) return model.Record(row);
  return nullptr;
}

bool TThumbWindowTest::AllHandled() const {
  return Probe(*FWindow).ThumbQueue()->Finished() == Probe(*FWindow).ThumbQueue()->Requested();
}

void TThumbWindowTest::nothingIsRequestedWhileShowThumbsIsUp() {
  for (const char* name : {"a.png", "b.png", "c.png"})
    QVERIFY(SavePicture(FDir->Abs(name), QSize(80, 40)));
  List(*FDir);
  PaintList();
  // The timeline draws tiles without pictures.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  Control<QWidget>(*FWindow, "VisViewPanel")->grab();
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(), 0);
  QCOMPARE(RecordNamed("a.png")->ThumbState.load(), std::uint8_t(tsNone));

  // With the button down the timeline's tiles ask for their pictures too.
  SetShowThumbs(true);
  Control<QWidget>(*FWindow, "VisViewPanel")->grab();
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(), 3);
  QTRY_VERIFY(RecordNamed("c.png")->Thumbnail != nullptr);
}

void TThumbWindowTest::countsGoOnAcrossListings() {
  // Four pictures and one file no source handles: five requests, that one counted once.
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
    QVERIFY(SavePicture(FDir->Abs(name), QSize(200, 100)));
  QVERIFY(FDir->MakeFile("e.unknown-type", "text"));
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(), 5);
  QTRY_VERIFY(AllHandled());
  // Every second count, and the last one although it is odd.
  QTRY_COMPARE(FSpy->Counts.size(), std::size_t(3));
  QCOMPARE(FSpy->Sorted(), (TCounts{{2, 5}, {4, 5}, {5, 5}}));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Generating Thumbnail: 5 of 5"));
  QVERIFY(!Control<TStatusBar>(*FWindow, "StatusBar")->CancelActive());
  QCOMPARE(RecordNamed("e.unknown-type")->ThumbState.load(), std::uint8_t(tsFetching));
  QVERIFY(RecordNamed("e.unknown-type")->Thumbnail == nullptr);
  QCOMPARE(RecordNamed("a.png")->ThumbState.load(), std::uint8_t(tsFinished));

  // A new listing raises the button; the counters go on.
  TTestDir second;
  for (const char* name : {"x.png", "y.png", "z.png"})
    QVERIFY(SavePicture(second.Abs(name), QSize(50, 100)));
  List(second);
  QVERIFY(!Control<TGlyphButton>(*FWindow, "showThumbsBtn")->isChecked());
  QVERIFY(FileListView()->isColumnHidden(fcThumbnail));
  SetShowThumbs(true);
  PaintList();
  QTRY_VERIFY(AllHandled());
  QTRY_COMPARE(FSpy->Counts.size(), std::size_t(5));
  QCOMPARE(FSpy->Sorted(), (TCounts{{2, 5}, {4, 5}, {5, 5}, {6, 8}, {8, 8}}));
  QTRY_COMPARE(FWindow->StatusText(), QStringLiteral("Generating Thumbnail: 8 of 8"));

  // Handled pictures are taken in by the window at its next repaint.
  QTRY_VERIFY(RecordNamed("x.png")->Thumbnail != nullptr);
  const QImage* picture = RecordNamed("x.png")->Thumbnail;
  QCOMPARE(picture->size(), QSize(50, 100));
}

void TThumbWindowTest::picturesAppearWithoutInput() {
  QVERIFY(FDir->MakeFile("letter.odt", "PK"));
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  // Everything the listing and the paint left to draw is drawn before the picture comes.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  bool paintedWithPicture = false;
  TPaintWatch watch(FileListView()->viewport(),
                    [&] { paintedWithPicture = RecordNamed("letter.odt")->Thumbnail != nullptr; });
  QTRY_VERIFY(paintedWithPicture);
}

void TThumbWindowTest::switchedOffRequestsWaitForANewRow() {
  for (int index = 0; index < 60; ++index)
    QVERIFY(SavePicture(FDir->Abs("p" + QByteArray::number(100 + index) + ".png"), QSize(8, 8)));
  List(*FDir);
  TFileListView& list = *FileListView();
  TFileListModel& model = *list.Model();
  // The first rows are asked for, and the button goes up before the workers are woken.
  SetShowThumbs(true);
  list.viewport()->grab();
  const std::int32_t requested = Probe(*FWindow).ThumbQueue()->Requested();
  QVERIFY(requested > 0 && requested < model.rowCount());
  SetShowThumbs(false);
  QCoreApplication::processEvents();
  QCOMPARE(model.Record(0)->ThumbState.load(), std::uint8_t(tsQueued));

  // Down again over rows that are all queued: nothing new is asked for, nobody is woken.
  SetShowThumbs(true);
  PaintList();
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(), requested);
  QCOMPARE(model.Record(0)->ThumbState.load(), std::uint8_t(tsQueued));

  // A row never painted before wakes the workers, and the waiting rows go first.
  list.scrollToBottom();
  PaintList();
  QVERIFY(Probe(*FWindow).ThumbQueue()->Requested() > requested);
  QTRY_COMPARE(model.Record(0)->ThumbState.load(), std::uint8_t(tsFinished));
}

// Pictures follow the rows in view, not the paints: a list that never paints still asks for
// the rows scrolled into view, and a paint of the same rows asks for nothing more.
void TThumbWindowTest::rowsComingIntoViewAreAskedForWithoutPainting() {
  for (int index = 0; index < 60; ++index)
    QVERIFY(SavePicture(FDir->Abs("p" + QByteArray::number(100 + index) + ".png"), QSize(8, 8)));
  List(*FDir);
  TFileListView& list = *FileListView();
  const TFileListModel& model = *list.Model();
  list.setUpdatesEnabled(false);
  SetShowThumbs(true);
  QTRY_COMPARE(list.RowHeight(), list.columnWidth(fcThumbnail));
  QCoreApplication::processEvents();
  const std::int32_t requested = Probe(*FWindow).ThumbQueue()->Requested();
  QVERIFY(requested > 0 && requested < model.rowCount());
  QCOMPARE(model.Record(model.rowCount() - 1)->ThumbState.load(), std::uint8_t(tsNone));

  list.scrollToBottom();
  QTRY_VERIFY(model.Record(model.rowCount() - 1)->ThumbState.load() != tsNone);
  const std::int32_t afterScroll = Probe(*FWindow).ThumbQueue()->Requested();
  QVERIFY(afterScroll > requested);

  list.setUpdatesEnabled(true);
  PaintList();
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(), afterScroll);
}

void TThumbWindowTest::rowsFollowTheColumnWidth() {
  for (const char* name : {"a.png", "b.png"})
    QVERIFY(SavePicture(FDir->Abs(name), QSize(600, 600)));
  List(*FDir);
  TFileListView& list = *FileListView();
  QCOMPARE(list.RowHeight(), 19);
  list.selectionModel()->select(list.Model()->index(0, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);

  SetShowThumbs(true);
  QCOMPARE(list.header()->visualIndex(fcThumbnail), 0);
  QVERIFY(!list.isColumnHidden(fcThumbnail));
  PaintList();
  QCOMPARE(list.RowHeight(), list.columnWidth(fcThumbnail));
  QCOMPARE(list.SelectedCount(), 0);  // the row changed height under its selection
  QTRY_VERIFY(RecordNamed("a.png")->Thumbnail && RecordNamed("b.png")->Thumbnail);
  const std::int32_t requested = Probe(*FWindow).ThumbQueue()->Requested();

  list.header()->resizeSection(fcThumbnail, 120);
  PaintList();
  QCOMPARE(list.RowHeight(), 120);
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(), requested);  // no new extraction
  QCOMPARE(RecordNamed("a.png")->Thumbnail->size(), QSize(128, 128));

  // Past the side the pictures were made at, they are made again, larger; the small ones are
  // shown meanwhile.
  list.header()->resizeSection(fcThumbnail, 300);
  PaintList();
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(), requested + 2);
  QVERIFY(RecordNamed("a.png")->Thumbnail != nullptr);
  QTRY_COMPARE(RecordNamed("a.png")->Thumbnail->size(), QSize(512, 512));
  QTRY_COMPARE(RecordNamed("b.png")->Thumbnail->size(), QSize(512, 512));

  // Up: the column goes and the rows listed are as high as their text again, as are those of
  // a new listing; painting does not grow them back.
  SetShowThumbs(false);
  QVERIFY(list.isColumnHidden(fcThumbnail));
  QCOMPARE(list.RowHeight(), 19);
  PaintList();
  QCOMPARE(list.RowHeight(), 19);
  List(*FDir);
  QCOMPARE(list.RowHeight(), 19);
}

void TThumbWindowTest::heldPicturesStayWithinTheBudget() {
  constexpr int kPictures = 100;
  for (int index = 0; index < kPictures; ++index) {
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor::fromHsv(index * 3, 200, 200));
    QVERIFY(
        photo.save(QString::fromUtf8(FDir->Abs("p" + QByteArray::number(1000 + index) + ".jpg"))));
  }
  constexpr std::int64_t kBudget = std::int64_t(16) << 20;
  FWindow->SetThumbnailMemoryBudget(kBudget);
  List(*FDir);
  TFileListView& list = *FileListView();
  const TFileListModel& model = *list.Model();
  SetShowThumbs(true);
  // Pictures 512 pixels wide: the budget holds fewer than 30 of them.
  list.header()->resizeSection(fcThumbnail, 300);
  PaintList();

  const auto rowsInView = [&list, &model] {
    const int first = list.indexAt(QPoint(0, 0)).row();
    int last = list.indexAt(QPoint(0, list.viewport()->height() - 1)).row();
    if (last < 0) last = model.rowCount() - 1;
    return std::pair(first, last);
  };
  const auto viewShowsPictures = [&] {
    const auto [first, last] = rowsInView();
    for (int row = first; row <= last; ++row)
      if (model.Record(row)->Thumbnail == nullptr) return false;
    return true;
  };
  for (int row = 0; row < kPictures;) {
    list.scrollTo(model.index(row, fcName), QAbstractItemView::PositionAtTop);
    PaintList();
    QTRY_VERIFY_WITH_TIMEOUT(viewShowsPictures(), 30000);
    QVERIFY2(FWindow->ThumbnailMemoryHeld() <= kBudget,
             qPrintable(QString::number(FWindow->ThumbnailMemoryHeld())));
    row = std::max(rowsInView().second + 1, row + 1);
  }
  QVERIFY(FWindow->ThumbnailMemoryHeld() > kBudget / 2);

  // The first rows were let go; painted again, they are asked for and shown again.
  QCOMPARE(model.Record(0)->Thumbnail, nullptr);
  QCOMPARE(model.Record(0)->ThumbState.load(), std::uint8_t(tsNone));
  const std::int32_t requested = Probe(*FWindow).ThumbQueue()->Requested();
  list.scrollToTop();
  PaintList();
  QVERIFY(Probe(*FWindow).ThumbQueue()->Requested() > requested);
  QTRY_VERIFY_WITH_TIMEOUT(viewShowsPictures(), 30000);
  QVERIFY(FWindow->ThumbnailMemoryHeld() <= kBudget);
}

void TThumbWindowTest::menuCheckMarks() {
  TGlyphButton* showThumbs = Control<TGlyphButton>(*FWindow, "showThumbsBtn");
  QAction& fileItem = *Control<QAction>(*FWindow, "fileShowThumbnailsMnu");
  QAction& visItem = *Control<QAction>(*FWindow, "visShowThumbnailsMnu");
  fileItem.trigger();
  QVERIFY(fileItem.isChecked() && visItem.isChecked());
  QVERIFY(showThumbs->isChecked());
  QVERIFY(!FileListView()->isColumnHidden(fcThumbnail));

  // The button and both marks are one command: the button takes the marks along.
  showThumbs->click();
  QVERIFY(!showThumbs->isChecked());
  QVERIFY(!fileItem.isChecked() && !visItem.isChecked());
  QVERIFY(FileListView()->isColumnHidden(fcThumbnail));
  showThumbs->click();
  QVERIFY(fileItem.isChecked() && visItem.isChecked());

  visItem.trigger();
  QVERIFY(!fileItem.isChecked() && !visItem.isChecked());
  QVERIFY(!showThumbs->isChecked());
  visItem.trigger();
  QVERIFY(fileItem.isChecked() && visItem.isChecked());
  QVERIFY(showThumbs->isChecked());
}

void TThumbWindowTest::rowsGoAwayWhileWorkersRun() {
  // Whatever the workers are doing, deleting rows and listing again frees records under them;
  // under the address sanitizer any touch of a freed record fails the run.
  QImage photo(1200, 900, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x)
      photo.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
  for (int index = 0; index < 24; ++index)
    QVERIFY(photo.save(QString::fromUtf8(FDir->Abs("p" + QByteArray::number(index) + ".jpg"))));
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };

  for (int round = 0; round < 2; ++round) {
    // Counted before the paint's requests: pictures already in the cache can all be done
    // before the paint returns.
    const std::int32_t start = Probe(*FWindow).ThumbQueue()->Finished();
    List(*FDir);
    SetShowThumbs(true);
    PaintList();  // rows take their new height (and drop their selection) before the delete
    TFileListModel& model = *FileListView()->Model();
    for (int row = 0; row < model.rowCount(); ++row) FWindow->RequestThumbnail(model.Record(row));
    QTRY_VERIFY(Probe(*FWindow).ThumbQueue()->Finished() > start);
    // Delete the first rows (they go to the test's trash), then list the folder again.
    FileListView()->selectionModel()->select(
        QItemSelection(model.index(0, 0), model.index(3, fcColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect);
    FWindow->DeleteSelectedFiles();
    QCOMPARE(model.rowCount(), 24 - 4 * (round + 1));
  }
  List(*FDir);
  SetShowThumbs(true);
  TFileListModel& model = *FileListView()->Model();
  for (int row = 0; row < model.rowCount(); ++row) FWindow->RequestThumbnail(model.Record(row));
  // Records dropped while still queued are never handled, so the counts stay apart; every
  // listed record gets its picture.
  const auto allShown = [&model] {
    for (int row = 0; row < model.rowCount(); ++row)
      if (model.Record(row)->Thumbnail == nullptr) return false;
    return true;
  };
  QTRY_VERIFY_WITH_TIMEOUT(allShown(), 60000);
}

// A picture being made when its row goes (a new listing, a delete) is not reported: the status
// keeps what the listing or the delete wrote, after the worker has long returned.
void TThumbWindowTest::statusKeepsWhatFollowedTheRowsGone_data() {
  QTest::addColumn<bool>("listAgain");
  QTest::newRow("new listing") << true;
  QTest::newRow("row deleted") << false;
}

void TThumbWindowTest::statusKeepsWhatFollowedTheRowsGone() {
  QFETCH(bool, listAgain);
  // Two requests: the second one handled, the one held, would be reported.
  QVERIFY(SavePicture(FDir->Abs("held.png"), QSize(64, 48)));
  QVERIFY(SavePicture(FDir->Abs("other.png"), QSize(64, 48)));
  const THeldWorkers held;
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  QTRY_COMPARE_WITH_TIMEOUT(THeldWorkers::Held(), 1, 30000);
  QTRY_COMPARE(Probe(*FWindow).ThumbQueue()->Finished(), 1);

  TTestDir second;
  if (listAgain) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) QVERIFY(second.MakeFile(name, "text"));
    List(second);
    QVERIFY(FWindow->StatusText().startsWith(QStringLiteral("Viewing 3 files")));
  } else {
    FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
    TFileListModel& model = *FileListView()->Model();
    const int row = model.RowOf(RecordNamed("held.png"));
    FileListView()->selectionModel()->select(
        QItemSelection(model.index(row, 0), model.index(row, fcColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect);
    FWindow->DeleteSelectedFiles();
    QCOMPARE(RecordNamed("held.png"), nullptr);
  }
  const QString shown = FWindow->StatusText();
  QVERIFY(!shown.startsWith(QStringLiteral("Generating")));

  THeldWorkers::Release();
  QTRY_COMPARE(Probe(*FWindow).ThumbQueue()->Finished(), 2);
  // Closing ends the workers; whatever they posted arrives here.
  QVERIFY(FWindow->close());
  QCoreApplication::sendPostedEvents();
  QCOMPARE(FWindow->StatusText(), shown);
}

void TThumbWindowTest::closingKillsARunningThumbnailer() {
  QVERIFY(FDir->MakeFile("report.pdf", "%PDF-1.4\n"));
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  // The worker sits in the thumbnailer, which would run for an hour.
  QTRY_COMPARE(RecordNamed("report.pdf")->ThumbState.load(), std::uint8_t(tsFetching));
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Finished(), 0);
  QElapsedTimer clock;
  clock.start();
  QVERIFY(FWindow->close());
  // The thumbnailer is killed as soon as its worker is told to stop; the extraction returns
  // then, and closing ends long before the hour the thumbnailer would run. The bound leaves a
  // loaded machine (sanitizers, shared cores) time to reap the killed process; closing within
  // it can only mean the thumbnailer was killed.
  QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed()) + " ms"));
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Finished(), 1);
}

// An extraction that cannot be interrupted (a decoder reading a slow file system), held in
// the workers' hook and let go once closing has begun.
void TThumbWindowTest::closingEndsPromptlyOnceAnExtractionReturns() {
  QVERIFY(SavePicture(FDir->Abs("held.png"), QSize(64, 48)));
  const THeldWorkers held;
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  QTRY_COMPARE_WITH_TIMEOUT(THeldWorkers::Held(), 1, 30000);
  QElapsedTimer clock;
  // Runs in the events closing handles while it waits for the workers.
  QTimer::singleShot(0, [&clock] {
    clock.start();
    THeldWorkers::Release();
  });
  QVERIFY(FWindow->close());
  QVERIFY(clock.isValid());
  QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed()) + " ms"));
  for (const auto& worker : Probe(*FWindow).FetchThreads()) QVERIFY(worker->isFinished());
}

void TThumbWindowTest::svgsLeadingToFifosDelayNoPicture() {
  const TSvgsLeadingToFifos svgs(*FDir, TUniversalExplorerForm::kThumbnailWorkers);
  if (!svgs.Made()) QSKIP("the file system refused the FIFOs");
  QVERIFY(SavePicture(FDir->Abs("z.png"), QSize(60, 40)));
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  QCOMPARE(Probe(*FWindow).ThumbQueue()->Requested(),
           TUniversalExplorerForm::kThumbnailWorkers + 1);
  // A worker waiting on a FIFO would never finish its request.
  QTRY_VERIFY_WITH_TIMEOUT(AllHandled(), 30000);
  QTRY_VERIFY(RecordNamed("z.png")->Thumbnail != nullptr);
  QVERIFY(RecordNamed("link0.svg")->Thumbnail == nullptr);
}

void TThumbWindowTest::closingWithSvgsLeadingToFifosQueued() {
  const TSvgsLeadingToFifos svgs(*FDir, TUniversalExplorerForm::kThumbnailWorkers);
  if (!svgs.Made()) QSKIP("the file system refused the FIFOs");
  const TTimeLimit limit(std::chrono::seconds(20));
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  // Every worker has taken one.
  for (int index = 0; index < TUniversalExplorerForm::kThumbnailWorkers; ++index)
    QTRY_VERIFY(RecordNamed("link" + QByteArray::number(index) + ".svg")->ThumbState.load() !=
                tsQueued);
  QElapsedTimer clock;
  clock.start();
  QVERIFY(FWindow->close());
  QVERIFY2(clock.elapsed() < 20000, "closing waited out the time limit");
}

// A worker whose file system never answers, held in the workers' hook. Closing the window, or
// destroying it unclosed, ends after the time limit all the same; the worker that returns
// after the window has gone (and freed the records) touches none of them.
void TThumbWindowTest::closingGivesUpOnAWorkerThatNeverReturns_data() {
  QTest::addColumn<bool>("closed");
  QTest::newRow("closed") << true;
  QTest::newRow("destroyed without closing") << false;
}

void TThumbWindowTest::closingGivesUpOnAWorkerThatNeverReturns() {
  QFETCH(bool, closed);
  QVERIFY(SavePicture(FDir->Abs("held.png"), QSize(64, 48)));
  const THeldWorkers held;
  const TTimeLimit limit(std::chrono::milliseconds(300));
  List(*FDir);
  SetShowThumbs(true);
  PaintList();
  QTRY_COMPARE_WITH_TIMEOUT(THeldWorkers::Held(), 1, 30000);
  std::vector<QThread*> workers;
  for (const auto& worker : Probe(*FWindow).FetchThreads()) workers.push_back(worker.get());

  QElapsedTimer clock;
  clock.start();
  if (closed) QVERIFY(FWindow->close());
  FWindow.reset();
  QVERIFY2(clock.elapsed() < 30000, "the window waited for the worker");

  // Given up on, the workers' thread objects are kept: they may be looked at still.
  THeldWorkers::Release();
  for (QThread* worker : workers) QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
}

QTEST_MAIN(TThumbWindowTest)
#include "tst_thumbwindow.moc"
