// "Select Unique", "Select Dupe Folders" and the reference folders through the window's own
// buttons and menu, on real files; and the journey they serve: copy what is missing into an
// archive, then trash the copies outside it, losing no content.

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "core/FileColumns.h"
#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/IconTheme.h"

namespace {

// Every regular file below `folder` by its content's digest: path relative to `folder`.
std::multimap<QByteArray, QString> ContentsBelow(const QString& folder) {
  std::multimap<QByteArray, QString> contents;
  QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    contents.emplace(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5),
                     path.mid(folder.size() + 1));
  }
  return contents;
}

std::set<QByteArray> KeysOf(const std::multimap<QByteArray, QString>& contents) {
  std::set<QByteArray> keys;
  for (const auto& [digest, path] : contents) keys.insert(digest);
  return keys;
}

}  // namespace

class TCopyCommandsTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpIconTheme();
    QVERIFY(UseOwnDataHome());
  }
  void init() {
    QVERIFY(MakeWindow());
    FAsker->OnReport = [this](const TFileOpReport& report) { FReports.push_back(report.Text); };
    QVERIFY(ShowWindow());
  }
  void cleanup() {
    FReports.clear();
    const QString fault = CloseWindow();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }

  void selectUniqueWithoutReference();
  void referenceFoldersFromTheMenu();
  void badReferenceFoldersAreReported();
  void selectDupeFolders();
  void archiveJourneyLosesNoContent();

 private:
  void ListFlat() {
    Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(true);
    QVERIFY(ListTestFolder());
    FileListView()->Model()->SortBy(fcPath, Qt::AscendingOrder);
  }
  // Adds `folder` (relative to the test folder) through "Keep Copies in Folder...".
  void AddReference(const QByteArray& folder) {
    FAsker->OnReferenceFolder = [this, folder](const QString& start) {
      FStart = start;
      return QFile::decodeName(FDir->Abs(folder));
    };
    Control<QAction>(*FWindow, "keepInFolderMnu")->trigger();
  }
  void Click(const char* button) {
    QTest::mouseClick(Control<TGlyphButton>(*FWindow, button), Qt::LeftButton, {}, QPoint(12, 25));
  }
  // The selected rows as paths relative to the test folder, in list order.
  QStringList SelectedPaths() const {
    QStringList paths;
    for (const TFileRecord* record : FileListView()->SelectedRecords())
      paths += QString::fromUtf8(record->Path.mid(FDir->Path().size()));
    paths.sort();
    return paths;
  }
  // "path=group" for every row in a group, "kept" marking the kept copy, in list order.
  QStringList Groups() const {
    const TFileListModel& model = *FileListView()->Model();
    QStringList groups;
    for (int row = 0; row < model.rowCount(); ++row) {
      const TFileRecord& record = *model.Record(row);
      if (record.CopyGroup < 0) continue;
      groups += QStringLiteral("%1=%2%3")
                    .arg(QString::fromUtf8(record.Path.mid(FDir->Path().size())))
                    .arg(record.CopyGroup)
                    .arg(record.KeptInGroup ? QStringLiteral(" kept") : QString());
    }
    return groups;
  }
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }

  QString FStart;
  QStringList FReports;
};

// With no reference folder, "Select Unique" takes every file whose content has no copy in the
// listing: not the copies, not an empty file, and one file listed under two names (a hard link)
// only once.
void TCopyCommandsTest::selectUniqueWithoutReference() {
  QVERIFY(FDir->MakeFile("a", "same") && FDir->MakeFile("b", "same") &&
          FDir->MakeFile("c", "only") && FDir->MakeFile("d", "size") && FDir->MakeFile("e"));
  QVERIFY(::link(FDir->Abs("d").constData(), FDir->Abs("d2").constData()) == 0);
  ListFlat();
  Click("selectUniqueBtn");
  QCOMPARE(SelectedPaths(), QStringList({"c", "d2"}));
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Selected 2 files without a copy (kept: last in list order)."));
  QCOMPARE(Groups(), QStringList({"a=0", "b=0 kept"}));
  // The Group column counts groups from 1 for people.
  const TFileListModel& model = *FileListView()->Model();
  QCOMPARE(model.data(model.index(0, fcGroup)).toString(), QStringLiteral("1"));
  QCOMPARE(model.data(model.index(1, fcGroup)).toString(), QStringLiteral("1 kept"));
  QCOMPARE(model.data(model.index(2, fcGroup)).toString(), QString());

  // "Select Dupes" selects anew, and its groups replace the earlier ones.
  Click("selectDupesBtn");
  QCOMPARE(SelectedPaths(), QStringList({"a"}));
  QCOMPARE(Groups(), QStringList({"a=0", "b=0 kept"}));
}

// A reference folder added from the drop-down: the chooser opens at the listed folder, the
// folder shows as a checked item, its files are never selected and are the kept twins; a
// content it lacks is what "Select Unique" finds. Unchecking the item removes the folder.
void TCopyCommandsTest::referenceFoldersFromTheMenu() {
  QVERIFY(FDir->MakeDir("archive") && FDir->MakeDir("phone"));
  QVERIFY(FDir->MakeFile("archive/one.jpg", "1") && FDir->MakeFile("archive/one again.jpg", "1") &&
          FDir->MakeFile("phone/one.jpg", "1") && FDir->MakeFile("phone/zz one (1).jpg", "1") &&
          FDir->MakeFile("phone/two.jpg", "2"));
  ListFlat();
  AddReference("archive");
  QCOMPARE(FStart, QFile::decodeName(FDir->Path().chopped(1)));
  QList<QAction*> items;
  for (QAction* item : Control<QMenu>(*FWindow, "keepRulesMnu")->actions())
    if (item->objectName() == QLatin1String("referenceFolderMnu")) items += item;
  QCOMPARE(items.size(), 1);
  QCOMPARE(items[0]->text(), QFile::decodeName(FDir->Abs("archive")));
  QVERIFY(items[0]->isChecked());
  AddReference("archive/");  // the same folder again adds nothing
  QCOMPARE(
      Control<QMenu>(*FWindow, "keepRulesMnu")->findChildren<QAction*>("referenceFolderMnu").size(),
      1);

  Click("selectDupesBtn");
  QCOMPARE(SelectedPaths(), QStringList({"phone/one.jpg", "phone/zz one (1).jpg"}));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Selected 2 copies in 1 group (kept: last in "
                                                 "list order; reference folders: 1)."));
  QCOMPARE(Groups(), QStringList({"archive/one again.jpg=0", "archive/one.jpg=0 kept",
                                  "phone/one.jpg=0", "phone/zz one (1).jpg=0"}));
  Click("selectUniqueBtn");
  QCOMPARE(SelectedPaths(), QStringList({"phone/two.jpg"}));
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Selected 1 file missing from the reference folders (kept: last in list "
                          "order; reference folders: 1)."));

  items[0]->trigger();  // unchecked: the folder is no reference any more
  QTRY_VERIFY(Control<QMenu>(*FWindow, "keepRulesMnu")
                  ->findChildren<QAction*>("referenceFolderMnu")
                  .isEmpty());
  Click("selectDupesBtn");
  QCOMPARE(SelectedPaths(),
           QStringList({"archive/one again.jpg", "archive/one.jpg", "phone/one.jpg"}));
}

// A reference folder that is gone, lies outside the listing or holds no listed file changes
// nothing and is named in the status text; files that cannot be read are counted, never
// selected.
void TCopyCommandsTest::badReferenceFoldersAreReported() {
  TTestDir outside;
  QVERIFY(FDir->MakeDir("sub") && FDir->MakeDir("gone") && FDir->MakeDir("empty"));
  QVERIFY(FDir->MakeFile("sub/a", "same") && FDir->MakeFile("sub/b", "same"));
  QVERIFY(FDir->MakeFile("sub/locked", "same", 0000));
  ListFlat();
  AddReference("gone");
  AddReference("empty");
  FAsker->OnReferenceFolder = [&outside](const QString&) {
    return QFile::decodeName(outside.Path());
  };
  Control<QAction>(*FWindow, "keepInFolderMnu")->trigger();
  FDir->Remove("gone");
  const bool root = ::geteuid() == 0;  // root reads the locked file too
  Click("selectDupesBtn");
  QCOMPARE(SelectedPaths(), root ? QStringList({"sub/a", "sub/b"}) : QStringList({"sub/a"}));
  const QString expected =
      QStringLiteral(
          "Selected %1 in 1 group (kept: last in list order).%2 Ignored the reference "
          "folder %3: it no longer exists. Ignored the reference folder %4: it holds "
          "no listed file. Ignored the reference folder %5: it is not inside the "
          "listed folder.")
          .arg(root ? QStringLiteral("2 copies") : QStringLiteral("1 copy"),
               root ? QString() : QStringLiteral(" 1 file could not be read and was left out."),
               QFile::decodeName(FDir->Abs("gone")), QFile::decodeName(FDir->Abs("empty")),
               QFile::decodeName(outside.Path().chopped(1)));
  QCOMPARE(FWindow->StatusText(), expected);
}

// Whole folders that are copies: of "a" and "b" (equal, nested folders included) one stays;
// "c", equal but for one more file, and a folder of empty files are left alone. The popup item
// in the drop-down runs it; the status names the folders.
void TCopyCommandsTest::selectDupeFolders() {
  for (const char* root : {"a", "b", "c"}) {
    const QByteArray folder(root);
    QVERIFY(FDir->MakeDir(folder) && FDir->MakeDir(folder + "/in"));
    QVERIFY(FDir->MakeFile(folder + "/x", "x") && FDir->MakeFile(folder + "/in/y", "y"));
  }
  QVERIFY(FDir->MakeFile("c/extra", "z"));
  QVERIFY(FDir->MakeDir("e1") && FDir->MakeDir("e2") && FDir->MakeFile("e1/k") &&
          FDir->MakeFile("e2/k"));
  ListFlat();
  QAction* item = Control<QAction>(*FWindow, "selectDupeFoldersBtn");
  QVERIFY(Control<QMenu>(*FWindow, "keepRulesMnu")->actions().contains(item));
  item->trigger();
  // "b" is kept, as the last in list order, and a/in goes with "a". c/in equals b/in, which
  // stays with "b": c/in goes on its own.
  QCOMPARE(SelectedPaths(), QStringList({"a/in/y", "a/x", "c/in/y"}));
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Selected 3 files in 2 duplicate folders (kept: last in list order)."));
  QCOMPARE(Groups().first(), QStringLiteral("a/in/y=0"));
  QVERIFY(Groups().contains(QStringLiteral("b/x=0 kept")));
  QVERIFY(Groups().contains(QStringLiteral("c/in/y=1")));

  // With "a" as reference folder, "b" goes instead.
  AddReference("a");
  item->trigger();
  QCOMPARE(SelectedPaths(), QStringList({"b/in/y", "b/x", "c/in/y"}));
}

// The journey "Select Unique" exists for: a parent folder in Flat View, its archive as the
// reference folder; what is missing is copied in, then every copy outside it is trashed. The
// archive ends with one copy of every content, and no content is lost.
void TCopyCommandsTest::archiveJourneyLosesNoContent() {
  QVERIFY(FDir->MakeDir("archive") && FDir->MakeDir("phone") && FDir->MakeDir("tablet"));
  QVERIFY(FDir->MakeFile("archive/IMG_1.jpg", "one") && FDir->MakeFile("archive/IMG_2.jpg", "two"));
  QVERIFY(FDir->MakeFile("phone/IMG_1.jpg", "one") && FDir->MakeFile("phone/IMG_3.jpg", "three") &&
          FDir->MakeFile("phone/IMG_3 (1).jpg", "three") &&
          FDir->MakeFile("tablet/IMG_4.jpg", "four") && FDir->MakeFile("tablet/IMG_2.jpg", "two"));
  const QString top = QFile::decodeName(FDir->Path().chopped(1));
  const std::set<QByteArray> before = KeysOf(ContentsBelow(top));

  ListFlat();
  AddReference("archive");
  Control<QAction>(*FWindow, "avoidCopyNamesMnu")->trigger();
  Click("selectUniqueBtn");
  QCOMPARE(SelectedPaths(), QStringList({"phone/IMG_3.jpg", "tablet/IMG_4.jpg"}));
  FAsker->OnCopyFolder = [this] { return QFile::decodeName(FDir->Abs("archive")); };
  Click("copyCheckedBtn");
  QCOMPARE(FReports, QStringList());

  FWindow->Command(TCommand::ListAgain)->trigger();  // F5: the copies are listed
  QCOMPARE(FileListView()->Model()->rowCount(), 9);
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  Click("selectDupesBtn");
  QCOMPARE(SelectedPaths(),
           QStringList({"phone/IMG_1.jpg", "phone/IMG_3 (1).jpg", "phone/IMG_3.jpg",
                        "tablet/IMG_2.jpg", "tablet/IMG_4.jpg"}));
  Click("deleteCheckedBtn");
  QCOMPARE(FReports, QStringList());

  const std::multimap<QByteArray, QString> after = ContentsBelow(top);
  QCOMPARE(KeysOf(after), before);
  const std::multimap<QByteArray, QString> archive = ContentsBelow(top + "/archive");
  QCOMPARE(KeysOf(archive), before);
  QCOMPARE(archive.size(), before.size());  // one copy of each
  QCOMPARE(after.size(), archive.size());   // and nothing left outside
}

QTEST_MAIN(TCopyCommandsTest)
#include "tst_copycommands.moc"
