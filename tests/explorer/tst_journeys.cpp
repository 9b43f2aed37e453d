// Whole journeys through the real window on real files, as a person makes them: from the
// folder tree to the result on disk, in the trash or on the clipboard.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "common/CsvText.h"
#include "common/ExplorerFormProbe.h"
#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "common/WindowTasks.h"
#include "core/CancelledState.h"
#include "core/FileRecord.h"
#include "core/FolderScan.h"
#include "explorer/CommandLine.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/MetroItemTimeline.h"
#include "platform/IconTheme.h"

namespace {

std::int64_t ModifiedNs(const QByteArray& path) {
  struct stat st;
  if (::stat(path.constData(), &st) != 0) return -1;
  return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Holds the scan before its fifth folder until the Cancel panel's flag is set, so that a cancel
// lands in the middle of the scan however quickly the machine reads the rest.
std::atomic<TCancelledState*> gHoldCancel{nullptr};
std::atomic<int> gHoldFolders{0};

void HoldScanUntilCancelled(const QByteArray& /*folder*/) {
  if (++gHoldFolders != 5) return;
  // Bounded, so a click that does not cancel fails the test instead of hanging it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!gHoldCancel.load()->Cancelled && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

class TJourneysTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void duplicatesToTheTrash();
  void searchAndCopy();
  void listToClipboardReadsBack();
  void cancelledScanLeavesAUsableWindow();

 private:
  QStringList ListedPaths() const;

  // The controls these tests use most, found by their objectNames.
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }
};

void TJourneysTest::initTestCase() {
  SetUpIconTheme();
  // Deleted files go to a trash of the test's own, never the user's.
  QVERIFY(UseOwnDataHome());
}

void TJourneysTest::init() {
  QVERIFY(MakeWindow());
  FAsker->OnReport = [](const TFileOpReport&) {};
  QVERIFY(ShowWindow());
}

void TJourneysTest::cleanup() {
  const QString fault = CloseWindow();
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QStringList TJourneysTest::ListedPaths() const {
  QStringList paths;
  const TFileListModel& model = *FileListView()->Model();
  for (int row = 0; row < model.rowCount(); ++row)
    paths += QString::fromUtf8(model.Record(row)->Path);
  paths.sort();
  return paths;
}

// Flat View over a tree of copies, "Show Hashes", "Select Dupes", "Delete Files": exactly the
// selected files are in the trash with their origin recorded, one copy of each group stays on
// disk, in the list and on the timeline.
void TJourneysTest::duplicatesToTheTrash() {
  const QByteArray photo(5000, 'p');
  const QByteArray song(700, 's');
  QVERIFY(FDir->MakeDir("2019") && FDir->MakeDir("2019/trip") && FDir->MakeDir("backup"));
  QVERIFY(FDir->MakeFile("2019/beach.jpg", photo) &&
          FDir->MakeFile("2019/trip/beach copy.jpg", photo) &&
          FDir->MakeFile("backup/beach (2).jpg", photo));
  QVERIFY(FDir->MakeFile("2019/song.mp3", song) && FDir->MakeFile("backup/song.mp3.bak", song));
  // Same size, other bytes: not a copy.
  QVERIFY(FDir->MakeFile("2019/notes.txt", QByteArray(700, 'n')));
  QVERIFY(FDir->MakeFile("unique.txt", "only one"));

  ListFolderAtStart(*FWindow, FDir->Path().chopped(1));
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->click();  // Flat View lists the whole tree
  QCOMPARE(FileListView()->Model()->rowCount(), 7);
  // A look at the timeline builds it; the deletes below must take their tiles off it.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  QCOMPARE(Probe(*FWindow).Timeline()->Items().size(), std::size_t(7));
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(0);
  Control<TGlyphButton>(*FWindow, "showHashesBtn")->click();
  Control<TGlyphButton>(*FWindow, "selectDupesBtn")->click();

  const std::vector<TFileRecord*> selected = FileListView()->SelectedRecords();
  QCOMPARE(selected.size(), std::size_t(3));  // two of the three photos, one of the two songs
  std::set<QByteArray> selectedPaths;
  for (const TFileRecord* record : selected) selectedPaths.insert(record->Path);
  int photos = 0;
  for (const QByteArray& path : selectedPaths) {
    QVERIFY2(path.endsWith(".jpg") || path.contains("song"), path.constData());
    photos += path.endsWith(".jpg");
  }
  QCOMPARE(photos, 2);

  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  Control<TGlyphButton>(*FWindow, "deleteCheckedBtn")->click();

  // In the trash: exactly the selected files, each with the .trashinfo of its origin.
  const QByteArray trash = FDataHome->Abs("Trash/");
  std::set<QByteArray> origins;
  QDir info(QFile::decodeName(trash + "info"));
  for (const QString& entry : info.entryList(QDir::Files)) {
    QFile file(info.filePath(entry));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const qsizetype at = content.indexOf("\nPath=");
    QVERIFY(at >= 0);
    const QByteArray path = QByteArray::fromPercentEncoding(
        content.mid(at + 6, content.indexOf('\n', at + 6) - at - 6));
    origins.insert(path);
    const QString trashed = QFile::decodeName(trash + "files/") + entry.chopped(10);
    QVERIFY2(QFileInfo::exists(trashed), qPrintable(trashed));
    QCOMPARE(QFileInfo(trashed).size(),
             path.endsWith(".jpg") ? qint64(photo.size()) : qint64(song.size()));
  }
  QVERIFY(origins == selectedPaths);

  // One copy of each group stays, on disk, in the list and on the timeline.
  const QStringList listed = ListedPaths();
  QCOMPARE(listed.size(), 4);
  int photosLeft = 0;
  int songsLeft = 0;
  for (const QString& path : listed) {
    QVERIFY(QFileInfo::exists(path));
    photosLeft += path.endsWith(QLatin1String(".jpg"));
    songsLeft += path.contains(QLatin1String("song"));
  }
  QCOMPARE(photosLeft, 1);
  QCOMPARE(songsLeft, 1);
  QStringList onTimeline;
  for (const TNWNode* item : Probe(*FWindow).Timeline()->Items())
    onTimeline += QString::fromUtf8(item->TreeNode->Path);
  onTimeline.sort();
  QCOMPARE(onTimeline, listed);
}

// Find a file by part of its name, copy it into another folder: the copy has the same bytes and
// the same modification time, and the original stays.
void TJourneysTest::searchAndCopy() {
  QVERIFY(FDir->MakeDir("docs") && FDir->MakeDir("out"));
  QByteArray contract(300000, '\0');
  for (qsizetype i = 0; i < contract.size(); ++i) contract[i] = char(i * 7 % 251);
  QVERIFY(FDir->MakeFile("docs/a-letter.txt", "dear") &&
          FDir->MakeFile("docs/Contract_2024.pdf", contract) &&
          FDir->MakeFile("docs/z-notes.txt", "notes"));
  QVERIFY(FDir->SetTimes("docs/Contract_2024.pdf", 1'600'000'000, 123'456'789));

  ListFolderAtStart(*FWindow, FDir->Abs("docs"));
  Control<QComboBox>(*FWindow, "srchCombo")->setEditText(QStringLiteral("contract_"));
  FWindow->FindFirst();
  const std::vector<TFileRecord*> found = FileListView()->SelectedRecords();
  QCOMPARE(found.size(), std::size_t(1));
  QCOMPARE(found[0]->Path, FDir->Abs("docs/Contract_2024.pdf"));

  FAsker->OnCopyFolder = [this] { return QFile::decodeName(FDir->Abs("out")); };
  Control<TGlyphButton>(*FWindow, "copyCheckedBtn")->click();
  const QByteArray copy = FDir->Abs("out/Contract_2024.pdf");
  QCOMPARE(ContentOf(copy), contract);
  QCOMPARE(ModifiedNs(copy), ModifiedNs(FDir->Abs("docs/Contract_2024.pdf")));
  QCOMPARE(ModifiedNs(copy), std::int64_t(1'600'000'000'123'456'789));
  QCOMPARE(ContentOf(FDir->Abs("docs/Contract_2024.pdf")), contract);
}

// "List to Clipboard" on every row, read back as CSV: the captions of the shown columns in the
// header's order, then every row's cells exactly as the list shows them.
void TJourneysTest::listToClipboardReadsBack() {
  QVERIFY(FDir->MakeFile("plain.txt", "1") && FDir->MakeFile("comma, \"quoted\".csv", "22") &&
          FDir->MakeFile("caf\xc3\xa9 \xe2\x82\xac.md", "333"));
  QVERIFY(FDir->SetTimes("plain.txt", -300'000'000));  // 1960
  ListFolderAtStart(*FWindow, FDir->Path().chopped(1));
  TFileListView* list = FileListView();
  list->HeaderClick(fcSize, Qt::LeftButton);
  QHeaderView* header = list->header();
  header->moveSection(header->visualIndex(fcPath), 0);
  list->setColumnHidden(fcAccessed, true);
  Control<TGlyphButton>(*FWindow, "selectAllBtn")->click();
  Control<TGlyphButton>(*FWindow, "cpToClipboardBtn")->click();

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  QVERIFY(data != nullptr);
  const QList<QStringList> lines =
      ParseCsv(data->data(QStringLiteral("text/csv")), QLatin1Char(','));
  TFileListModel* model = list->Model();
  QCOMPARE(lines.size(), model->rowCount() + 1);
  QList<int> shown;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (!header->isSectionHidden(column)) shown += column;
  }
  QCOMPARE(shown.front(), int(fcPath));
  QVERIFY(!shown.contains(int(fcAccessed)));
  for (int i = 0; i < shown.size(); ++i)
    QCOMPARE(lines[0][i], model->headerData(shown[i], Qt::Horizontal, Qt::DisplayRole).toString());
  for (int row = 0; row < model->rowCount(); ++row) {
    QCOMPARE(lines[row + 1].size(), shown.size());
    for (int i = 0; i < shown.size(); ++i)
      QCOMPARE(lines[row + 1][i],
               model->data(model->index(row, shown[i]), Qt::DisplayRole).toString());
  }
  QVERIFY(lines[1][shown.indexOf(fcModified)].contains(QLatin1String("1960")));
}

// A large tree's scan cancelled midway: the rows found so far stay, and the window takes the
// next command (a search, a listing) as usual.
void TJourneysTest::cancelledScanLeavesAUsableWindow() {
  constexpr int kFolders = 40;
  for (int folder = 0; folder < kFolders; ++folder) {
    const QByteArray name = "d" + QByteArray::number(folder).rightJustified(2, '0');
    QVERIFY(FDir->MakeDir(name));
    for (int file = 0; file < 25; ++file)
      QVERIFY(FDir->MakeFile(name + "/f" + QByteArray::number(file) + ".txt", "x"));
  }
  QVERIFY(FDir->MakeFile("d00/needle.txt", "n"));
  ListFolderAtStart(*FWindow, FDir->Path().chopped(1));
  // Flat View, cancelled by a click on the Cancel panel at the scan's first progress notice.
  TOnFirstProgress clickCancel([this] { FWindow->StatusBarClick(); });
  FWindow->installEventFilter(&clickCancel);
  gHoldCancel = FWindow->CancelState();
  gHoldFolders = 0;
  TFolderScan::SetBeforeFolderHook(&HoldScanUntilCancelled);
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->click();
  TFolderScan::SetBeforeFolderHook(nullptr);
  FWindow->removeEventFilter(&clickCancel);
  const int listed = FileListView()->Model()->rowCount();
  QVERIFY2(listed < kFolders * 25 + 1, qPrintable(QString::number(listed)));
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  QVERIFY(!FWindow->TaskRunning());
  QVERIFY(FWindow->StatusText().startsWith(QLatin1String("Viewing ")));

  // The window goes on: a full listing, then a search in it.
  FWindow->FileTreeViewClick();
  QCOMPARE(FileListView()->Model()->rowCount(), kFolders * 25 + 1);
  Control<QComboBox>(*FWindow, "srchCombo")->setEditText(QStringLiteral("needle"));
  FWindow->FindFirst();
  QCOMPARE(FileListView()->SelectedCount(), 1);
  QVERIFY(FileListView()->FirstSelected()->Path.endsWith("d00/needle.txt"));
}

QTEST_MAIN(TJourneysTest)
#include "tst_journeys.moc"
