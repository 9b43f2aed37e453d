/*
 * Tests the case-folding text search and the row walk built on it. FoldSearchText prepares the
 * needle once, ContainsFolded tests one text against it, and FindMatchingRow walks rows from a
 * start row, asking a TSearchRowText callback for each row's name and path and reporting progress
 * as it goes. SearchStartRow and ResumeRowAfter carry the position from one find to the next, so a
 * search is a Find First followed by Find Next calls, in that order.
 */
#include "core/FileSearch.h"

#include <QtTest>

namespace {

// Rows as full paths; the name is the part after the last "/".
struct TRowsFixture {
  QList<QByteArray> Paths;
  TSearchRowText Text() const {
    // The returned function captures this, so the fixture must outlive it, and the views point
    // into Paths. The name starts after the last slash: for "/T/a.txt" lastIndexOf gives 2 and the
    // name is "a.txt", while a path without a slash gives -1 + 1 = 0, the whole path.
    return [this](std::int32_t row) {
      const QByteArray& path = Paths.at(row);
      const QByteArrayView name = QByteArrayView(path).sliced(path.lastIndexOf('/') + 1);
      return std::pair<QByteArrayView, QByteArrayView>(name, path);
    };
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(Paths.size()); }
};

using TOptRow = std::optional<std::int32_t>;

}  // namespace

class TFileSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void matching_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("substring") << QStringLiteral("b") << QByteArray("ab.txt") << true;
    QTest::newRow("case of A-Z ignored")
        << QStringLiteral("README") << QByteArray("readme.md") << true;
    QTest::newRow("both ways") << QStringLiteral("readme") << QByteArray("ReadMe.MD") << true;
    QTest::newRow("empty matches nothing") << QString() << QByteArray("anything") << false;
    QTest::newRow("longer than text") << QStringLiteral("abcd") << QByteArray("abc") << false;
    // Only A-Z are folded: any other character matches only byte for byte, so an upper-case letter
    // beyond A-Z does not find its lower-case form.
    QTest::newRow("only itself beyond A-Z")
        << QStringLiteral("CAFÉ") << QByteArray("caf\xc3\xa9") << false;
    QTest::newRow("non-ASCII exact") << QStringLiteral("CAFé") << QByteArray("caf\xc3\xa9") << true;
    // Bytes that are not valid UTF-8 do not stop the ASCII letter from matching.
    QTest::newRow("not UTF-8 text") << QStringLiteral("X") << QByteArray("\xff\xfex") << true;
    QTest::newRow("punctuation exact") << QStringLiteral("[") << QByteArray("{") << false;
  }
  void matching() {
    QFETCH(QString, needle);
    QFETCH(QByteArray, text);
    QFETCH(bool, matches);
    QCOMPARE(ContainsFolded(text, FoldSearchText(needle)), matches);
  }

  // Find First, then Find Next twice, with the resume rules in between.
  void findFirstThenNext_data() {
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QList<int>>("found");  // -1: nothing found
    QTest::newRow("wraps after the last row") << QList<QByteArray>{"a.txt", "b.txt", "ab.txt"}
                                              << QStringLiteral("b") << QList<int>{1, 2, 1};
    QTest::newRow("walk to the end, then again") << QList<QByteArray>{"a.txt", "b.txt", "c.txt"}
                                                 << QStringLiteral("b") << QList<int>{1, -1, 1};
    QTest::newRow("empty text") << QList<QByteArray>{"a.txt"} << QString()
                                << QList<int>{-1, -1, -1};
    QTest::newRow("no rows") << QList<QByteArray>{} << QStringLiteral("a")
                             << QList<int>{-1, -1, -1};
  }
  void findFirstThenNext() {
    QFETCH(QList<QByteArray>, names);
    QFETCH(QString, needle);
    QFETCH(QList<int>, found);
    TRowsFixture rows;
    // The "/T/" prefix makes the names full paths without adding a match for any needle used here.
    for (const QByteArray& name : names) rows.Paths << "/T/" + name;
    const QByteArray folded = FoldSearchText(needle);
    TOptRow resume;
    for (qsizetype step = 0; step < found.size(); ++step) {
      // Step 0 is Find First, and later steps are Find Next from the row ResumeRowAfter gave. In
      // the first row set, b.txt is found at 1, then ab.txt at 2, the last row, and after that the
      // next Find Next finds row 1 again.
      const std::int32_t start = SearchStartRow(step > 0, resume);
      const TOptRow match = FindMatchingRow(folded, start, rows.Count(), rows.Text());
      QCOMPARE(match.value_or(-1), found[step]);
      resume = ResumeRowAfter(match, rows.Count());
    }
  }

  // A text naming a folder matches every row below it, whatever the names.
  void folderInPath() {
    TRowsFixture rows{{"/home/x/a.txt", "/usr/lib/Windows/z.bin", "/windows/y"}};
    QCOMPARE(FindMatchingRow(FoldSearchText("windows"), 0, rows.Count(), rows.Text()).value_or(-1),
             1);
  }

  // Progress before the rows at walk counts 0, 100, 200, ...: a percentage of all rows.
  void progressEveryHundredRows() {
    TRowsFixture rows;
    for (int i = 0; i < 250; ++i) rows.Paths << "/t/f" + QByteArray::number(i);
    QList<int> reported;
    const TOptRow match = FindMatchingRow(FoldSearchText("nothing"), 0, rows.Count(), rows.Text(),
                                          [&](int percent) { reported << percent; });
    QVERIFY(!match);
    // Reports come before walk counts 0, 100 and 200 and are taken of all 250 rows: 100 / 250 is
    // 40 and 200 / 250 is 80.
    QCOMPARE(reported, (QList<int>{0, 40, 80}));
    reported.clear();
    // Starting at row 50 the walk covers 200 rows, so the count reaches 100 but never 200.
    FindMatchingRow(FoldSearchText("nothing"), 50, rows.Count(), rows.Text(),
                    [&](int percent) { reported << percent; });
    QCOMPARE(reported, (QList<int>{0, 40}));  // the counter starts at the walk's first row
  }
};

QTEST_GUILESS_MAIN(TFileSearchTest)
#include "tst_filesearch.moc"
