// "Delete Files", "Copy Files" and "Link Files" through the real window (offscreen) against
// plain programs doing the same work, in the same run.
//
//   bench_fileops FOLDER [delete|copy|all]
//   bench_fileops FOLDER link TREE
//
// FOLDER (made if missing, emptied of what this program made afterwards) must have room for
// about 4.5 GiB for the copy part.
//
// delete: two identical trees of 110,000 small files, 10,000 contents in 11 copies each, in 110
// folders. The window lists the first tree (Flat View), "Select Dupes" selects 100,000 rows and
// "Delete Files" moves them to a trash in FOLDER; the longest stall of the interface thread is
// measured throughout. Then a plain loop moves the same 100,000 files of the second tree to
// another trash the same way (an exclusively created .trashinfo file, then a rename that
// replaces nothing). Prints both times and the ratio.
//
// copy: "Copy Files" of 10,000 files of 4 KiB, and of one 2 GiB file, each against
// `cp --preserve=mode,timestamps` followed by `sync -f` on the destination, from a warm page
// cache. Prints both times and the ratio.
//
// link: two copies of TREE (made with make_dupes.sh) in FOLDER, one for the window and one for
// the peer. The window lists its copy (Flat View), "Select Dupes" and "Link Files" with "Hard
// Link"; `jdupes -r -L` does the same to the other copy. Then, as root where an XFS with shared
// extents can be made on a loop device (an image in FOLDER), the same with "Share Data" against
// `duperemove -dr`. The page cache is warm for both. Prints each time, the space freed and the
// ratios; a peer that is not installed, or a part the machine cannot run, is skipped with a line.

#include "BenchWindow.h"
#include "common/ScriptedAsker.h"

#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kContents = 10000;
constexpr int kCopies = 11;
constexpr int kFolders = 110;

bool WriteFile(const std::string& path, const char* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0 && ok) {
    const ssize_t put = ::write(fd, data, size);
    ok = put > 0;
    if (ok) {
      data += put;
      size -= static_cast<std::size_t>(put);
    }
  }
  return ::close(fd) == 0 && ok;
}

bool RunShell(const QString& command) {
  QProcess process;
  process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
  return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

QString Quoted(const std::string& path) {
  return QStringLiteral("'") + QString::fromStdString(path) + QStringLiteral("'");
}

// Copy k of content c lies in folder (c * kCopies + k) % kFolders, so the folders mix copies and
// the rows of one content are spread over the list. Returns the paths of the copies that are
// not the last of their content in listing order (folder by folder): the ones that go.
std::vector<std::string> MakeDupesTree(const std::string& root) {
  ::mkdir(root.c_str(), 0755);
  for (int folder = 0; folder < kFolders; ++folder)
    ::mkdir((root + "/d" + std::to_string(100 + folder)).c_str(), 0755);
  std::vector<std::string> going;
  for (int content = 0; content < kContents; ++content) {
    const std::string bytes = "content " + std::to_string(content) + "\n";
    int lastFolder = -1;
    std::string lastPath;
    for (int copy = 0; copy < kCopies; ++copy) {
      const int folder = (content * kCopies + copy) % kFolders;
      const std::string path = root + "/d" + std::to_string(100 + folder) + "/c" +
                               std::to_string(content) + "-" + std::to_string(copy);
      WriteFile(path, bytes.data(), bytes.size());
      if (folder > lastFolder) {
        if (!lastPath.empty()) going.push_back(lastPath);
        lastFolder = folder;
        lastPath = path;
      } else {
        going.push_back(path);
      }
    }
  }
  return going;
}

// What a plain program does to move a file to the trash: the info file first, created
// exclusively, then a rename that replaces nothing.
double PlainTrash(const std::vector<std::string>& paths, const std::string& trash) {
  ::mkdir(trash.c_str(), 0700);
  ::mkdir((trash + "/files").c_str(), 0700);
  ::mkdir((trash + "/info").c_str(), 0700);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (const std::string& path : paths) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string info = trash + "/info/" + name + ".trashinfo";
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      ++failed;
      continue;
    }
    const std::string text = "[Trash Info]\nPath=" + path + "\nDeletionDate=" + date + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written || ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD,
                                (trash + "/files/" + name).c_str(), RENAME_NOREPLACE) != 0)
      ++failed;
  }
  const double seconds = SecondsSince(start);
  if (failed) std::printf("  plain trash: %d files failed\n", failed);
  return seconds;
}

void ListInWindow(TUniversalExplorerForm& window, const std::string& folder, bool flat) {
  Control<TGlyphButton>(window, "rcFoldersBtn")->setChecked(flat);
  const QModelIndex index =
      Control<QFileSystemModel>(window, "FileTreeModel")->index(QString::fromStdString(folder));
  Control<QTreeView>(window, "FileTreeView")->setCurrentIndex(index);
  window.FileTreeViewClick();
}

void BenchDelete(const std::string& root) {
  std::printf("making two trees of %d files ...\n", kContents * kCopies);
  const std::vector<std::string> going = MakeDupesTree(root + "/window");
  std::vector<std::string> plainGoing = MakeDupesTree(root + "/plain");
  RunShell(QStringLiteral("sync"));

  TUniversalExplorerForm window;
  window.show();
  TScriptedAsker asker(&window);
  window.SetFileCommandAsker(&asker);
  window.SetTrashDataHome(QByteArray::fromStdString(root + "/window-data"));
  asker.OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  int notProcessed = 0;
  asker.OnReport = [&](const TFileOpReport& report) {
    notProcessed = static_cast<int>(report.Failures.size());
  };
  ListInWindow(window, root + "/window", true);
  const TFileListView& list = *Control<TFileListView>(window, "FileListView");
  TGlyphButton* selectDupes = Control<TGlyphButton>(window, "selectDupesBtn");
  TGlyphButton* deleteChecked = Control<TGlyphButton>(window, "deleteCheckedBtn");
  const int rows = list.Model()->rowCount();
  auto start = std::chrono::steady_clock::now();
  double stall = LongestStallMs([&] { selectDupes->click(); });
  const int selected = list.SelectedCount();
  std::printf("window: Select Dupes, %d rows        %8.3f s, longest stall %6.1f ms, %d selected\n",
              rows, SecondsSince(start), stall, selected);
  start = std::chrono::steady_clock::now();
  stall = LongestStallMs([&] { deleteChecked->click(); });
  const double windowSeconds = SecondsSince(start);
  std::printf(
      "window: Delete Files                 %8.3f s, longest stall %6.1f ms, %d rows left, "
      "%d not processed\n",
      windowSeconds, stall, list.Model()->rowCount(), notProcessed);
  if (static_cast<std::size_t>(selected) != going.size())
    std::printf("  (the window selected %d rows, the plain program moves %zu)\n", selected,
                going.size());

  const double plainSeconds = PlainTrash(plainGoing, root + "/plain-trash");
  std::printf("plain: rename + .trashinfo, %zu files %8.3f s\n", plainGoing.size(), plainSeconds);
  std::printf("Delete Files / plain program: %.2f (target at most 3)\n",
              windowSeconds / plainSeconds);
}

// Copies of the files in `source` through the window and through cp + sync -f, in turn, twice
// each: the second pair shows how much the order (writeback of the first copy) weighed.
void BenchCopyOf(const std::string& root, const std::string& source, const char* what) {
  const std::string windowDest = root + "/dest-window";
  const std::string cpDest = root + "/dest-cp";
  RunShell(QStringLiteral("cat %1/* > /dev/null; sync").arg(Quoted(source)));  // warm cache

  TUniversalExplorerForm window;
  window.show();
  TScriptedAsker asker(&window);
  window.SetFileCommandAsker(&asker);
  int notProcessed = 0;
  asker.OnReport = [&](const TFileOpReport& report) {
    notProcessed = static_cast<int>(report.Failures.size());
  };
  asker.OnCopyFolder = [&] { return QString::fromStdString(windowDest); };
  ListInWindow(window, source, false);
  window.SelectAllRows();
  TGlyphButton* copyChecked = Control<TGlyphButton>(window, "copyCheckedBtn");
  for (int round = 1; round <= 2; ++round) {
    ::mkdir(windowDest.c_str(), 0755);
    ::mkdir(cpDest.c_str(), 0755);
    auto start = std::chrono::steady_clock::now();
    const double stall = LongestStallMs([&] { copyChecked->click(); });
    const double windowSeconds = SecondsSince(start);
    std::printf("window: Copy Files, %-16s %8.3f s, longest stall %6.1f ms, %d not processed\n",
                what, windowSeconds, stall, notProcessed);
    RunShell(QStringLiteral("sync"));

    start = std::chrono::steady_clock::now();
    const bool ok = RunShell(QStringLiteral("cp --preserve=mode,timestamps %1/* %2/ && sync -f %2")
                                 .arg(Quoted(source), Quoted(cpDest)));
    const double cpSeconds = SecondsSince(start);
    std::printf("cp --preserve + sync -f, %-12s %8.3f s%s\n", what, cpSeconds,
                ok ? "" : " (failed)");
    std::printf("Copy Files / cp + sync, round %d: %.2f (target at most 1.5)\n", round,
                windowSeconds / cpSeconds);
    RunShell(QStringLiteral("rm -rf %1 %2; sync").arg(Quoted(windowDest), Quoted(cpDest)));
  }
}

void BenchCopy(const std::string& root) {
  const std::string small = root + "/small";
  ::mkdir(small.c_str(), 0755);
  const std::string block(4096, 's');
  for (int i = 0; i < 10000; ++i) {
    std::string content = block;
    std::memcpy(content.data(), &i, sizeof(i));
    WriteFile(small + "/s" + std::to_string(10000 + i), content.data(), content.size());
  }
  BenchCopyOf(root, small, "10000 x 4 KiB");

  const std::string big = root + "/big";
  ::mkdir(big.c_str(), 0755);
  RunShell(QStringLiteral("head -c 2147483648 /dev/urandom > %1/big.bin").arg(Quoted(big)));
  BenchCopyOf(root, big, "1 x 2 GiB");
}

// The window over a copy of the tree: Select Dupes, then Link Files with `answer`. Returns the
// seconds of both commands together.
double LinkInWindow(const std::string& tree, TLinkAnswer answer, const char* what) {
  TUniversalExplorerForm window;
  window.show();
  TScriptedAsker asker(&window);
  window.SetFileCommandAsker(&asker);
  asker.OnLink = [answer](const TLinkQuestion&) { return answer; };
  int notLinked = 0;
  asker.OnReport = [&](const TFileOpReport& report) {
    notLinked = static_cast<int>(report.Failures.size());
  };
  ListInWindow(window, tree, true);
  const TFileListView& list = *Control<TFileListView>(window, "FileListView");
  const auto start = std::chrono::steady_clock::now();
  double stall = LongestStallMs([&] { Control<TGlyphButton>(window, "selectDupesBtn")->click(); });
  const double selectSeconds = SecondsSince(start);
  const int selected = list.SelectedCount();
  const auto linkStart = std::chrono::steady_clock::now();
  stall = std::max(
      stall, LongestStallMs([&] { Control<TGlyphButton>(window, "linkCheckedBtn")->click(); }));
  const double linkSeconds = SecondsSince(linkStart);
  std::printf(
      "window: Select Dupes %.3f s + Link Files (%s) %.3f s = %8.3f s, longest stall %6.1f ms, "
      "%d selected, %d not linked\n  status: %s\n",
      selectSeconds, what, linkSeconds, selectSeconds + linkSeconds, stall, selected, notLinked,
      qPrintable(window.StatusText()));
  return selectSeconds + linkSeconds;
}

// Runs the peer on its copy of the tree; its seconds, or a negative number when it is missing.
double RunLinkPeer(const QString& program, const QStringList& arguments) {
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    std::printf("%s: not installed, skipped\n", qPrintable(program));
    return -1;
  }
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  const auto start = std::chrono::steady_clock::now();
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return -1;
  const double seconds = SecondsSince(start);
  std::printf("%s %s: %8.3f s (exit %d)\n", qPrintable(program),
              qPrintable(arguments.join(QLatin1Char(' '))), seconds, process.exitCode());
  return seconds;
}

// Blocks in use on the file system holding `folder`, in MB.
double UsedMB(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return 0;
  return double(fs.f_blocks - fs.f_bfree) * double(fs.f_frsize) / 1e6;
}

// Two copies of `tree` below `at`, the window's and the peer's, in the page cache.
bool TwoCopies(const std::string& tree, const std::string& at) {
  return RunShell(QStringLiteral("cp -a --reflink=never %1 %2/window && cp -a --reflink=never %1 "
                                 "%2/peer && sync && find %2 -type f -exec cat {} + > /dev/null")
                      .arg(Quoted(tree), Quoted(at)));
}

void BenchLinkPair(const std::string& tree, const std::string& at, TLinkAnswer answer,
                   const QString& peer, const QStringList& peerArguments) {
  const char* what = answer == laShareData ? "Share Data" : "Hard Link";
  if (!TwoCopies(tree, at)) {
    std::printf("%s: the tree could not be copied to %s, skipped\n", what, at.c_str());
    return;
  }
  const double before = UsedMB(at);
  const double window = LinkInWindow(at + "/window", answer, what);
  const double afterWindow = UsedMB(at);
  const double peerSeconds =
      RunLinkPeer(peer, peerArguments + QStringList{QString::fromStdString(at + "/peer")});
  std::printf("  freed: window %.0f MB", before - afterWindow);
  if (peerSeconds > 0) {
    std::printf(", %s %.0f MB\n", qPrintable(peer), afterWindow - UsedMB(at));
    std::printf("Select Dupes + Link Files (%s) / %s: %.2f (target at most 2)\n", what,
                qPrintable(peer + QLatin1Char(' ') + peerArguments.join(QLatin1Char(' '))),
                window / peerSeconds);
  } else {
    std::printf("\n");
  }
  RunShell(QStringLiteral("rm -rf %1/window %1/peer").arg(Quoted(at)));
}

void BenchLink(const std::string& root, const std::string& tree) {
  const std::string plain = root + "/link";
  ::mkdir(plain.c_str(), 0755);
  BenchLinkPair(tree, plain, laHardLink, QStringLiteral("jdupes"),
                {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-L")});
  RunShell(QStringLiteral("rm -rf %1").arg(Quoted(plain)));

  if (::geteuid() != 0) {
    std::printf("Share Data: mounting an XFS loop device needs root, skipped\n");
    return;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("mkfs.xfs")).isEmpty()) {
    std::printf("Share Data: mkfs.xfs is not installed (xfsprogs), skipped\n");
    return;
  }
  // Room for both copies and the file system's own needs.
  const std::string image = root + "/xfs.img";
  const std::string mount = root + "/xfs";
  ::mkdir(mount.c_str(), 0755);
  const bool mounted =
      RunShell(QStringLiteral("truncate -s 12G %1 && mkfs.xfs -q -f -m reflink=1 %1 && mount -o "
                              "loop %1 %2")
                   .arg(Quoted(image), Quoted(mount)));
  if (!mounted) {
    std::printf("Share Data: no XFS loop device could be made here, skipped\n");
  } else {
    BenchLinkPair(tree, mount, laShareData, QStringLiteral("duperemove"),
                  {QStringLiteral("-d"), QStringLiteral("-r"), QStringLiteral("-q")});
    RunShell(QStringLiteral("umount %1").arg(Quoted(mount)));
  }
  RunShell(QStringLiteral("rm -rf %1 %2").arg(Quoted(image), Quoted(mount)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [delete|copy|all]\n       %s FOLDER link TREE\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string what = argc > 2 ? argv[2] : "all";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::mkdir(root.c_str(), 0755);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (what == "delete" || what == "all") BenchDelete(root);
  if (what == "copy" || what == "all") BenchCopy(root);
  if (what == "link") {
    if (argc < 4) {
      std::fprintf(stderr, "link needs the tree made by make_dupes.sh\n");
      return 2;
    }
    BenchLink(root, argv[3]);
  }
  for (const char* made : {"window", "plain", "window-data", "plain-trash", "small", "big"})
    RunShell(QStringLiteral("rm -rf %1").arg(Quoted(root + "/" + made)));
  return 0;
}
