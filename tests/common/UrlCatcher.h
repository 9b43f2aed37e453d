#pragma once

// Stands in for the desktop's URL handler: QDesktopServices hands it the URLs that would be
// opened, so a test sees exactly what the program asked to open.

#include <QList>
#include <QObject>
#include <QUrl>

class TUrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> Urls;

 public slots:
  void Open(const QUrl& url) { Urls += url; }
};
