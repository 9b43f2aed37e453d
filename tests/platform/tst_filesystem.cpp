/*
 * Tests the directory lister, the file-system helpers and the package-file lookup against real
 * files made in temporary folders. initTestCase builds one shared fixture folder with an entry of
 * each kind: plain, read-only, hidden, folder, fifo, socket and several symbolic links. The
 * classification tests read that folder, while other tests make their own TTestDir so their
 * changes stay local. ListAll drives TDirListing through Open and repeated Next calls and collects
 * the results into a map by name, which most checks inspect. Mount decisions and spinning-disk
 * detection are tested as pure functions, the latter on a fake sysfs tree passed as its root.
 */
#include "platform/BlockDevices.h"
#include "platform/FileSystem.h"
#include "platform/ProtectedFiles.h"

#include "common/TestDir.h"

#include <QtTest>

#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps a copy of the name that stays usable after the listing moves on.
struct TListed {
  TDirEntry Entry;
  std::string Name;  // Entry.Name is only valid until the next call
};

// Lists one folder fully, keyed by name so lookups do not depend on listing order. When Open fails
// the map is empty and, if asked, *opened is false; the map alone cannot tell a failed open from
// an empty folder.
std::map<std::string, TListed> ListAll(const QByteArray& folder, bool wantFolders,
                                       bool* opened = nullptr) {
  std::map<std::string, TListed> listed;
  TDirListing listing;
  const bool ok = listing.Open(std::string_view(folder.constData(), folder.size()));
  if (opened) *opened = ok;
  if (!ok) return listed;
  TDirEntry entry;
  // Next returns false once the folder is exhausted; with wantFolders false, subfolders are left
  // out.
  while (listing.Next(entry, wantFolders)) {
    std::string name(entry.Name);
    listed[name] = {entry, name};
  }
  return listed;
}

}  // namespace

class TFileSystemTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(FDir.IsValid());
    QVERIFY(FDir.MakeFile("plain.txt", "12345"));
    QVERIFY(FDir.MakeFile("locked.txt", "x", 0444));
    QVERIFY(FDir.MakeFile(".hidden", "hh"));
    QVERIFY(FDir.MakeDir("sub"));
    QVERIFY(FDir.MakeFile("sub/inner", "inner"));
    QVERIFY(FDir.MakeFifo("pipe"));
    QVERIFY(FDir.MakeSocket("sock"));
    QVERIFY(FDir.MakeSymlink("plain.txt", "link-to-file"));
    // A link to a missing target, two links pointing at each other, and links to a folder, to the
    // fixture folder itself and to a fifo, to see which ones the lister follows.
    QVERIFY(FDir.MakeSymlink("missing", "dangling"));
    QVERIFY(FDir.MakeSymlink("loop-b", "loop-a"));
    QVERIFY(FDir.MakeSymlink("loop-a", "loop-b"));
    QVERIFY(FDir.MakeSymlink("sub", "link-to-folder"));
    QVERIFY(FDir.MakeSymlink(".", "link-to-self"));
    QVERIFY(FDir.MakeSymlink("pipe", "link-to-pipe"));
  }

  // How every kind of entry is seen: listed or not, as what, with which attributes.
  void classifiesEntries_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("system");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<qint64>("size");
    // name, listed, folder, system, hidden, read-only, size (-1: not checked)
    QTest::newRow("regular") << QByteArray("plain.txt") << true << false << false << false << false
                             << qint64(5);
    QTest::newRow("read-only") << QByteArray("locked.txt") << true << false << false << false
                               << true << qint64(1);
    QTest::newRow("hidden") << QByteArray(".hidden") << true << false << false << true << false
                            << qint64(2);
    QTest::newRow("folder") << QByteArray("sub") << true << true << false << false << false
                            << qint64(-1);
    QTest::newRow("fifo") << QByteArray("pipe") << true << false << true << false << false
                          << qint64(0);
    QTest::newRow("socket") << QByteArray("sock") << true << false << true << false << false
                            << qint64(0);
    QTest::newRow("link to file: the target's figures")
        << QByteArray("link-to-file") << true << false << false << false << false << qint64(5);
    QTest::newRow("link to a fifo is a fifo")
        << QByteArray("link-to-pipe") << true << false << true << false << false << qint64(0);
    // A link that cannot be followed reports its own size, which for a symbolic link is the length
    // of its target text: 7 for "missing".
    QTest::newRow("dangling link: its own figures")
        << QByteArray("dangling") << true << false << false << false << false
        << qint64(sizeof("missing") - 1);
    QTest::newRow("link loop") << QByteArray("loop-a") << true << false << false << false << false
                               << qint64(sizeof("loop-b") - 1);
    // Links to folders are left out of the listing, so a walk cannot loop through link-to-self.
    QTest::newRow("link to folder")
        << QByteArray("link-to-folder") << false << false << false << false << false << qint64(-1);
    QTest::newRow("link to its own folder")
        << QByteArray("link-to-self") << false << false << false << false << false << qint64(-1);
  }
  void classifiesEntries() {
    QFETCH(QByteArray, name);
    QFETCH(bool, listed);
    const auto all = ListAll(FDir.Path(), true);
    // The . and .. entries are never returned.
    QVERIFY(!all.count(".") && !all.count(".."));
    const auto found = all.find(name.toStdString());
    QCOMPARE(found != all.end(), listed);
    if (!listed) return;
    const TDirEntry& entry = found->second.Entry;
    QTEST(entry.Kind == ekFolder, "folder");
    QTEST(entry.IsSystem, "system");
    QTEST(entry.IsHidden, "hidden");
    // Read-only is checked only for plain files.
    if (entry.Kind == ekFile) QTEST(entry.IsReadOnly, "readOnly");
    QFETCH(qint64, size);
    // A size of -1 in the table marks rows whose size is not compared, such as the folder.
    if (size >= 0) QCOMPARE(entry.Size, size);
  }

  void skipsFoldersWhenNotWanted() {
    const auto all = ListAll(FDir.Path(), false);
    QVERIFY(all.count("plain.txt"));
    QVERIFY(!all.count("sub"));
  }

  void reportsSparseSizeExactly() {
    TTestDir dir;
    // 5 << 30 is 5,368,709,120 bytes, more than 32 bits hold, while the sparse file takes almost
    // no disk space; the reported size must be the apparent one.
    const std::int64_t size = std::int64_t(5) << 30;
    if (!dir.MakeSparseFile("big", size)) QSKIP("no sparse files here");
    const auto all = ListAll(dir.Path(), false);
    QCOMPARE(all.at("big").Entry.Size, size);
  }

  void keepsTimesFarFromNow_data() {
    QTest::addColumn<qint64>("sec");
    QTest::addColumn<qint64>("nsec");
    // Negative seconds lie before 1970, and 4,102,444,800 is past the signed 32-bit limit of
    // 2,147,483,647, so both ends show that time fields are not truncated; the nanoseconds check
    // sub-second precision.
    QTest::newRow("1938") << qint64(-1'000'000'000) << qint64(500'000'000);
    QTest::newRow("1970") << qint64(0) << qint64(0);
    QTest::newRow("2100") << qint64(4'102'444'800) << qint64(1);
  }
  void keepsTimesFarFromNow() {
    QFETCH(qint64, sec);
    QFETCH(qint64, nsec);
    TTestDir dir;
    QVERIFY(dir.MakeFile("t"));
    // Some file systems cannot store such times; the row is then skipped rather than failed.
    if (!dir.SetTimes("t", sec, nsec)) QSKIP("the file system refuses this time");
    const TDirEntry entry = ListAll(dir.Path(), false).at("t").Entry;
    QCOMPARE(entry.Modified.Sec, sec);
    QCOMPARE(entry.Modified.Nsec, nsec);
    // SetTimes sets both times, so the access time must match as well.
    QCOMPARE(entry.Accessed.Sec, sec);
  }

  void reportsBirthTimeOnlyWhenKnown() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("b"));
    const TDirEntry entry = ListAll(dir.Path(), false).at("b").Entry;
    // With HasCreated false no birth time was available, and Created is not checked.
    if (!entry.HasCreated) QSKIP("this file system keeps no birth time");
    // A birth time just taken must be a plausible recent timestamp, not zero or a default.
    QVERIFY(entry.Created.Sec > 1'600'000'000);
  }

  void keepsNameBytes() {
    TTestDir dir;
    // Bytes 0xFF and 0xFE are not valid UTF-8, and the newline and quotes are legal in names; the
    // key built from the same bytes must match exactly.
    const QByteArray name("\xff\xfe-\n\"',.txt");
    QVERIFY(dir.MakeFile(name, "raw"));
    const auto all = ListAll(dir.Path(), false);
    QVERIFY(all.count(name.toStdString()));
  }

  // Entries whose names were read but that are gone by the time of their statx are left out.
  void skipsEntriesThatVanish() {
    TTestDir dir;
    for (const char* name : {"a", "b", "c", "d"}) QVERIFY(dir.MakeFile(name));
    TDirListing listing;
    QVERIFY(listing.Open(dir.Path().constData()));
    TDirEntry entry;
    // After this call the other three names are already buffered in the listing, so deleting their
    // files now makes their later statx fail.
    QVERIFY(listing.Next(entry, true));  // reads the whole small folder in one go
    const std::string first(entry.Name);
    for (const char* name : {"a", "b", "c", "d"}) {
      // The entry already returned is kept; the other three are deleted.
      if (first != name) dir.Remove(name);
    }
    // All three buffered names are skipped, so the listing ends instead of yielding entries that
    // no longer exist.
    QVERIFY(!listing.Next(entry, true));
  }

  // Folders nested past PATH_MAX open all the same, down to the last level and its file.
  void opensFoldersPastPathMax() {
    TTestDir dir;
    const QByteArray name(200, 'n');
    // With Linux's PATH_MAX of 4096: 4096 / 200 + 2 = 22 levels, each adding 201 bytes, about
    // 4,400 bytes of path in all.
    const int levels = PATH_MAX / name.size() + 2;
    // All levels must be made; the walk below expects the deepest one to hold a file named f.
    QCOMPARE(dir.MakeDeepChain("", name, levels), levels);
    QByteArray folder = dir.Path();
    int opened = 0;
    for (;;) {
      bool ok = false;
      const auto all = ListAll(folder, true, &ok);
      if (!ok) break;
      ++opened;
      // A level without a further subfolder must be the last, holding the file f.
      if (!all.count(name.toStdString())) {
        QVERIFY(all.count("f"));
        break;
      }
      folder += name + '/';
    }
    // The starting folder plus one for each level, so levels + 1.
    QCOMPARE(opened, levels + 1);
    // The deepest path opened is at least PATH_MAX long, so opening did not depend on the whole
    // path fitting in PATH_MAX.
    QVERIFY(folder.size() >= PATH_MAX);
  }

  void failsOnMissingAndUnreadableFolders() {
    TTestDir dir;
    bool opened = true;
    // opened starts true so that the check shows Open reported failure.
    ListAll(dir.Abs("missing/"), true, &opened);
    QVERIFY(!opened);

    // Mode 0000 denies reading, but a process allowed to override file permissions would still
    // read it, hence the wrapper below.
    QVERIFY(dir.MakeDir("closed", 0000));
    QVERIFY(dir.MakeFile("open-file"));
    const bool ran =
        RunWithoutPermissionOverride([&] { ListAll(dir.Abs("closed/"), true, &opened); });
    // If that right cannot be given up the listing would succeed, so the case is skipped instead
    // of failed.
    if (!ran) QSKIP("cannot give up the right to read any folder");
    QVERIFY(!opened);
  }

  // The folder named first may be a link (the user chose it); later ones never are followed.
  void followsOnlyTheFirstFolderLink() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("real"));
    QVERIFY(dir.MakeFile("real/f"));
    QVERIFY(dir.MakeSymlink("real", "alias"));
    TDirListing listing;
    // One TDirListing object is reused for all three opens: the first, through a link, succeeds; a
    // second through a link is refused; a direct path still works.
    QVERIFY(listing.Open(dir.Abs("alias/").constData()));
    QVERIFY(!listing.Open(dir.Abs("alias/").constData()));
    QVERIFY(listing.Open(dir.Abs("real/").constData()));
  }

  void decidesWhereAnotherFileSystemBegins_data() {
    QTest::addColumn<quint64>("device");
    QTest::addColumn<quint64>("attributes");
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<bool>("crosses");
    // Another device always crosses. On the same device, the mount-root attribute counts only when
    // the statx mask says it was filled in, as for a bind mount.
    const quint64 root = makedev(8, 1);
    QTest::newRow("same device") << root << quint64(0) << quint64(STATX_ATTR_MOUNT_ROOT) << false;
    QTest::newRow("other device") << quint64(makedev(8, 2)) << quint64(0)
                                  << quint64(STATX_ATTR_MOUNT_ROOT) << true;
    QTest::newRow("bind mount of the same device")
        << root << quint64(STATX_ATTR_MOUNT_ROOT) << quint64(STATX_ATTR_MOUNT_ROOT) << true;
    QTest::newRow("mount bit not supported")
        << root << quint64(STATX_ATTR_MOUNT_ROOT) << quint64(0) << false;
  }
  void decidesWhereAnotherFileSystemBegins() {
    QFETCH(quint64, device);
    QFETCH(quint64, attributes);
    QFETCH(quint64, mask);
    QTEST(CrossesFileSystem(makedev(8, 1), device, attributes, mask), "crosses");
  }

  // A fake sysfs laid out as the kernel does it: dev/block/MAJOR:MINOR links into the device
  // tree, where a disk has queue/rotational and its partitions are folders inside it.
  void tellsSpinningDisks_data() {
    QTest::addColumn<quint64>("device");
    QTest::addColumn<bool>("rotational");
    QTest::newRow("spinning disk") << quint64(makedev(8, 0)) << true;
    QTest::newRow("partition of a spinning disk") << quint64(makedev(8, 1)) << true;
    QTest::newRow("solid-state disk") << quint64(makedev(259, 0)) << false;
    QTest::newRow("partition of a solid-state disk") << quint64(makedev(259, 1)) << false;
    QTest::newRow("flag file empty") << quint64(makedev(9, 0)) << false;
    QTest::newRow("no block device (tmpfs, btrfs subvolume)") << quint64(makedev(0, 45)) << false;
  }
  void tellsSpinningDisks() {
    QFETCH(quint64, device);
    TTestDir sys;
    // The folders mirror the kernel's layout: devices/<disk>/queue/rotational for whole disks,
    // with partitions as subfolders of their disk that have no queue folder.
    QVERIFY(sys.MakeDir("dev") && sys.MakeDir("dev/block") && sys.MakeDir("devices"));
    for (const char* disk : {"sda", "nvme0n1", "md0"}) {
      const QByteArray folder = QByteArray("devices/") + disk;
      QVERIFY(sys.MakeDir(folder) && sys.MakeDir(folder + "/queue"));
    }
    QVERIFY(sys.MakeDir("devices/sda/sda1") && sys.MakeDir("devices/nvme0n1/nvme0n1p1"));
    QVERIFY(sys.MakeFile("devices/sda/queue/rotational", "1\n"));
    QVERIFY(sys.MakeFile("devices/nvme0n1/queue/rotational", "0\n"));
    QVERIFY(sys.MakeFile("devices/md0/queue/rotational", ""));
    // Relative targets like the kernel's own links, resolved from dev/block.
    QVERIFY(sys.MakeSymlink("../../devices/sda", "dev/block/8:0"));
    QVERIFY(sys.MakeSymlink("../../devices/sda/sda1", "dev/block/8:1"));
    QVERIFY(sys.MakeSymlink("../../devices/nvme0n1", "dev/block/259:0"));
    QVERIFY(sys.MakeSymlink("../../devices/nvme0n1/nvme0n1p1", "dev/block/259:1"));
    QVERIFY(sys.MakeSymlink("../../devices/md0", "dev/block/9:0"));
    // Path ends in a slash; chopped(1) drops it, leaving the sysfs root as a plain folder path.
    QTEST(IsRotationalDevice(device, sys.Path().chopped(1).toStdString()), "rotational");
  }

  // /proc is a mount point below "/": its entry is never offered as a folder to enter.
  void doesNotOfferMountPoints() {
    // Depends on the host: / must hold usr as an ordinary folder and proc mounted separately.
    const auto all = ListAll("/", true);
    QVERIFY(all.count("usr"));
    QVERIFY(!all.count("proc"));
  }

  void readsDriveSpace() {
    const auto space = DriveSpaceOf(FDir.Path().constData());
    QVERIFY(space.has_value());
    QVERIFY(space->Total > 0);
    // Free space for the user never exceeds the total, and a missing folder gives no value rather
    // than zeros.
    QVERIFY(space->FreeForUser >= 0 && space->FreeForUser <= space->Total);
    QVERIFY(!DriveSpaceOf("/no/such/folder").has_value());
  }

  void readsPackageDatabase() {
    TTestDir db;
    // Lines name every path a package owns, folders included; the last line has no newline.
    QVERIFY(db.MakeFile("one.list", "/.\n/usr\n/usr/bin\n/usr/bin/tool\n/usr/share/doc/one"));
    QVERIFY(db.MakeFile("two.list", "/etc/two.conf\n"));
    QVERIFY(db.MakeFile("two.md5sums", "0123 /usr/bin/other\n"));
    const TProtectedFiles files(db.Path().toStdString());
    // Several threads may ask first at once; the database is read exactly once.
    std::vector<std::thread> askers;
    // Four threads make their first query at the same moment, so loading the database is
    // contended.
    for (int i = 0; i < 4; ++i) askers.emplace_back([&] { files.IsProtected("/usr/bin/tool"); });
    for (std::thread& asker : askers) asker.join();

    QVERIFY(files.IsProtected("/usr/bin/tool"));
    QVERIFY(files.IsProtected("/usr/share/doc/one"));  // last line without a newline
    QVERIFY(files.IsProtected("/etc/two.conf"));
    QVERIFY(!files.IsProtected("/usr/bin/other"));  // only *.list files count
    QVERIFY(!files.IsProtected("/usr/bin/tool2"));
    // / is not protected, although one.list names "/.".
    QVERIFY(!files.IsProtected("/"));
    // FolderMayHold is true for the folders of listed files, given with a trailing slash; /home/
    // holds none.
    QVERIFY(files.FolderMayHold("/usr/bin/"));
    QVERIFY(files.FolderMayHold("/etc/"));
    QVERIFY(!files.FolderMayHold("/home/"));

    // A missing database is not an error; every query answers false.
    const TProtectedFiles none("/no/such/database");
    QVERIFY(!none.IsProtected("/usr/bin/tool"));
    QVERIFY(!none.FolderMayHold("/usr/bin/"));
  }

 private:
  // The fixture folder shared by all tests, filled once in initTestCase.
  TTestDir FDir;
};

QTEST_GUILESS_MAIN(TFileSystemTest)
#include "tst_filesystem.moc"
