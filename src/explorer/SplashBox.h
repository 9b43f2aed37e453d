#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

// The about box, shown as a splash window at start: the product picture and the version on a
// borderless window centred on the screen. It stays out of the way: it is not kept above other
// windows (only above its parent, the main window, where it has one), never takes the focus
// from the main window, and closes itself after kSplashLifetimeMs or at the first click or key
// anywhere in the program, which still goes where it was aimed. Closing only hides it; its
// owner frees it.
class TSplashBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSplashLifetimeMs = 5000;

  explicit TSplashBox(QWidget* parent = nullptr);

  // Centres the box on the primary screen, shows it and starts the timer that closes it.
  void ShowSplash();

  QString VersionText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap FPicture;
  QTimer FCloseTimer;
};
