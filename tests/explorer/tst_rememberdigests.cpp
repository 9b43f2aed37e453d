// Digests remembered between runs, through the window: a later run of the program (a new
// window) reads no file whose digest it remembers, reads a changed file again, remembers
// nothing while "Remember Digests" is off, forgets on request, and goes on without a damaged
// or locked database, saying so in the status text.

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QMenu>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "core/FileColumns.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

namespace {

// The bytes this process has read through read() and its kin so far, by every thread; -1 when
// the kernel does not say.
std::int64_t BytesReadSoFar() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}

// Whether every file was last changed at least a second and a half ago: a digest read earlier
// than a second after its file's change is trusted for nothing later.
bool AllQuiet(const TTestDir& dir, const QList<QByteArray>& names) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (const QByteArray& name : names) {
    struct stat st;
    if (::stat(dir.Abs(name).constData(), &st) != 0) return false;
    const double age =
        double(now.tv_sec - st.st_ctim.tv_sec) + double(now.tv_nsec - st.st_ctim.tv_nsec) / 1e9;
    if (age < 1.5) return false;
  }
  return true;
}

QByteArray Pattern(char seed, int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = char(seed + i * 31 + i / 977);
  return bytes;
}

QByteArray Md5Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

// Large enough that what else the process reads meanwhile (the icon theme, the MIME database,
// a few hundred kilobytes at most) stays well below half a file.
constexpr int kFileSize = 8 << 20;

}  // namespace

class TRememberDigestsTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void init() {
    // A cache folder of each test's own, as a user's ~/.cache would be.
    FCacheHome = std::make_unique<TTestDir>();
    QVERIFY(FCacheHome->IsValid());
    qputenv("XDG_CACHE_HOME", FCacheHome->Path().chopped(1));
    QVERIFY(MakeWindow());
    QVERIFY(ShowWindow());
  }
  void cleanup() {
    const QString fault = CloseWindow();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }

  void laterRunsReadOnlyWhatChanged();
  void offRemembersNothingAndForgetEmpties();
  void troubleWithTheDatabaseIsANote_data();
  void troubleWithTheDatabaseIsANote();

 private:
  // Three files of 8 MiB (two of them copies) that have been quiet long enough to remember.
  void MakeQuietFiles() {
    QVERIFY(FDir->MakeFile("a", Pattern('a', kFileSize)) &&
            FDir->MakeFile("b", Pattern('a', kFileSize)) &&
            FDir->MakeFile("c", Pattern('c', kFileSize)));
    QTRY_VERIFY_WITH_TIMEOUT(AllQuiet(*FDir, {"a", "b", "c"}), 10000);
  }
  // A new run of the program: a new window, which knows no digest, listing the test folder.
  void NewRun() {
    FAsker.reset();
    FWindow = std::make_unique<TUniversalExplorerForm>();
    FAsker = std::make_unique<TScriptedAsker>(FWindow.get());
    FWindow->SetFileCommandAsker(FAsker.get());
    QVERIFY(ShowWindow());
    QVERIFY(ListTestFolder());
    FileListView()->Model()->SortBy(fcName, Qt::AscendingOrder);
  }
  // "Show Hashes" (or another command's action) to its end; the bytes the process read
  // meanwhile.
  std::int64_t Run(const char* action) {
    const std::int64_t before = BytesReadSoFar();
    Control<QAction>(*FWindow, action)->trigger();
    return BytesReadSoFar() - before;
  }
  // "name=HASH" per row, in list order.
  QStringList Hashes() const {
    const TFileListModel& model = *FileListView()->Model();
    QStringList hashes;
    for (int row = 0; row < model.rowCount(); ++row)
      hashes += QString::fromUtf8(model.Record(row)->Name().toByteArray() + '=' +
                                  model.Record(row)->Hash());
    return hashes;
  }
  QByteArray CachePath() const { return FCacheHome->Abs("veskora/digests.sqlite"); }
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }

  std::unique_ptr<TTestDir> FCacheHome;
};

// The first run reads every file; the next, in a new window, reads none of them and shows the
// same digests; after one file changed, only that one is read, and its digest is md5's of its
// new content; "Select Dupes" in a further run reads nothing either.
void TRememberDigestsTest::laterRunsReadOnlyWhatChanged() {
  if (BytesReadSoFar() < 0) QSKIP("this kernel does not count the bytes a process reads");
  MakeQuietFiles();
  NewRun();
  QVERIFY(Run("showHashesAct") >= 3 * kFileSize);
  const QString a = "a=" + Md5Hex(Pattern('a', kFileSize));
  const QString c = "c=" + Md5Hex(Pattern('c', kFileSize));
  QCOMPARE(Hashes(), QStringList({a, "b=" + a.mid(2), c}));
  QVERIFY(QFile::exists(QFile::decodeName(CachePath())));

  NewRun();
  QVERIFY(Hashes().filter(QRegularExpression("=.")).isEmpty());
  const std::int64_t again = Run("showHashesAct");
  QVERIFY2(again < kFileSize / 2, qPrintable(QString::number(again)));
  QCOMPARE(Hashes(), QStringList({a, "b=" + a.mid(2), c}));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 3 files (25165824 bytes)."));

  const QByteArray changed = Pattern('z', kFileSize);
  QVERIFY(FDir->MakeFile("c", changed));
  QTRY_VERIFY_WITH_TIMEOUT(AllQuiet(*FDir, {"c"}), 10000);
  NewRun();
  const std::int64_t oneFile = Run("showHashesAct");
  QVERIFY2(oneFile >= kFileSize && oneFile < kFileSize + kFileSize / 2,
           qPrintable(QString::number(oneFile)));
  QCOMPARE(Hashes(), QStringList({a, "b=" + a.mid(2), "c=" + Md5Hex(changed)}));

  NewRun();
  const std::int64_t dupes = Run("selectDupesAct");
  QVERIFY2(dupes < kFileSize / 2, qPrintable(QString::number(dupes)));
  QCOMPARE(SelectedNames(*FWindow), QStringList({"a"}));
}

// Off: a pass neither reads from nor writes to the cache, and the mark is what the settings
// keep (see the settings tests). "Forget Remembered Digests" empties it: the next run reads all.
void TRememberDigestsTest::offRemembersNothingAndForgetEmpties() {
  if (BytesReadSoFar() < 0) QSKIP("this kernel does not count the bytes a process reads");
  MakeQuietFiles();
  NewRun();
  QAction* remember = Control<QAction>(*FWindow, "rememberDigestsMnu");
  QVERIFY(remember->isChecked());
  remember->trigger();
  QVERIFY(!remember->isChecked());
  Run("showHashesAct");
  QVERIFY(!QFile::exists(QFile::decodeName(CachePath())));

  NewRun();
  Run("showHashesAct");  // on again, as a new window starts
  NewRun();
  Control<QAction>(*FWindow, "rememberDigestsMnu")->trigger();
  QVERIFY(Run("showHashesAct") >= 3 * kFileSize);  // off: nothing taken from the cache
  Control<QAction>(*FWindow, "forgetDigestsMnu")->trigger();
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Remembered digests forgotten."));
  NewRun();
  QVERIFY(Run("showHashesAct") >= 3 * kFileSize);
}

void TRememberDigestsTest::troubleWithTheDatabaseIsANote_data() {
  QTest::addColumn<bool>("locked");
  QTest::addColumn<QString>("note");
  QTest::newRow("damaged") << false
                           << "The remembered digests were damaged and are set aside as "
                              "digests.sqlite.damaged.";
  QTest::newRow("locked") << true << "Remembered digests left alone: another Veskora holds them.";
}

// A damaged database is set aside and the pass fills a new one; a locked one is left alone and
// the pass reads every file. Either way every digest is shown and the status text ends with one
// line about it.
void TRememberDigestsTest::troubleWithTheDatabaseIsANote() {
  QFETCH(bool, locked);
  QFETCH(QString, note);
  MakeQuietFiles();
  QVERIFY(FCacheHome->MakeDir("veskora"));
  sqlite3* other = nullptr;
  const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
  if (locked) {
    QCOMPARE(sqlite3_open(CachePath().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "CREATE TABLE t(x); BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
             SQLITE_OK);
  } else {
    QVERIFY(FCacheHome->MakeFile("veskora/digests.sqlite", QByteArray(4096, '\x5a')));
  }
  NewRun();
  Run("showHashesAct");
  QCOMPARE(Hashes().filter(QRegularExpression("=[0-9A-F]{32}$")).size(), 3);
  QCOMPARE(FWindow->StatusText(), "Viewing 3 files (25165824 bytes). " + note);
  QCOMPARE(QFile::exists(QFile::decodeName(CachePath() + ".damaged")), !locked);
  if (locked) return;
  // The new database holds what the pass read.
  NewRun();
  if (BytesReadSoFar() >= 0) QVERIFY(Run("showHashesAct") < kFileSize / 2);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 3 files (25165824 bytes)."));
}

QTEST_MAIN(TRememberDigestsTest)
#include "tst_rememberdigests.moc"
