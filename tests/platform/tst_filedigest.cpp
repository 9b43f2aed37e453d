/*
 * Tests the MD5 digest functions against the system md5sum tool, and checks how they handle
 * unreadable inputs, cancellation, growing files and access times. Each test builds its files in a
 * fresh TTestDir, digests them with GetFileMD5 (optionally with a cancel flag and a read size),
 * and compares hex strings made by HexOf. Tests that need md5sum, an odd file name, a sparse file
 * or dropped permissions skip when the system cannot provide them. FileStateOf is checked to give
 * one identity across hard and symbolic links, and a state that a write changes but a read does
 * not.
 */
#include "platform/FileDigest.h"

#include "common/TestDir.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

// md5sum's digest of a file, upper-cased to compare with ours; empty when md5sum is missing.
QByteArray Md5sumOf(const QByteArray& path) {
  QProcess process;
  process.start(QStringLiteral("md5sum"), {QString::fromUtf8(path)});
  // A failed start or a nonzero exit gives an empty result, which the tests read as md5sum missing
  // and then skip.
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
  // md5sum prints the 32 hex characters before the file name, so the first 32 bytes are the
  // digest.
  return process.readAllStandardOutput().left(32).toUpper();
}

// An absent digest becomes "none", so a failing comparison prints something readable, and it can
// never equal a 32-character hex digest.
QByteArray HexOf(const std::optional<TDigest>& digest) {
  return digest ? DigestHex(*digest) : QByteArray("none");
}

}  // namespace

class TFileDigestTest : public QObject {
  Q_OBJECT

 private slots:
  void matchesMd5sum_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("abc");
    // Crosses several read chunks and ends inside one.
    QByteArray big(3 * int(kDigestReadSize) + 12345, '\0');
    // Bytes vary with both i and i / 251, so no two chunks are the same. A digest that skipped or
    // repeated a chunk would therefore not match.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    QTest::newRow("several chunks") << big;
  }
  void matchesMd5sum() {
    QFETCH(QByteArray, content);
    TTestDir dir;
    QVERIFY(dir.MakeFile("f", content));
    const QByteArray expected = Md5sumOf(dir.Abs("f"));
    if (expected.isEmpty()) QSKIP("md5sum is not available");
    QCOMPARE(HexOf(GetFileMD5(dir.Abs("f"))), expected);
    // The read size changes nothing but speed.
    QCOMPARE(HexOf(GetFileMD5(dir.Abs("f"), nullptr, 8192)), expected);
  }

  void readsNamesThatAreNotUtf8() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("plain", "same bytes"));
    if (!dir.MakeFile("bad-\xff\xfe.txt", "same bytes")) QSKIP("the file system refuses the name");
    const auto digest = GetFileMD5(dir.Abs("bad-\xff\xfe.txt"));
    QVERIFY(digest);
    QCOMPARE(HexOf(digest), HexOf(GetFileMD5(dir.Abs("plain"))));
    // Thirty-two hex characters show that the non-UTF-8 path gave a real 16-byte digest and not
    // "none".
    QCOMPARE(HexOf(digest).size(), 32);
  }

  // Only regular files are read; nothing blocks and nothing unreadable yields a digest.
  void emptyWhenNotReadable_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("missing") << QByteArray("missing");
    QTest::newRow("folder") << QByteArray("sub");
    QTest::newRow("fifo") << QByteArray("pipe");
    QTest::newRow("link to fifo") << QByteArray("link-to-pipe");
    QTest::newRow("dangling link") << QByteArray("dangling");
    QTest::newRow("device node") << QByteArray("/dev/null");
  }
  void emptyWhenNotReadable() {
    QFETCH(QByteArray, path);
    TTestDir dir;
    QVERIFY(dir.MakeDir("sub"));
    QVERIFY(dir.MakeFifo("pipe"));
    QVERIFY(dir.MakeSymlink("pipe", "link-to-pipe"));
    QVERIFY(dir.MakeSymlink("nowhere", "dangling"));
    const QByteArray full = path.startsWith('/') ? path : dir.Abs(path);
    QVERIFY(!GetFileMD5(full));
  }

  void emptyWhenPermissionDenied() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("closed", "secret", 0000));
    // The value starts as a digest so that the final check proves the call inside the lambda
    // replaced it with an empty result.
    std::optional<TDigest> digest = TDigest{};
    if (!RunWithoutPermissionOverride([&] { digest = GetFileMD5(dir.Abs("closed")); }))
      QSKIP("cannot give up the right to read any file");
    QVERIFY(!digest);
  }

  void followsLinksToFiles() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("target", "content"));
    QVERIFY(dir.MakeSymlink("target", "link"));
    QCOMPARE(HexOf(GetFileMD5(dir.Abs("link"))), HexOf(GetFileMD5(dir.Abs("target"))));
  }

  void cancelledDigestIsEmpty() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("f", QByteArray(1 << 20, 'x')));
    const std::atomic<bool> cancelled{true};
    // A flag that is already set gives no digest at all, even for a 1 MiB file; a clear flag lets
    // the digest finish.
    QVERIFY(!GetFileMD5(dir.Abs("f"), &cancelled));
    const std::atomic<bool> running{false};
    QVERIFY(GetFileMD5(dir.Abs("f"), &running));
  }

  // A writer appends while the file is digested: the digest is of whatever was read.
  void growingFile() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("log", QByteArray(1 << 20, 'a')));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      const int fd = ::open(dir.Abs("log").constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
      const QByteArray chunk(4096, 'b');
      // The writer appends at most 4096 chunks of 4096 bytes (16 MiB) and stops early once the
      // test sets stop.
      for (int i = 0; fd >= 0 && i < 4096 && !stop; ++i)
        if (::write(fd, chunk.constData(), chunk.size()) < 0) break;
      if (fd >= 0) ::close(fd);
    });
    std::optional<TDigest> digest;
    // Twenty digests race the writer. Only the presence of the last digest is checked, because its
    // value depends on timing.
    for (int i = 0; i < 20; ++i) digest = GetFileMD5(dir.Abs("log"));
    stop = true;
    writer.join();
    QVERIFY(digest);
  }

  // Digesting must not change the access time the list shows.
  void keepsAccessTime() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("f", "some content"));
    // An access time long before the modification time: relatime would update it on a read.
    const timespec times[2] = {{1000000000, 0}, {1700000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, dir.Abs("f").constData(), times, 0) == 0);
    QVERIFY(GetFileMD5(dir.Abs("f")));
    struct stat st;
    QVERIFY(::stat(dir.Abs("f").constData(), &st) == 0);
    // The access time set above, 1000000000, must survive the read.
    QCOMPARE(static_cast<qint64>(st.st_atim.tv_sec), qint64(1000000000));
  }

  void identities() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("a", "same"));
    QVERIFY(dir.MakeFile("b", "same"));
    QVERIFY(::link(dir.Abs("a").constData(), dir.Abs("hard").constData()) == 0);
    QVERIFY(dir.MakeSymlink("a", "soft"));
    QVERIFY(dir.MakeSymlink("missing", "dangling"));
    const auto identity = [&](const char* name) {
      const std::optional<TFileState> state = FileStateOf(dir.Abs(name));
      // An empty optional marks a path with no state, such as a dangling link or a missing file.
      return state ? std::optional<TFileIdentity>(state->Identity) : std::nullopt;
    };
    const auto a = identity("a");
    QVERIFY(a);
    QVERIFY(identity("hard") == a);
    // The symbolic link gives the identity of its target, so FileStateOf follows links.
    QVERIFY(identity("soft") == a);
    QVERIFY(identity("b") != a);
    QVERIFY(!identity("dangling"));
    QVERIFY(!identity("missing"));
    // Any write moves the state; reading does not.
    const std::optional<TFileState> before = FileStateOf(dir.Abs("a"));
    QVERIFY(before && before->IsRegular && before->Size == 4);
    QVERIFY(GetFileMD5(dir.Abs("a")));
    QVERIFY(FileStateOf(dir.Abs("a")) == before);
    // UTIME_OMIT keeps the access time, so only the modification time changes, to 1600000000 s
    // plus 7 ns. That change alone must move the state.
    const timespec times[2] = {{UTIME_OMIT, 0}, {1600000000, 7}};
    QVERIFY(::utimensat(AT_FDCWD, dir.Abs("a").constData(), times, 0) == 0);
    QVERIFY(FileStateOf(dir.Abs("a")) != before);
  }

  // Takes several seconds: the whole content is digested, whatever the size.
  void hugeSparseFile() {
    TTestDir dir;
    // 5ll << 30 is 5 GiB of holes, all of which is digested.
    if (!dir.MakeSparseFile("sparse", 5ll << 30)) QSKIP("the file system refuses a sparse file");
    const QByteArray expected = Md5sumOf(dir.Abs("sparse"));
    if (expected.isEmpty()) QSKIP("md5sum is not available");
    QCOMPARE(HexOf(GetFileMD5(dir.Abs("sparse"))), expected);
  }
};

QTEST_GUILESS_MAIN(TFileDigestTest)
#include "tst_filedigest.moc"
