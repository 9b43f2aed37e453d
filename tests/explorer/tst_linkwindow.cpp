// "Link Files" through the window: the question, the rows that stay listed as the file now under
// their path, the report of the rows left alone, and the space won in the status text.

#include <QAction>
#include <QtTest>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "core/FileColumns.h"
#include "core/FileOperations.h"
#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/IconTheme.h"

namespace {

TFileIdentity IdentityOf(const QByteArray& path) {
  const std::optional<TFileState> state = FileStateOf(path);
  return state ? state->Identity : TFileIdentity{};
}

}  // namespace

class TLinkWindowTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpIconTheme();
    QVERIFY(UseOwnDataHome());
  }
  void init() {
    QVERIFY(MakeWindow());
    QVERIFY(ShowWindow());
  }
  void cleanup() {
    const QString fault = CloseWindow();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }

  // a.txt becomes a hard link of its kept copy b.txt and stays listed as that file, so a second
  // "Select Dupes" selects nothing there; c.txt changed after "Select Dupes" and e.txt was
  // selected by hand: both are reported and left as they are.
  void hardLinkThroughTheWindow() {
    QVERIFY(FDir->MakeFile("a.txt", "same") && FDir->MakeFile("b.txt", "same"));
    QVERIFY(FDir->MakeFile("c.txt", "other") && FDir->MakeFile("d.txt", "other"));
    QVERIFY(FDir->MakeFile("e.txt", "alone"));
    QVERIFY(ListTestFolder());
    // In name order, "Select Dupes" keeps the last copy of each group.
    Control<TFileListView>(*FWindow, "FileListView")->Model()->SortBy(fcPath, Qt::AscendingOrder);
    QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
    QCOMPARE(SelectedNames(*FWindow), QStringList({"a.txt", "c.txt"}));
    QVERIFY(FDir->MakeFile("c.txt", "OTHER"));
    SelectNames(*FWindow, {"a.txt", "c.txt", "e.txt"});
    const TFileIdentity cBefore = IdentityOf(FDir->Abs("c.txt"));

    TLinkQuestion asked;
    FAsker->OnLink = [&asked](const TLinkQuestion& question) {
      asked = question;
      return laHardLink;
    };
    QTest::mouseClick(Control<TGlyphButton>(*FWindow, "linkCheckedBtn"), Qt::LeftButton);

    QCOMPARE(FAsker->LinkAsked, 1);
    QCOMPARE(asked.Files, 2);
    QVERIFY(asked.Text.startsWith(QStringLiteral("Replace 2 copies")));
    QVERIFY(asked.Informative.contains(QStringLiteral("1 selected files have no kept copy")));
    QCOMPARE(ListedNames(*FWindow), QStringList({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    QCOMPARE(IdentityOf(FDir->Abs("a.txt")), IdentityOf(FDir->Abs("b.txt")));
    QCOMPARE(IdentityOf(FDir->Abs("c.txt")), cBefore);
    QCOMPARE(FAsker->Reports.size(), std::size_t{1});
    const TFileOpReport& report = FAsker->Reports[0];
    QCOMPARE(report.Title, QStringLiteral("Link Files"));
    QVERIFY(report.Text.startsWith(QStringLiteral("Linked 1 of 3 files.")));
    QCOMPARE(report.Details,
             QFile::decodeName(FDir->Abs("c.txt")) +
                 QStringLiteral(": changed since it was compared with its kept copy\n") +
                 QFile::decodeName(FDir->Abs("e.txt")) +
                 QStringLiteral(": no kept copy: select with Select Dupes"));
    QVERIFY2(FWindow->StatusText().contains(QStringLiteral(" 1 files linked, ")) &&
                 FWindow->StatusText().endsWith(QStringLiteral(" freed.")),
             qPrintable(FWindow->StatusText()));

    // Linked again, the row has no kept copy left to link to.
    FAsker->Reports.clear();
    SelectNames(*FWindow, {"a.txt"});
    QTest::mouseClick(Control<TGlyphButton>(*FWindow, "linkCheckedBtn"), Qt::LeftButton);
    QCOMPARE(FAsker->Reports.size(), std::size_t{1});
    QVERIFY(FAsker->Reports[0].Details.endsWith(
        QStringLiteral("no kept copy: select with Select Dupes")));

    QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
    QCOMPARE(SelectedNames(*FWindow), QStringList());
  }

  // Cancel changes nothing; "Share Data" is not offered first on a file system that cannot
  // share blocks.
  void cancelChangesNothing() {
    QVERIFY(FDir->MakeFile("a.txt", "same") && FDir->MakeFile("b.txt", "same"));
    QVERIFY(ListTestFolder());
    QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
    const TFileIdentity before = IdentityOf(FDir->Abs("a.txt"));
    bool shareDefault = true;
    FAsker->OnLink = [&shareDefault](const TLinkQuestion& question) {
      shareDefault = question.ShareDataDefault;
      return laCancel;
    };
    FWindow->Command(TCommand::LinkFiles)->trigger();
    QCOMPARE(FAsker->LinkAsked, 1);
    QVERIFY(!shareDefault);
    QCOMPARE(IdentityOf(FDir->Abs("a.txt")), before);
    QVERIFY(FAsker->Reports.empty());
  }
};

QTEST_MAIN(TLinkWindowTest)
#include "tst_linkwindow.moc"
