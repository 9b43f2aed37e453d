#include "platform/DigestCache.h"

#include "common/TestDir.h"

#include <QtTest>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fcntl.h>

namespace {

TDigestCache::TEntry EntryOf(std::uint64_t inode, std::uint8_t digestByte) {
  TDigestCache::TEntry entry;
  entry.State.Identity = {makedev(8, 1), inode};
  entry.State.Size = 1000 + std::int64_t(inode);
  entry.State.ModifiedNs = 1'700'000'000'123'456'789;
  entry.State.ChangedNs = 1'700'000'001'000'000'007;
  entry.State.IsRegular = true;
  entry.Digest.fill(digestByte);
  entry.ReadAtNs = entry.State.ChangedNs + 5'000'000'000;
  return entry;
}

std::vector<std::optional<TFileState>> StatesOf(const std::vector<TDigestCache::TEntry>& entries) {
  std::vector<std::optional<TFileState>> states;
  for (const TDigestCache::TEntry& entry : entries) states.push_back(entry.State);
  return states;
}

// Which of the entries the cache finds, as a string of "1" and "0".
QByteArray Found(TDigestCache& cache, const std::vector<TDigestCache::TEntry>& entries) {
  QByteArray found;
  const auto got = cache.Lookup(StatesOf(entries));
  for (std::size_t i = 0; i < got.size(); ++i) {
    const bool same = got[i] && got[i]->Digest == entries[i].Digest &&
                      got[i]->ReadAtNs == entries[i].ReadAtNs && got[i]->State == entries[i].State;
    found += same ? '1' : '0';
  }
  return found;
}

// Fills the file system of `folder` until a write fails; true when it did fail for want of room.
bool FillUp(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const QByteArray block(4096, 'x');
  bool full = false;
  for (int i = 0; i < 1'000'000 && !full; ++i)
    full = ::write(fd, block.constData(), std::size_t(block.size())) < 0 && errno == ENOSPC;
  ::close(fd);
  return full;
}

}  // namespace

class TDigestCacheTest : public QObject {
  Q_OBJECT

 private slots:
  // A digest comes back for a file in exactly the state it was stored with, across a reopen;
  // a file whose device, inode, size or either time differs finds nothing, and a new digest of
  // a file replaces its old one. The same whether the entries around the files are swept or
  // each file is looked up (many other entries between them), and for inode numbers past
  // 2^63 (some file systems hand them out).
  void findsOnlyTheSameState_data() {
    QTest::addColumn<int>("entriesBetween");
    QTest::newRow("swept") << 0;
    QTest::newRow("one by one") << 400;
  }
  void findsOnlyTheSameState() {
    QFETCH(int, entriesBetween);
    TTestDir dir;
    const QByteArray path = dir.Abs("cache/digests.sqlite");
    const std::vector<TDigestCache::TEntry> stored = {EntryOf(11, 0xA1), EntryOf(5000, 0xB2),
                                                      EntryOf(~std::uint64_t(0) - 255, 0xD4)};
    {
      TDigestCache cache;
      QVERIFY(cache.Open(path));
      std::vector<TDigestCache::TEntry> between;
      for (int i = 0; i < entriesBetween; ++i) between.push_back(EntryOf(100 + i, 7));
      QVERIFY(cache.Store(between));
      QVERIFY(cache.Store(stored));
    }
    TDigestCache cache;
    QVERIFY(cache.Open(path));
    QCOMPARE(Found(cache, stored), QByteArray("111"));
    QCOMPARE(cache.Trouble(), TDigestCache::TTrouble::None);
    QVERIFY(cache.Note().isEmpty());

    std::vector<TDigestCache::TEntry> changed(6, stored[0]);
    changed[0].State.Identity.Device = makedev(8, 2);
    changed[1].State.Identity.Inode += 1;
    changed[2].State.Size += 1;
    changed[3].State.ModifiedNs += 1;
    changed[4].State.ChangedNs += 1;
    changed[5].State.IsRegular = false;
    QCOMPARE(Found(cache, changed), QByteArray("000000"));

    TDigestCache::TEntry rewritten = stored[0];
    rewritten.State.ChangedNs += 1'000;
    rewritten.Digest.fill(0xC3);
    QVERIFY(cache.Store({rewritten}));
    QCOMPARE(Found(cache, {stored[0], rewritten, stored[1], stored[2]}), QByteArray("0111"));
    QCOMPARE(cache.EntryCount(), 3 + entriesBetween);

    QVERIFY(cache.ForgetAll());
    QCOMPARE(cache.EntryCount(), 0);
    QCOMPARE(Found(cache, stored), QByteArray("000"));
  }

  // Past the bound the least recently used go first: found or stored counts as a use (here
  // however recent the last one was).
  void dropsTheLeastRecentlyUsed() {
    TTestDir dir;
    TDigestCache cache(3, 0);
    QVERIFY(cache.Open(dir.Abs("digests.sqlite")));
    std::vector<TDigestCache::TEntry> entries;
    for (std::uint64_t inode = 1; inode <= 5; ++inode)
      entries.push_back(EntryOf(inode, std::uint8_t(inode)));
    QVERIFY(cache.Store({entries[0], entries[1], entries[2]}));
    QCOMPARE(Found(cache, {entries[0]}), QByteArray("1"));  // now the most recently used
    QVERIFY(cache.Store({entries[3], entries[4]}));
    QCOMPARE(cache.EntryCount(), 3);
    QCOMPARE(Found(cache, entries), QByteArray("10011"));
    // One batch larger than the bound keeps its last entries.
    std::vector<TDigestCache::TEntry> many;
    for (std::uint64_t inode = 100; inode < 110; ++inode)
      many.push_back(EntryOf(inode, std::uint8_t(inode)));
    QVERIFY(cache.Store(many));
    QCOMPARE(cache.EntryCount(), 3);
  }

  // A file that is no database is set aside and a new one made; what is stored then stays.
  void setsADamagedFileAside() {
    TTestDir dir;
    const QByteArray garbage = QByteArray("not a database, ").repeated(512);
    QVERIFY(dir.MakeFile("digests.sqlite", garbage));
    TDigestCache cache;
    QVERIFY(cache.Open(dir.Abs("digests.sqlite")));
    QCOMPARE(cache.Trouble(), TDigestCache::TTrouble::Damaged);
    QVERIFY2(cache.Note().contains(QLatin1String("digests.sqlite.damaged")),
             qPrintable(cache.Note()));
    QCOMPARE(ContentOf(dir.Abs("digests.sqlite.damaged")), garbage);
    QVERIFY(cache.Store({EntryOf(1, 1)}));
    TDigestCache again;
    QVERIFY(again.Open(dir.Abs("digests.sqlite")));
    QCOMPARE(again.Trouble(), TDigestCache::TTrouble::None);
    QCOMPARE(Found(again, {EntryOf(1, 1)}), QByteArray("1"));
  }

  // Another connection holding the database locked past the short wait: the cache gives up,
  // finds nothing, stores nothing and says so; the file is untouched.
  void givesUpOnALockedDatabase() {
    TTestDir dir;
    const QByteArray path = dir.Abs("digests.sqlite");
    TDigestCache cache;
    QVERIFY(cache.Open(path));
    QVERIFY(cache.Store({EntryOf(1, 1)}));
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(path.constData(), &other), SQLITE_OK);
    const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Found(cache, {EntryOf(1, 1)}), QByteArray("0"));
    QCOMPARE(cache.Trouble(), TDigestCache::TTrouble::Busy);
    QVERIFY(!cache.IsOpen());
    QVERIFY(!cache.Store({EntryOf(2, 2)}));
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!cache.Note().isEmpty());

    TDigestCache second;
    QVERIFY(!second.Open(path));
    QCOMPARE(second.Trouble(), TDigestCache::TTrouble::Busy);
    QVERIFY(!QFile::exists(QFile::decodeName(path + ".damaged")));
    QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(second.Open(path));
    QCOMPARE(Found(second, {EntryOf(1, 1)}), QByteArray("1"));
  }

  // A full disk and a read-only one (a small tmpfs of their own): what was there is still
  // found where it can be read, nothing is stored, and the trouble is said.
  void worksAroundAnUnwritableDisk_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("full") << false;
    QTest::newRow("read-only") << true;
  }
  void worksAroundAnUnwritableDisk() {
    QFETCH(bool, readOnly);
    if (::geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
    TTestDir dir;
    QVERIFY(dir.MakeDir("disk"));
    const QByteArray disk = dir.Abs("disk");
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=512k") != 0)
      QSKIP("this machine does not let a test mount a tmpfs");
    const auto unmount = qScopeGuard([&] { ::umount2(disk.constData(), MNT_DETACH); });
    const QByteArray path = disk + "/veskora/digests.sqlite";
    {
      TDigestCache cache;
      QVERIFY(cache.Open(path));
      QVERIFY(cache.Store({EntryOf(1, 1)}));
    }
    if (readOnly) {
      QCOMPARE(::mount("tmpfs", disk.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=512k"), 0);
    } else {
      QVERIFY(FillUp(disk + "/filler"));
    }
    TDigestCache cache;
    cache.Open(path);
    std::vector<TDigestCache::TEntry> many;
    for (std::uint64_t inode = 100; inode < 20100; ++inode) many.push_back(EntryOf(inode, 7));
    QVERIFY(!cache.Store(many));
    QCOMPARE(cache.Trouble(),
             readOnly ? TDigestCache::TTrouble::ReadOnly : TDigestCache::TTrouble::Full);
    QVERIFY(!cache.Note().isEmpty());
    TDigestCache reader;
    QVERIFY(reader.Open(path));
    QCOMPARE(Found(reader, {EntryOf(1, 1), many[0]}), QByteArray("10"));
  }

  // The key of a file system: the UUID its block device is listed under, through the mount
  // table for a file system whose files carry a device number of their own, else the number.
  void namesTheFileSystem() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("by-uuid"));
    const std::uint64_t block = makedev(254, 3);
    if (::mknod(dir.Abs("sdz3").constData(), S_IFBLK | 0600, block) != 0)
      QSKIP("this machine does not let a test make a device node");
    QVERIFY(dir.MakeSymlink("../sdz3", "by-uuid/1f0e-77aa"));
    const QByteArray byUuid = dir.Abs("by-uuid");
    const QByteArray mountInfo = "21 1 0:45 /@home /home rw - btrfs " + dir.Abs("sdz3") +
                                 " rw\n"
                                 "22 1 0:45 /@home/ann/music /srv/music rw - btrfs " +
                                 dir.Abs("sdz3") + " rw\n";
    QCOMPARE(FileSystemKeyOf(block, mountInfo, byUuid), QByteArray("uuid:1f0e-77aa"));
    QCOMPARE(FileSystemKeyOf(makedev(0, 45), mountInfo, byUuid),
             QByteArray("uuid:1f0e-77aa:/@home"));
    QCOMPARE(FileSystemKeyOf(makedev(0, 46), mountInfo, byUuid), QByteArray("dev:0:46"));
    QCOMPARE(FileSystemKeyOf(makedev(0, 45), mountInfo, dir.Abs("none")), QByteArray("dev:0:45"));
  }
};

QTEST_GUILESS_MAIN(TDigestCacheTest)
#include "tst_digestcache.moc"
