#pragma once

// Stands in for the desktop's file manager on the test's session bus (tests run under
// dbus-run-session).

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>

// A file manager as the desktop has one: the ShowItems method of org.freedesktop.FileManager1,
// served on a connection of its own to the test's session bus. It takes the files (Shown), or
// refuses them. It answers to the name only while it has claimed it.
class TFakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QList<QStringList> Shown;
  bool Refuse = false;

  // Serves the object; false when there is no session bus.
  bool Start() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, Connection())
        .registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                        QDBusConnection::ExportAllSlots);
  }
  ~TFakeFileManager() override { QDBusConnection::disconnectFromBus(Connection()); }
  bool Claim() { return QDBusConnection(Connection()).registerService(Name()); }
  // (Qt 6.4 crashes on unregisterService over a connection that is not connected.)
  void Release() {
    QDBusConnection bus(Connection());
    if (bus.isConnected()) bus.unregisterService(Name());
  }

  static QString Name() { return QStringLiteral("org.freedesktop.FileManager1"); }
  static QString Connection() { return QStringLiteral("fake-file-manager"); }

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    if (Refuse) {
      sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show these"));
      return;
    }
    Shown += uris;
  }
};
