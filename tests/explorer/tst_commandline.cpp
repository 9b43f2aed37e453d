// The command line: what each argument means, what the real program prints and returns for
// the arguments that end it before any window, and the listing of a folder given at start.

#include <QFileSystemModel>
#include <QProcess>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "explorer/CommandLine.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/Version.h"
#include "explorer/WindowSettings.h"

class TCommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void parse_data();
  void parse();
  void realProgramEndsBeforeAnyWindow_data();
  void realProgramEndsBeforeAnyWindow();
  void folderGivenIsListedAtStart();
  void folderGivenByBytesIsListed();
  void realProgramRemembersAcrossRuns();
  void realProgramEndsWithAFifoForSettings();
};

void TCommandLineTest::parse_data() {
  QTest::addColumn<QList<QByteArray>>("arguments");
  QTest::addColumn<int>("action");
  QTest::addColumn<QByteArray>("folder");  // relative to the test folder; "" for none
  QTest::addColumn<QString>("text");       // a part of what is printed

  using L = QList<QByteArray>;
  QTest::newRow("nothing") << L{} << int(TCommandLine::clRun) << QByteArray() << QString();
  QTest::newRow("help") << L{"--help"} << int(TCommandLine::clHelp) << QByteArray()
                        << "Usage: veskora [OPTION] [FOLDER]";
  QTest::newRow("-h wins over a folder")
      << L{"sub", "-h"} << int(TCommandLine::clHelp) << QByteArray() << "Usage:";
  QTest::newRow("version") << L{"--version"} << int(TCommandLine::clVersion) << QByteArray()
                           << QStringLiteral("veskora %1\n").arg(kVeskoraVersion);
  QTest::newRow("folder") << L{"sub"} << int(TCommandLine::clRun) << QByteArray("sub") << QString();
  QTest::newRow("trailing slashes")
      << L{"sub//"} << int(TCommandLine::clRun) << QByteArray("sub") << QString();
  QTest::newRow("after --, a name that looks like an option")
      << L{"--", "-odd"} << int(TCommandLine::clRun) << QByteArray("-odd") << QString();
  QTest::newRow("file URL, bytes not UTF-8")
      << L{"file://@/caf%E9"} << int(TCommandLine::clRun) << QByteArray("caf\xe9") << QString();
  QTest::newRow("unknown option") << L{"--bogus"} << int(TCommandLine::clError) << QByteArray()
                                  << "veskora: unknown option '--bogus'";
  QTest::newRow("two folders") << L{"sub", "sub"} << int(TCommandLine::clError) << QByteArray()
                               << "only one folder";
  QTest::newRow("missing") << L{"gone"} << int(TCommandLine::clError) << QByteArray()
                           << "cannot open 'gone'";
  QTest::newRow("a file") << L{"file.txt"} << int(TCommandLine::clError) << QByteArray()
                          << "'file.txt' is not a folder";
  QTest::newRow("a remote URL") << L{"file://server/share"} << int(TCommandLine::clError)
                                << QByteArray() << "not a local folder";
  // The system would read the path only up to the NUL, which names the folder "sub".
  QTest::newRow("file URL holding a NUL")
      << L{"file://@/sub%00x"} << int(TCommandLine::clError) << QByteArray() << "holds a NUL byte";
  // A terminal takes ESC ... BEL as "set the title", CSI (C1) as the start of a command.
  QTest::newRow("control characters shown as marks")
      << L{"\x1b]0;PWNED\x07"} << int(TCommandLine::clError) << QByteArray()
      << "cannot open '<U+001B>]0;PWNED<U+0007>'";
  QTest::newRow("C1 control in an option")
      << L{"--\xc2\x9b"
           "2J\x7f"}
      << int(TCommandLine::clError) << QByteArray() << "unknown option '--<U+009B>2J<U+007F>'";
}

void TCommandLineTest::parse() {
  QFETCH(QList<QByteArray>, arguments);
  QFETCH(int, action);
  QFETCH(QByteArray, folder);
  QFETCH(QString, text);
  const TTestDir dir;
  QVERIFY(dir.MakeDir("sub") && dir.MakeDir("-odd") && dir.MakeFile("file.txt", "x"));
  const bool rawNames = dir.MakeDir("caf\xe9");
  if (!rawNames && folder.contains('\xe9')) QSKIP("the file system refuses names not in UTF-8");
  // Relative names count from the current folder; a URL names the test folder by its path.
  const QByteArray before = QDir::currentPath().toLocal8Bit();
  QVERIFY(::chdir(dir.Path().constData()) == 0);
  for (QByteArray& argument : arguments)
    argument.replace("file://@/", "file://" + dir.Path().toPercentEncoding("/"));
  const TCommandLine result = ParseCommandLine(arguments);
  QVERIFY(::chdir(before.constData()) == 0);

  QCOMPARE(int(result.Action), action);
  QCOMPARE(result.Folder, folder.isEmpty() ? QByteArray() : dir.Abs(folder));
  QVERIFY2(result.Text.contains(text), qPrintable(result.Text));
  if (action == TCommandLine::clError) {
    QCOMPARE(result.Text.count(QLatin1Char('\n')), 1);
    for (const QChar c : result.Text.chopped(1))
      QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() > 0x9f),
               qPrintable(result.Text));
    QCOMPARE(CommandLineExitCode(result), 2);
  } else {
    QCOMPARE(CommandLineExitCode(result), 0);
  }
}

void TCommandLineTest::realProgramEndsBeforeAnyWindow_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: veskora" << QString();
  QTest::newRow("version") << QStringList{"--version"} << 0
                           << QStringLiteral("veskora %1\n").arg(kVeskoraVersion) << QString();
  QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                  << "veskora: unknown option '--frobnicate'";
  QTest::newRow("missing folder") << QStringList{"/nonexistent/folder"} << 2 << QString()
                                  << "veskora: cannot open '/nonexistent/folder'";
  QTest::newRow("control characters never reach the terminal")
      << QStringList{QStringLiteral("\x1b]0;PWNED\x07")} << 2 << QString()
      << "veskora: cannot open '<U+001B>]0;PWNED<U+0007>'";
  // "@self": this test program, a file that is sure to exist.
  QTest::newRow("not a folder") << QStringList{"@self"} << 2 << QString()
                                << "veskora: '@self' is not a folder";
}

void TCommandLineTest::realProgramEndsBeforeAnyWindow() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QFETCH(QString, err);
  arguments.replaceInStrings(QStringLiteral("@self"), QCoreApplication::applicationFilePath());
  err.replace(QStringLiteral("@self"), QCoreApplication::applicationFilePath());
  QProcess program;
  // No display at all: a window would not even start.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QLatin1String(name));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VESKORA_EXECUTABLE), arguments);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), exitCode);
  const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
  const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
  if (out.isEmpty())
    QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
  else
    QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
  if (err.isEmpty()) {
    QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
  } else {
    QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
    QCOMPARE(stdErr.count(QLatin1Char('\n')), 1);
  }
}

void TCommandLineTest::folderGivenIsListedAtStart() {
  const TTestDir dir;
  QVERIFY(dir.MakeDir("photos") && dir.MakeFile("photos/a.jpg", "a") &&
          dir.MakeFile("photos/b.jpg", "bb") && dir.MakeFile("outside.txt", "c"));
  TUniversalExplorerForm window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  ListFolderAtStart(window, dir.Abs("photos"));
  QCOMPARE(window.SelectedFolder(), dir.Abs("photos/"));
  QCOMPARE(Control<TFileListView>(window, "FileListView")->Model()->rowCount(), 2);
  QCOMPARE(window.StatusText(), QStringLiteral("Viewing 2 files (3 bytes)."));
}

// A name that is not UTF-8 reads in the tree as text that has lost its bytes, and a sibling that
// differs only in such bytes reads the same: the folder given is listed by its own bytes, and
// the scan toggles list that folder again.
void TCommandLineTest::folderGivenByBytesIsListed() {
  const TTestDir dir;
  if (!dir.MakeDir("solo\xfa")) QSKIP("the file system refuses names not in UTF-8");
  QVERIFY(dir.MakeFile("solo\xfa/a.txt", "a") && dir.MakeDir("solo\xfa/sub") &&
          dir.MakeFile("solo\xfa/sub/b.txt", "bb"));
  QVERIFY(dir.MakeDir("solo\xf9") && dir.MakeFile("solo\xf9/other.txt", "other"));
  TUniversalExplorerForm window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  ListFolderAtStart(window, dir.Abs("solo\xfa"));
  TFileListModel* model = Control<TFileListView>(window, "FileListView")->Model();
  QCOMPARE(model->rowCount(), 1);
  QCOMPARE(model->Record(0)->Path, dir.Abs("solo\xfa/a.txt"));
  QCOMPARE(window.StatusText(), QStringLiteral("Viewing 1 files (1 bytes)."));

  Control<TGlyphButton>(window, "rcFoldersBtn")->click();
  QCOMPARE(model->rowCount(), 2);
  QCOMPARE(window.StatusText(), QStringLiteral("Viewing 2 files (3 bytes)."));
}

namespace {

// Whether the process has a handler of its own for `signal` (the SigCgt mask of its status).
bool Catches(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:"))
      return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Starts the real program with `arguments` and a configuration folder of the test's own, asks it
// to end as a session ending would (SIGTERM) once it is up, and expects a clean end.
void RunAndEnd(const QStringList& arguments, const QByteArray& configHome) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QFile::decodeName(configHome));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VESKORA_EXECUTABLE), arguments);
  QVERIFY(program.waitForStarted(60000));
  // Up, and done with the folder given, once it catches the signal.
  QTRY_VERIFY_WITH_TIMEOUT(Catches(program.processId(), SIGTERM), 60000);
  QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
}

}  // namespace

// `veskora FOLDER` with settings left by an earlier run, ended as a session ends: the settings
// are written back with the folder listed and everything else as left; a second run without a
// folder leaves them as they were.
void TCommandLineTest::realProgramRemembersAcrossRuns() {
  const TTestDir dir;
  QVERIFY(dir.MakeDir("photos") && dir.MakeFile("photos/a.jpg", "a") && dir.MakeDir("config"));
  const QString path = QFile::decodeName(dir.Abs("config/veskora/veskora.conf"));
  TWindowSettings left;
  left.HiddenOrSystem = true;
  left.OSFolders = true;
  left.FileTypes[1] = false;
  left.Page = 1;
  left.SortColumn = 2;
  left.SortDescending = true;
  QVERIFY(WriteWindowSettings(path, left));

  RunAndEnd({QFile::decodeName(dir.Abs("photos"))}, dir.Abs("config"));
  TWindowSettings written;
  QCOMPARE(ReadWindowSettings(path, written), TSettingsRead::Read);
  QCOMPARE(written.LastFolder, dir.Abs("photos") + '/');
  QVERIFY(written.HiddenOrSystem && written.OSFolders && !written.FlatView);
  QVERIFY(!written.FileTypes[1] && written.FileTypes[0]);
  QCOMPARE(written.Page, 1);
  QCOMPARE(written.SortColumn, 2);
  QVERIFY(written.SortDescending);
  QVERIFY(!written.Geometry.isEmpty() && !written.ListHeader.isEmpty());

  RunAndEnd({}, dir.Abs("config"));
  TWindowSettings again;
  QCOMPARE(ReadWindowSettings(path, again), TSettingsRead::Read);
  QCOMPARE(again.LastFolder, written.LastFolder);
  QVERIFY(again.HiddenOrSystem && again.OSFolders && !again.FileTypes[1]);
  QCOMPARE(again.Page, 1);
  QCOMPARE(again.SortColumn, 2);
  // Its place may differ by the frame the platform adds; the in-process test checks the size.
  QVERIFY(!again.Geometry.isEmpty());
}

// With a FIFO where the settings file belongs, the real program ended as a session ends still
// ends (nothing waits on the FIFO), and the FIFO stays.
void TCommandLineTest::realProgramEndsWithAFifoForSettings() {
  const TTestDir dir;
  QVERIFY(dir.MakeDir("config") && dir.MakeDir("config/veskora") &&
          dir.MakeFifo("config/veskora/veskora.conf"));
  RunAndEnd({}, dir.Abs("config"));
  struct stat status {};
  QCOMPARE(::lstat(dir.Abs("config/veskora/veskora.conf").constData(), &status), 0);
  QVERIFY(S_ISFIFO(status.st_mode));
}

QTEST_MAIN(TCommandLineTest)
#include "tst_commandline.moc"
