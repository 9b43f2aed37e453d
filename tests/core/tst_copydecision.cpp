// The duplicate commands decided over made-up rows: which folder of equal ones each keep rule
// keeps, the groups every row is shown in, and why a reference folder is ignored.

#include <QtTest>

#include "common/TestDir.h"
#include "core/CopyDecision.h"

#include <vector>

namespace {

TDigest DigestOf(int content) {
  TDigest digest{};
  digest[0] = static_cast<std::uint8_t>(content);
  digest[15] = 0x5a;
  return digest;
}

// A regular file of one byte per content, with its own identity.
TKeepRow Row(const QByteArray& path, int content, std::int64_t modified) {
  static std::uint64_t inode = 0;
  TKeepRow row;
  row.Path = path;
  row.Digest = DigestOf(content);
  row.Identity = TFileIdentity{1, ++inode};
  row.Size = 1;
  row.ModifiedNs = modified;
  return row;
}

}  // namespace

class TCopyDecisionTest : public QObject {
  Q_OBJECT

 private slots:
  // Three equal folders in list order; the rule decides which stays, copy names first.
  void folderKeptByRule_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("avoidCopyNames");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("last in list order")
        << int(TKeepRule::LastInList) << false << QByteArray("/r/q");
    QTest::newRow("oldest file") << int(TKeepRule::Oldest) << false << QByteArray("/r/p - Copy");
    QTest::newRow("newest file") << int(TKeepRule::Newest) << false << QByteArray("/r/q");
    QTest::newRow("shortest path") << int(TKeepRule::ShortestPath) << false << QByteArray("/r/q");
    QTest::newRow("oldest, avoiding copy names")
        << int(TKeepRule::Oldest) << true << QByteArray("/r/long folder name");
  }
  void folderKeptByRule() {
    QFETCH(int, rule);
    QFETCH(bool, avoidCopyNames);
    QFETCH(QByteArray, kept);
    const std::vector<TKeepRow> rows = {Row("/r/long folder name/a", 1, 200),
                                        Row("/r/long folder name/b", 2, 200),
                                        Row("/r/p - Copy/a", 1, 100),
                                        Row("/r/p - Copy/b", 2, 500),
                                        Row("/r/q/a", 1, 300),
                                        Row("/r/q/b", 2, 600),
                                        Row("/r/other/a", 3, 0)};
    TCopyCommandOptions options;
    options.Command = TCopyCommand::DupeFolders;
    options.Keep.Rule = TKeepRule(rule);
    options.Keep.AvoidCopyNames = avoidCopyNames;
    const TCopyDecision decision = DecideCopies(rows, options);
    QCOMPARE(decision.Chosen.size(), std::size_t(4));
    QCOMPARE(decision.SelectedGroups, 2);
    for (const TDuplicateChoice& choice : decision.Chosen) {
      QVERIFY(!rows[std::size_t(choice.Row)].Path.startsWith(kept + '/'));
      QVERIFY(rows[std::size_t(choice.Kept)].Path.startsWith(kept + '/'));
    }
    // Every row of the three folders is in group 0, the kept folder's marked so.
    QCOMPARE(decision.Marks.size(), std::size_t(6));
    for (const TCopyGroupMark& mark : decision.Marks) {
      QCOMPARE(mark.Group, 0);
      QCOMPARE(mark.Kept, rows[std::size_t(mark.Row)].Path.startsWith(kept + '/'));
    }
  }

  // Groups are numbered in list order, the kept copy marked; a reference folder's row is kept.
  // Reference folders that hold no row are ignored with their reason; the others are counted.
  void marksAndIgnoredReferences() {
    TTestDir top;
    QVERIFY(top.MakeDir("listed") && top.MakeDir("listed/archive") && top.MakeDir("listed/empty") &&
            top.MakeDir("elsewhere"));
    const QByteArray listed = top.Abs("listed");
    const std::vector<TKeepRow> rows = {Row(listed + "/x1", 7, 0), Row(listed + "/y1", 8, 0),
                                        Row(listed + "/archive/x2", 7, 0),
                                        Row(listed + "/y2", 8, 0), Row(listed + "/z", 9, 0)};
    TCopyCommandOptions options;
    options.Keep.ReferenceFolders = {top.Abs("gone"), listed + "/archive/", top.Abs("elsewhere"),
                                     listed + "/empty"};
    options.ListedFolder = listed + '/';
    const TCopyDecision decision = DecideCopies(rows, options);
    const std::vector<TDuplicateChoice> chosen = {{0, 2}, {1, 3}};
    QCOMPARE(decision.Chosen, chosen);
    const std::vector<std::pair<int, bool>> marks = {{0, false}, {1, false}, {0, true}, {1, true}};
    QCOMPARE(decision.Marks.size(), marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      QCOMPARE(decision.Marks[i].Row, std::int32_t(i));
      QCOMPARE(decision.Marks[i].Group, marks[i].first);
      QCOMPARE(decision.Marks[i].Kept, marks[i].second);
    }
    const TDupesSummary summary = SummaryOf(decision, options);
    QCOMPARE(summary.Copies, 2);
    QCOMPARE(summary.ReferenceFolders, 1);
    QCOMPARE(summary.Ignored.size(), std::size_t(3));
    QCOMPARE(summary.Ignored[0].Problem, TReferenceProblem::Missing);
    QCOMPARE(summary.Ignored[1].Problem, TReferenceProblem::NotListed);
    QCOMPARE(summary.Ignored[2].Problem, TReferenceProblem::NoListedFile);
    QCOMPARE(summary.Ignored[2].Path, listed + "/empty");

    // "Select Unique" with the reference: of the contents the archive lacks, the kept row each.
    options.Command = TCopyCommand::Unique;
    const TCopyDecision unique = DecideCopies(rows, options);
    QCOMPARE(unique.Alone, (std::vector<std::int32_t>{3, 4}));
    QCOMPARE(SummaryOf(unique, options).Copies, 2);
  }
};

QTEST_GUILESS_MAIN(TCopyDecisionTest)
#include "tst_copydecision.moc"
