/*
 * Tests the launcher progress sender by listening to its D-Bus signals from a second connection to
 * the same session bus, as a dock would receive them. TLauncherProbe records each Update signal's
 * application URI, progress, visibility and signature. init clears that record before each test,
 * and Expect waits for an exact sequence. Cases without a bus use a named connection to a socket
 * that does not exist.
 */
#include "explorer/ProgramLauncherProgress.h"
#include "platform/LauncherProgress.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>

// Collects the launcher signals that reach a second connection to the same bus, as a dock
// would see them.
class TLauncherProbe : public QObject {
  Q_OBJECT

 public:
  // One received signal; Progress stays -1 and Visible false when the arguments are not the
  // expected two.
  struct TUpdate {
    QString Application;
    double Progress = -1.0;
    bool Visible = false;
    QString Signature;
  };
  QList<TUpdate> FUpdates;

 public slots:
  void OnUpdate(const QDBusMessage& message) {
    // Only this program's own signals: the tests run side by side on one session bus, and the
    // window tests send their tasks' progress too.
    if (message.service() != QDBusConnection::sessionBus().baseService()) return;
    TUpdate update;
    update.Signature = message.signature();
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() == 2) {
      update.Application = arguments[0].toString();
      const QVariantMap properties = qdbus_cast<QVariantMap>(arguments[1]);
      // A missing progress key reads as -1, which no real fraction equals.
      update.Progress = properties.value(QStringLiteral("progress"), -1.0).toDouble();
      update.Visible = properties.value(QStringLiteral("progress-visible")).toBool();
    }
    FUpdates.append(update);
  }
};

class TestLauncherProgress : public QObject {
  Q_OBJECT

 private:
  TLauncherProbe FProbe;
  bool FListening = false;

  void Expect(const QList<QPair<double, bool>>& updates) {
    // Waits until the count matches, then compares each update in order: signature sa{sv}, the
    // desktop file URI, the fraction and the visibility.
    QTRY_COMPARE(FProbe.FUpdates.size(), updates.size());
    for (qsizetype i = 0; i < updates.size(); ++i) {
      const TLauncherProbe::TUpdate& got = FProbe.FUpdates[i];
      QCOMPARE(got.Signature, QStringLiteral("sa{sv}"));
      QCOMPARE(got.Application, QStringLiteral("application://veskora.desktop"));
      QCOMPARE(got.Progress, updates[i].first);
      QCOMPARE(got.Visible, updates[i].second);
    }
  }

 private slots:
  void initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected()) return;
    QDBusConnection probe =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
    // An empty service matches any sender, which is why OnUpdate filters by sender.
    FListening = probe.connect(QString(), QString::fromLatin1(TLauncherProgress::kObjectPath),
                               QStringLiteral("com.canonical.Unity.LauncherEntry"),
                               QStringLiteral("Update"), &FProbe, SLOT(OnUpdate(QDBusMessage)));
    QVERIFY(FListening);
  }
  void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("probe")); }
  void init() { FProbe.FUpdates.clear(); }

  void QuietWithoutConnection() {
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/veskora-bus"),
                                  QStringLiteral("nobus"));
    TLauncherProgress launcher(QStringLiteral("nobus"));
    QVERIFY(!launcher.Available());
    // Without a bus nothing is sent, and every call reports false.
    QVERIFY(!launcher.SetValue(1, 2));
    QVERIFY(!launcher.SetVisible(true));
    QVERIFY(!launcher.SetVisible(false));
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
  }

  // Run once with the private test bus and once with none (see launcher.cmake).
  void LauncherFunctionsFollowTheBus() {
    if (QDBusConnection::sessionBus().isConnected()) {
      QVERIFY(InitLauncherProgress());
      // A second initialisation succeeds as well.
      QVERIFY(InitLauncherProgress());
      QVERIFY(LauncherProgressAvailable());
      QVERIFY(SetLauncherProgressValue(1, 4));
      QVERIFY(SetLauncherProgressState(TLauncherProgressState::Normal));
      // 7 is not a state in the enum; it is handled as hidden, as the third expected update shows.
      QVERIFY(SetLauncherProgressState(static_cast<TLauncherProgressState>(7)));  // unknown: hides
      QVERIFY(SetLauncherProgressState(TLauncherProgressState::None));
      // 1 of 4 is 0.25. Normal sends it again as visible, and both the unknown state and None send
      // it hidden.
      Expect({{0.25, true}, {0.25, true}, {0.25, false}, {0.25, false}});
    } else {
      QVERIFY(!InitLauncherProgress());
      QVERIFY(!LauncherProgressAvailable());
      QVERIFY(!SetLauncherProgressValue(1, 4));
      QVERIFY(!SetLauncherProgressState(TLauncherProgressState::Normal));
      QVERIFY(!SetLauncherProgressState(TLauncherProgressState::None));
    }
  }

  void ValuesAreThinnedHideIsAlwaysSent() {
    if (!FListening) QSKIP("no session bus");
    TLauncherProgress launcher(QDBusConnection::sessionBus().name());
    QVERIFY(launcher.Available());
    QVERIFY(launcher.SetValue(50, 100));
    // 505 / 1000 = 0.505, within a percent of the 0.5 already sent, so it is held back; 0.51 is a
    // full percent on and goes out.
    QVERIFY(launcher.SetValue(505, 1000));  // still 50 %: not sent
    QVERIFY(launcher.SetValue(510, 1000));
    QVERIFY(launcher.SetVisible(false));
    QVERIFY(launcher.SetValue(510, 1000));  // same value, but hidden before: sent
    QVERIFY(launcher.SetValue(7, 0));       // no total: nothing done
    QVERIFY(launcher.SetValue(300, 100));   // past the end: full
    QVERIFY(launcher.SetVisible(false));
    QVERIFY(launcher.SetVisible(false));
    // The eight updates match, in order, every call except SetValue(505, 1000): a zero total shows
    // as 0, 300 of 100 is clamped to 1.0, and each hide is sent even when progress is already
    // hidden.
    Expect({{0.5, true},
            {0.51, true},
            {0.51, false},
            {0.51, true},
            {0.0, true},
            {1.0, true},
            {1.0, false},
            {1.0, false}});
  }
};

QTEST_GUILESS_MAIN(TestLauncherProgress)
#include "tst_launcherprogress.moc"
