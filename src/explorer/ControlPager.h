#pragma once

#include <QIcon>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <vector>

#include "explorer/WindowFit.h"

// The toolbar pager across the top of the window: a row of tabs over a stack of pages, each
// page holding captioned toolbars, in the office-like dark style (the page colour is the dark
// panel's end colour). Only the pager's look lives here; what the buttons do is the window's.

// A toolbar button: a fixed square with its glyph above a caption of up to two lines. The
// caption is painted word-wrapped, so text() stays the caption exactly as given. Compact, in a
// narrow window, it shows its glyph alone in a narrower box; the caption stays its tooltip and
// its accessible name.
class TGlyphButton : public QToolButton {
  Q_OBJECT

 public:
  static constexpr int kSize = 50;
  static constexpr int kCompactWidth = 28;  // without a menu part of its own

  TGlyphButton(const QString& name, const QString& caption, const QIcon& glyph,
               QWidget* parent = nullptr);

  void SetCompact(bool compact);
  bool IsCompact() const { return FCompact; }
  // The width while compact: the glyph's box and the menu part, where the button has one.
  int CompactWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool FCompact = false;
};

// A group of controls in one row with its caption centred below them. In a narrow window the
// group turns compact: its buttons show their glyphs alone, and a control added with a compact
// width takes that width.
class TPagerToolBar : public QWidget {
  Q_OBJECT

 public:
  TPagerToolBar(const QString& name, const QString& caption, QWidget* parent = nullptr);

  // `compactWidth`: the control's width while the group is compact (0: as it is; buttons know
  // their own). A control given one keeps the fixed width it has now otherwise.
  void AddWidget(QWidget* widget, int compactWidth = 0);
  QString Caption() const;

  TGroupWidths Widths() const;
  void SetCompact(bool compact);
  bool IsCompact() const { return FCompact; }
  // Lays the group and its row out now, at the size the group has.
  void ActivateLayout();

 private:
  struct TItem {
    QWidget* Widget;
    int FullWidth;     // 0: its size hint's
    int CompactWidth;  // 0: as when full
  };
  QWidget* FRow;
  QLabel* FCaption;
  std::vector<TItem> FItems;
  bool FCompact = false;
};

// Holds one page of the pager. When the window is too narrow for the page's toolbars, the
// toolbars that give back the most room show their buttons as glyphs alone, as few as needed
// (CompactGroupsToFit). Where even that does not fit, the page keeps its natural width and
// scrolls sideways: an arrow button appears at each end that has more to show, and the mouse
// wheel scrolls too. Controls are never squeezed over each other.
class TPageScroller : public QWidget {
  Q_OBJECT

 public:
  explicit TPageScroller(QWidget* page, QWidget* parent = nullptr);

  QWidget* Page() const { return FPage; }
  // How far the page is scrolled to the left, in pixels; 0 while it fits.
  int Offset() const { return FOffset; }
  void ScrollBy(int pixels);
  QToolButton* LeftArrow() const { return FLeft; }
  QToolButton* RightArrow() const { return FRight; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlacePage();
  // Turns the page's toolbars compact, as few as needed, while the page is too wide; true when
  // one changed.
  bool FitToolBars();

  QWidget* FPage;
  QToolButton* FLeft;
  QToolButton* FRight;
  int FOffset = 0;
};

class TControlPager : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 83;

  explicit TControlPager(QWidget* parent = nullptr);

  // Adds a page whose toolbars are laid out left to right; returns its index.
  int AddPage(QWidget* page, const QIcon& glyph, const QString& caption);
  void AddToolBar(QWidget* page, TPagerToolBar* toolBar);  // after the page's last toolbar

  int CurrentIndex() const;
  void SetCurrentIndex(int index);
  int PageCount() const;
  QWidget* Page(int index) const;
  QString PageCaption(int index) const;
  QTabBar* TabBar() const { return FTabs; }
  TPageScroller* Scroller(int index) const;

 signals:
  void CurrentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTabBar* FTabs;
  QStackedWidget* FPages;
};
