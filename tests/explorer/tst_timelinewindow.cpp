// The timeline page of the real window, offscreen, over a real scanned folder: items for the
// listed rows, one selection shared with the list (clicks, Ctrl-clicks, bands, list changes),
// the wheel, rows that leave the list, a rescan, and the commands between list and timeline.

#include <QApplication>
#include <QItemSelectionModel>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest>

#include <set>

#include "common/ExplorerFormProbe.h"
#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "controls/SplitterWnd.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/VeskoraXGraphUtils.h"
#include "platform/IconTheme.h"

namespace {

constexpr std::int64_t kBaseSec = 1614592800;  // 2021-03-01 10:00 UTC, a Monday

using TRecords = std::set<const TFileRecord*>;

}  // namespace

class TTimelineWindowTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { SetUpIconTheme(); }
  void init();
  void cleanup();

  void scanFillsTheTimeline();
  void clicksChangeTheListSelection();
  void bandDragSelectsWhatItCovers_data();
  void bandDragSelectsWhatItCovers();
  void listSelectionMarksTheTiles();
  void wheelMovesTheTrackBars();
  void removedRowLosesItsItem();
  void rescanRebuilds();
  void hiddenTimelineIsBuiltWhenShown();
  void showSelectedMovesBetweenPages();
  void opensOnTheBulkOfTheFiles();
  void unlistedTimelineSaysToChooseAFolder();

 private:
  void Scan();
  void ShowTimeline();
  // The records of the tiles in time order, as the files were made.
  std::vector<TFileRecord*> Tiles() const;
  const TNWNode* ItemOf(const TFileRecord* record) const;
  QPoint Inside(const TFileRecord* record) const;
  TRecords ListSelection() const;
  void SendMove(QPoint to, Qt::MouseButtons buttons);

  // The controls these tests use most, found by their objectNames.
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }
  QWidget* VisViewPanel() const { return Control<QWidget>(*FWindow, "VisViewPanel"); }
};

void TTimelineWindowTest::init() {
  QVERIFY(MakeWindow());
  // Four files ten minutes apart, named against their time order so the list's order is not
  // the timeline's.
  const QByteArray names[] = {"d.txt", "c.txt", "b.txt", "a.txt"};
  for (int i = 0; i < 4; ++i) {
    QVERIFY(FDir->MakeFile(names[i], "x"));
    QVERIFY(FDir->SetTimes(names[i], kBaseSec + i * 600));
  }
  QVERIFY(ShowWindow());
  Scan();
}

void TTimelineWindowTest::cleanup() {
  const QString fault = CloseWindow();
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TTimelineWindowTest::Scan() { QVERIFY(ListTestFolder()); }

void TTimelineWindowTest::ShowTimeline() {
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  QTRY_VERIFY(VisViewPanel()->isVisible());
  QTRY_COMPARE(VisViewPanel()->size(), Control<TPane>(*FWindow, "VisPane")->size());
  // The whole time range on the panel, its start at the left edge.
  Control<QSlider>(*FWindow, "timelineScaleTrackBar")->setValue(1);
  Probe(*FWindow).Timeline()->ZoomToFit(false, true);
  VisViewPanel()->repaint();
}

std::vector<TFileRecord*> TTimelineWindowTest::Tiles() const {
  std::vector<TFileRecord*> tiles;
  for (const TNWNode* item : Probe(*FWindow).Timeline()->Items()) tiles.push_back(item->TreeNode);
  return tiles;
}

const TNWNode* TTimelineWindowTest::ItemOf(const TFileRecord* record) const {
  for (const TNWNode* item : Probe(*FWindow).Timeline()->Items())
    if (item->TreeNode == record) return item;
  return nullptr;
}

QPoint TTimelineWindowTest::Inside(const TFileRecord* record) const {
  const TNWNode* item = ItemOf(record);
  if (!item) return {-1, -1};
  return {item->ScreenRect.Left + 6, (item->ScreenRect.Top + item->ScreenRect.Bottom) / 2};
}

TRecords TTimelineWindowTest::ListSelection() const {
  const std::vector<TFileRecord*> selected = FileListView()->SelectedRecords();
  return {selected.begin(), selected.end()};
}

void TTimelineWindowTest::SendMove(QPoint to, Qt::MouseButtons buttons) {
  QWidget* panel = VisViewPanel();
  QMouseEvent move(QEvent::MouseMove, to, panel->mapToGlobal(to), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QApplication::sendEvent(panel, &move);
  panel->repaint();
}

void TTimelineWindowTest::scanFillsTheTimeline() {
  const TFileListModel* model = FileListView()->Model();
  QCOMPARE(model->rowCount(), 4);
  ShowTimeline();
  const std::vector<TFileRecord*> tiles = Tiles();
  TRecords rows;
  for (int row = 0; row < model->rowCount(); ++row) rows.insert(model->Record(row));
  QCOMPARE(TRecords(tiles.begin(), tiles.end()), rows);
  // In time order: the file made first is the leftmost tile.
  QCOMPARE(tiles.front()->Name().toByteArray(), QByteArray("d.txt"));
  for (const TNWNode* item : Probe(*FWindow).Timeline()->Items()) QVERIFY(item->OnScreen);

  const QImage picture = VisViewPanel()->grab().toImage();
  QCOMPARE(picture.pixelColor(picture.width() - 2, 2), QColor(0, 24, 63));
  const QPoint corner = Inside(tiles[0]) + QPoint(-5, -8);
  QVERIFY(picture.pixelColor(corner) != QColor(0, 24, 63));
}

void TTimelineWindowTest::clicksChangeTheListSelection() {
  ShowTimeline();
  const std::vector<TFileRecord*> tiles = Tiles();
  QWidget* panel = VisViewPanel();
  QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, Inside(tiles[1]));
  QCOMPARE(ListSelection(), TRecords({tiles[1]}));
  QTest::mouseClick(panel, Qt::LeftButton, Qt::ControlModifier, Inside(tiles[3]));
  QCOMPARE(ListSelection(), TRecords({tiles[1], tiles[3]}));
  QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, Inside(tiles[0]));
  QCOMPARE(ListSelection(), TRecords({tiles[0]}));
  // Empty space under the tiles' lanes clears the list's selection.
  QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(panel->width() - 3, 3));
  QCOMPARE(ListSelection(), TRecords());
}

void TTimelineWindowTest::bandDragSelectsWhatItCovers_data() {
  QTest::addColumn<bool>("rightwards");
  QTest::newRow("to the right") << true;
  QTest::newRow("to the left") << false;
}

void TTimelineWindowTest::bandDragSelectsWhatItCovers() {
  QFETCH(bool, rightwards);
  ShowTimeline();
  const std::vector<TFileRecord*> tiles = Tiles();
  FileListView()->selectionModel()->select(
      FileListView()->Model()->index(FileListView()->Model()->RowOf(tiles[3]), 0),
      QItemSelectionModel::Select | QItemSelectionModel::Rows);

  const int y = VisViewPanel()->height() / 2;
  const QPoint before1(ItemOf(tiles[1])->ScreenRect.Left - 3, y);
  const QPoint after2(ItemOf(tiles[2])->ScreenRect.Left + 3, y);
  const QPoint from = rightwards ? before1 : after2;
  const QPoint to = rightwards ? after2 : before1;

  FWindow->ToggleTimelineSelectMode();
  QCOMPARE(Probe(*FWindow).Timeline()->SelectState(), selArmed);
  QTest::mousePress(VisViewPanel(), Qt::LeftButton, Qt::NoModifier, from);
  SendMove(to, Qt::LeftButton);
  // Either way the band covers tiles 1 and 2 and selects them.
  QCOMPARE(ListSelection(), TRecords({tiles[1], tiles[2]}));
  QTest::mouseRelease(VisViewPanel(), Qt::LeftButton, Qt::NoModifier, to);
  QCOMPARE(Probe(*FWindow).Timeline()->SelectState(), selNone);
  QCOMPARE(ListSelection(), TRecords({tiles[1], tiles[2]}));
}

void TTimelineWindowTest::listSelectionMarksTheTiles() {
  ShowTimeline();
  const std::vector<TFileRecord*> tiles = Tiles();
  const TFileListModel* model = FileListView()->Model();
  FileListView()->selectionModel()->select(
      model->index(model->RowOf(tiles[2]), 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QImage picture = VisViewPanel()->grab().toImage();
  const QColor blue(0, 0, 255);
  QCOMPARE(picture.pixelColor(Inside(tiles[2]) + QPoint(-5, -8)), blue);
  QVERIFY(picture.pixelColor(Inside(tiles[1]) + QPoint(-5, -8)) != blue);
}

void TTimelineWindowTest::wheelMovesTheTrackBars() {
  ShowTimeline();
  QSlider* scale = Control<QSlider>(*FWindow, "timelineScaleTrackBar");
  QSlider* itemSize = Control<QSlider>(*FWindow, "timelineSizeTrackbar");
  const auto wheel = [](QWidget* over, int delta, Qt::KeyboardModifiers shift) {
    const QPointF at(2, 2);
    QWheelEvent event(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, shift,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &event);
  };
  wheel(VisViewPanel(), 120, Qt::NoModifier);
  QCOMPARE(scale->value(), 11);
  QCOMPARE(Probe(*FWindow).Timeline()->WorldWidth(), std::max(5500, VisViewPanel()->width()));
  // A wheel that no control took reaches the window, which zooms the timeline. (Only the
  // system's own wheel events travel up to the window, so this one is sent to it.)
  wheel(FWindow.get(), -120, Qt::NoModifier);
  QCOMPARE(scale->value(), 1);
  wheel(VisViewPanel(), 120, Qt::ControlModifier);
  QCOMPARE(itemSize->value(), 11);
  QCOMPARE(Probe(*FWindow).Timeline()->ItemHeight(), 26);

  // With the list showing, the wheel is not the timeline's.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(0);
  wheel(FWindow.get(), 120, Qt::NoModifier);
  QCOMPARE(scale->value(), 1);
}

void TTimelineWindowTest::removedRowLosesItsItem() {
  ShowTimeline();
  const std::vector<TFileRecord*> tiles = Tiles();
  TFileListModel* model = FileListView()->Model();
  const QPoint spot = Inside(tiles[1]);
  FileListView()->selectionModel()->select(
      model->index(model->RowOf(tiles[1]), 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  model->RemoveRow(model->RowOf(tiles[1]));  // tiles[1] is freed now

  QCOMPARE(Probe(*FWindow).Timeline()->Items().size(), std::size_t(3));
  QVERIFY(!ItemOf(tiles[1]));
  VisViewPanel()->repaint();
  QVERIFY(Probe(*FWindow).Timeline()->HitTest(spot.x(), spot.y()) == nullptr);
  QTest::mouseClick(VisViewPanel(), Qt::LeftButton, Qt::NoModifier, Inside(tiles[2]));
  QCOMPARE(ListSelection(), TRecords({tiles[2]}));
}

void TTimelineWindowTest::rescanRebuilds() {
  ShowTimeline();
  QVERIFY(FDir->MakeFile("e.txt", "x"));
  QVERIFY(FDir->SetTimes("e.txt", kBaseSec + 4 * 600));
  Scan();
  const TFileListModel* model = FileListView()->Model();
  QCOMPARE(model->rowCount(), 5);
  const std::vector<TFileRecord*> tiles = Tiles();
  TRecords rows;
  for (int row = 0; row < model->rowCount(); ++row) rows.insert(model->Record(row));
  QCOMPARE(TRecords(tiles.begin(), tiles.end()), rows);
  QCOMPARE(tiles.back()->Name().toByteArray(), QByteArray("e.txt"));
  VisViewPanel()->repaint();
}

// A listing made while the list page shows leaves the timeline empty until its page shows; it is
// then built from the list as it is, without the rows removed meanwhile.
void TTimelineWindowTest::hiddenTimelineIsBuiltWhenShown() {
  QCOMPARE(Control<TControlPager>(*FWindow, "MainControlBar")->CurrentIndex(), 0);
  QVERIFY(Probe(*FWindow).Timeline()->Items().empty());
  TFileListModel* model = FileListView()->Model();
  const TFileRecord* removed = model->Record(0);
  model->RemoveRow(0);
  ShowTimeline();
  const std::vector<TFileRecord*> tiles = Tiles();
  TRecords rows;
  for (int row = 0; row < model->rowCount(); ++row) rows.insert(model->Record(row));
  QCOMPARE(rows.size(), std::size_t(3));
  QCOMPARE(TRecords(tiles.begin(), tiles.end()), rows);
  QVERIFY(!rows.count(const_cast<TFileRecord*>(removed)));
}

void TTimelineWindowTest::showSelectedMovesBetweenPages() {
  ShowTimeline();
  const std::vector<TFileRecord*> tiles = Tiles();
  const TFileListModel* model = FileListView()->Model();
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(0);

  // Nothing selected: only the page changes.
  Probe(*FWindow).Timeline()->MouseDown(Qt::RightButton, Qt::NoModifier, 0,
                                        0);  // stop any coasting
  const int viewLeft = Probe(*FWindow).Timeline()->ViewLeft();
  FWindow->ShowSelectedInTimeline();
  QCOMPARE(Control<TControlPager>(*FWindow, "MainControlBar")->CurrentIndex(), 1);
  QVERIFY(VisViewPanel()->isVisible());
  QCOMPARE(Probe(*FWindow).Timeline()->ViewLeft(), viewLeft);

  FWindow->ShowSelectedInList();
  QCOMPARE(Control<TControlPager>(*FWindow, "MainControlBar")->CurrentIndex(), 0);
  QVERIFY(FileListView()->isVisible());

  FileListView()->selectionModel()->select(
      model->index(model->RowOf(tiles[2]), 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FWindow->ShowSelectedInTimeline();
  QCOMPARE(Control<TControlPager>(*FWindow, "MainControlBar")->CurrentIndex(), 1);
  QCOMPARE(Probe(*FWindow).Timeline()->ViewLeft(), ItemOf(tiles[2])->X);
  QCOMPARE(ListSelection(), TRecords({tiles[2]}));
}

// An archive of years with one photo whose camera clock was reset to 1970: a new listing opens
// fitted to the rest, whether the page shows already or shows later; Zoom to Fit with nothing
// selected fits every file.
void TTimelineWindowTest::opensOnTheBulkOfTheFiles() {
  constexpr std::int64_t kYearSec = 365LL * 24 * 3600;
  for (int i = 0; i < 40; ++i) {
    const QByteArray name = "IMG_" + QByteArray::number(1000 + i) + ".JPG";
    QVERIFY(FDir->MakeFile(name, "x"));
    QVERIFY(FDir->SetTimes(name, kBaseSec - 6 * kYearSec + i * (9 * kYearSec / 39)));
  }
  QVERIFY(FDir->MakeFile("IMG_0001.JPG", "x"));
  QVERIFY(FDir->SetTimes("IMG_0001.JPG", 86400));  // 1970-01-02
  const auto checkFitted = [this](bool withOutlier) {
    const TMetroVORNItemTimeline* view = Probe(*FWindow).Timeline();
    QCOMPARE(view->Items().size(), std::size_t(45));
    VisViewPanel()->repaint();
    const std::vector<TFileRecord*> tiles = Tiles();
    QCOMPARE(tiles.front()->Name().toByteArray(), QByteArray("IMG_0001.JPG"));
    for (std::size_t i = withOutlier ? 0 : 1; i < tiles.size(); ++i)
      QVERIFY2(ItemOf(tiles[i])->OnScreen && ItemOf(tiles[i])->Visible, tiles[i]->Name().data());
    QCOMPARE(ItemOf(tiles.front())->OnScreen, withOutlier);
    QCOMPARE(view->EarlierOffView(), withOutlier ? 0 : 1);
    QCOMPARE(view->LaterOffView(), 0);
    // The files fitted span the panel: the earliest at its left edge, the latest whole.
    QCOMPARE(ItemOf(tiles[withOutlier ? 0 : 1])->ScreenRect.Left, 0);
    const int right = ItemOf(tiles.back())->ScreenRect.Right;
    QVERIFY2(right <= VisViewPanel()->width() &&
                 right >= VisViewPanel()->width() - kTimelineFitSlack - 4,
             qPrintable(QString::number(right)));
  };

  Scan();  // while the list shows
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  QVERIFY(VisViewPanel()->isVisible());
  checkFitted(false);
  FWindow->ZoomTimelineToFit();  // nothing selected
  checkFitted(true);
  QCOMPARE(FileListView()->SelectedRecords().size(), std::size_t(0));

  // Zoomed and panned away, a new listing made while the page shows opens fitted again.
  Control<QSlider>(*FWindow, "timelineScaleTrackBar")->setValue(40000);
  Scan();
  checkFitted(false);
}

// The page remembered from the last run shows before anything is listed: it says what to do.
void TTimelineWindowTest::unlistedTimelineSaysToChooseAFolder() {
  TUniversalExplorerForm fresh;
  fresh.show();
  QVERIFY(QTest::qWaitForWindowExposed(&fresh));
  Control<TControlPager>(fresh, "MainControlBar")->SetCurrentIndex(1);
  QWidget* panel = Control<QWidget>(fresh, "VisViewPanel");
  QVERIFY(panel->isVisible());
  QCOMPARE(Probe(fresh).Timeline()->EmptyText(),
           QStringLiteral("Choose a folder to see its files on the timeline."));
  // The line is drawn across the middle of the navy panel.
  const QImage picture = panel->grab().toImage();
  const QColor navy(0, 24, 63);
  int lit = 0;
  for (int x = 0; x < picture.width(); ++x)
    if (picture.pixelColor(x, picture.height() / 2) != navy) ++lit;
  QVERIFY2(lit > 10, qPrintable(QString::number(lit)));
  QCOMPARE(picture.pixelColor(2, 2), navy);

  // Once a folder is listed the line is no longer that; tiles stand in its place.
  QVERIFY(Probe(*FWindow).Timeline()->EmptyText() !=
          QStringLiteral("Choose a folder to see its files on the timeline."));
}

QTEST_MAIN(TTimelineWindowTest)
#include "tst_timelinewindow.moc"
