/*
 * Builds the pager across the top of the window: glyph buttons painted in a warm office look,
 * captioned toolbars that group them, and tabs over a stack of pages, each page wrapped in a
 * sideways scroller. AddPage gives a page a row layout ending in a stretch, and AddToolBar inserts
 * toolbars and separators before that stretch. On a resize, a layout request or a scroll, the
 * scroller's PlacePage asks each toolbar for its full and compact widths, lets CompactGroupsToFit
 * choose which to compact, and passes the choice down to the buttons. The page is then placed at
 * the clamped scroll offset, with arrows over the ends.
 */
#include "explorer/ControlPager.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "explorer/Colors.h"

namespace {

// The tab strip's height; the pager's paintEvent splits its two background fills at this same
// line.
constexpr int kTabBarHeight = 20;
constexpr int kGlyphSize = 22;
constexpr int kCaptionPixelSize = 10;
constexpr int kMinCaptionPixelSize = 8;
// The page scroller's arrow buttons and how far one click or wheel notch moves the page.
constexpr int kArrowWidth = 14;
constexpr int kScrollStep = 120;
// CaptionFont measures with these flags and paintEvent draws with them, so the fitted size matches
// what is painted.
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
const QColor kPageText(0xF0, 0xF0, 0xF0);
const QColor kDisabledText(0xA0, 0xA0, 0xA0);

// Office-style "checked" and "pressed" look: a warm gradient with dark text.
const QColor kActiveTop(0xFF, 0xD8, 0x8C);
// Also the active frame's pen, darkened by 130.
const QColor kActiveBottom(0xFF, 0xAB, 0x3F);

// The largest caption font (at most kCaptionPixelSize) at which the word-wrapped caption fits
// in box without splitting a word; the smallest tried when none does.
QFont CaptionFont(QFont font, const QString& caption, const QRect& box) {
  // Tries 10, then 9, then 8 pixels; when none fits, the loop ends with the font already set to 8,
  // the smallest.
  for (int pixels = kCaptionPixelSize; pixels >= kMinCaptionPixelSize; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    // The height test alone misses one word wider than the box, so each space-separated word's
    // advance is checked too.
    bool fits = metrics.boundingRect(box, kCaptionFlags, caption).height() <= box.height();
    for (const QString& word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      fits = fits && metrics.horizontalAdvance(word) <= box.width();
    if (fits) break;
  }
  return font;
}

}  // namespace

TGlyphButton::TGlyphButton(const QString& name, const QString& caption, const QIcon& glyph,
                           QWidget* parent)
    : QToolButton(parent) {
  setObjectName(name);
  setText(caption);
  setToolTip(caption);
  setIcon(glyph);
  setIconSize(QSize(kGlyphSize, kGlyphSize));
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // A 50-pixel square; SetCompact later changes only the width.
  setFixedSize(kSize, kSize);
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);  // as every tool button, made explicit: the frame relies on it
}

void TGlyphButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the antialiased one-pixel pen falls on pixel centres inside the
  // widget.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool active = isDown() || isChecked();
  if (active) {
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, kActiveTop);
    fill.setColorAt(1, kActiveBottom);
    painter.setPen(kActiveBottom.darker(130));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 3, 3);
  } else if (isEnabled() && underMouse()) {
    painter.setPen(QColorOf(LightenColor(kDarkPanelEndColor, 70)));
    painter.setBrush(QColorOf(LightenColor(kDarkPanelEndColor, 30)));
    painter.drawRoundedRect(frame, 3, 3);
  }
  if (hasFocus()) {
    // The button takes the focus from the keyboard only (Tab, Shift+Tab; a click leaves the
    // focus where it was), so a focused button always shows it: the page's own style draws no
    // frame of the platform's, and a focus nobody can see leaves keyboard users lost.
    painter.setPen(QPen(active ? Qt::black : kActiveTop, 1.0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
  }
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  // Only MenuButtonPopup gives the menu a part of its own, separate from the part that acts.
  const bool menuPart = menu() != nullptr && popupMode() == QToolButton::MenuButtonPopup;
  QRect part;
  if (menuPart) {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Taken from the style, so the mark is drawn where the style sends menu presses.
    part = style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
  }
  // Compact, the glyph stands alone, in the middle of the part that acts.
  const int glyphSpan = menuPart && FCompact ? part.left() : width();
  const QRect glyphRect((glyphSpan - kGlyphSize) / 2, FCompact ? (height() - kGlyphSize) / 2 : 2,
                        kGlyphSize, kGlyphSize);
  icon().paint(&painter, glyphRect, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);

  // With the glyph at y 2 to 23, the caption box starts at y 24 and is 50-24 = 26 pixels tall,
  // room for two lines.
  QRect textRect(1, glyphRect.bottom() + 1, width() - 2, height() - glyphRect.bottom() - 1);
  // A DelayedPopup button, whose menu opens by holding, gets no mark.
  if (menu() != nullptr && popupMode() != QToolButton::DelayedPopup) {
    // The drop-down mark, right of the caption. A button that still acts when clicked opens
    // its menu from a part of its own, the one the style gives mouse presses to: the mark sits
    // there, set off from the caption by a line.
    QPointF tip(width() - 5.0, height() - 7.0);
    if (menuPart) {
      painter.setPen(!isEnabled() ? kDisabledText : active ? Qt::black : kPageText);
      painter.drawLine(QPointF(part.left() + 0.5, FCompact ? 3.0 : glyphRect.bottom() + 2.0),
                       QPointF(part.left() + 0.5, height() - 3.0));
      // The mark is centred in the menu part; compact, it also moves to mid-height.
      tip.setX(part.left() + part.width() / 2.0 + 0.5);
      if (FCompact) tip.setY(height() / 2.0 + 1.0);
      textRect.setRight(part.left() - 1);
    } else {
      // Without a menu part, the caption gives up its right 6 pixels to the mark.
      textRect.adjust(0, 0, -6, 0);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(!isEnabled() ? kDisabledText : active ? Qt::black : kPageText);
    // A downward triangle 6 pixels wide and 3.5 tall, hanging from the tip point.
    painter.drawPolygon(
        QPolygonF{tip + QPointF(-3, -2), tip + QPointF(3, -2), tip + QPointF(0, 1.5)});
  }
  // Compact, no caption is painted; text() and the tooltip still hold it.
  if (FCompact) return;
  painter.setFont(CaptionFont(font(), text(), textRect));
  painter.setPen(!isEnabled() ? kDisabledText : active ? Qt::black : kPageText);
  painter.drawText(textRect, kCaptionFlags, text());
}

int TGlyphButton::CompactWidth() const {
  if (menu() == nullptr || popupMode() != QToolButton::MenuButtonPopup) return kCompactWidth;
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // The menu part's width is the style's menu-indicator metric, added to the 28-pixel glyph box.
  return kCompactWidth + style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
}

void TGlyphButton::SetCompact(bool compact) {
  if (compact == FCompact) return;
  FCompact = compact;
  // The height stays kSize; only the width changes.
  setFixedSize(compact ? CompactWidth() : kSize, kSize);
  update();
}

TPagerToolBar::TPagerToolBar(const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent), FRow(new QWidget(this)), FCaption(new QLabel(caption, this)) {
  setObjectName(name);
  auto* row = new QHBoxLayout(FRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  QFont captionFont = FCaption->font();
  captionFont.setPixelSize(kCaptionPixelSize);
  FCaption->setFont(captionFont);
  FCaption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  FCaption->setObjectName(name + QStringLiteral("Caption"));
  QPalette palette = FCaption->palette();
  // Disabled text has its own colour, so a disabled group's caption dims like its buttons.
  palette.setColor(QPalette::WindowText, QColor(0xD0, 0xD0, 0xD0));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledText);
  FCaption->setPalette(palette);
  auto* column = new QVBoxLayout(this);
  // Widths reads these left and right margins back (8 pixels together).
  column->setContentsMargins(4, 1, 4, 0);
  column->setSpacing(0);
  column->addWidget(FRow);
  column->addWidget(FCaption);
}

void TPagerToolBar::AddWidget(QWidget* widget, int compactWidth) {
  widget->setParent(FRow);
  FRow->layout()->addWidget(widget);
  // A widget counts as fixed-width when its minimum and maximum widths are equal.
  const bool fixedWidth = widget->minimumWidth() == widget->maximumWidth();
  // Example: a fixed 120-pixel control given 60 is stored as {120, 60}; a control that is not
  // fixed-width is stored as {0, 0}, keeps its size hint and is never resized.
  FItems.push_back({widget, compactWidth > 0 && fixedWidth ? widget->maximumWidth() : 0,
                    fixedWidth ? compactWidth : 0});
}

TGroupWidths TPagerToolBar::Widths() const {
  TGroupWidths widths;
  for (const TItem& item : FItems) {
    int full = item.FullWidth > 0 ? item.FullWidth : item.Widget->sizeHint().width();
    int compact = item.CompactWidth > 0 ? item.CompactWidth : full;
    // A glyph button's own width changes when it turns compact, so its widths come from its
    // constants rather than the stored entries.
    if (const auto* button = qobject_cast<const TGlyphButton*>(item.Widget)) {
      full = TGlyphButton::kSize;
      compact = button->CompactWidth();
    }
    widths.Full += full;
    widths.Compact += compact;
  }
  // One spacing pixel between neighbouring controls: n controls make n-1 gaps.
  const int gaps = std::max(0, int(FItems.size()) - 1) * FRow->layout()->spacing();
  const QMargins margins = layout()->contentsMargins();
  const int around = margins.left() + margins.right();
  const int caption = FCaption->sizeHint().width();
  // The caption can be wider than the controls. Example: three buttons give 150+2 = 152 full and
  // 84+2 = 86 compact; with a 60-pixel caption these become 160 and 94 after the 8 pixels of
  // margins.
  widths.Full = std::max(widths.Full + gaps, caption) + around;
  widths.Compact = std::max(widths.Compact + gaps, caption) + around;
  return widths;
}

void TPagerToolBar::SetCompact(bool compact) {
  if (compact == FCompact) return;
  FCompact = compact;
  for (const TItem& item : FItems) {
    // Buttons resize themselves; other controls change width only when AddWidget recorded a
    // compact width, and return to the fixed width recorded then.
    if (auto* button = qobject_cast<TGlyphButton*>(item.Widget))
      button->SetCompact(compact);
    else if (item.CompactWidth > 0)
      item.Widget->setFixedWidth(compact ? item.CompactWidth : item.FullWidth);
  }
  // The new widths count at once (the page asks for its size next), not a few events later.
  FRow->layout()->invalidate();
  layout()->invalidate();
}

void TPagerToolBar::ActivateLayout() {
  // The group is laid out before its row, matching the page-down order that PlacePage uses.
  layout()->activate();
  FRow->layout()->activate();
}

QString TPagerToolBar::Caption() const { return FCaption->text(); }

TControlPager::TControlPager(QWidget* parent)
    : QWidget(parent), FTabs(new QTabBar(this)), FPages(new QStackedWidget(this)) {
  // 83 pixels in all: the 20-pixel tab strip and the page beneath it.
  setFixedHeight(kHeight);
  FTabs->setExpanding(false);
  FTabs->setDrawBase(false);
  FTabs->setFixedHeight(kTabBarHeight);
  FTabs->setIconSize(QSize(14, 14));
  const QColor page = QColorOf(kDarkPanelEndColor);
  const QColor bar = QColorOf(kLightPanelEndColor);
  // The selected tab takes the page's colour, so it reads as part of the page below it.
  FTabs->setStyleSheet(
      QStringLiteral("QTabBar { background: %1; }"
                     "QTabBar::tab { color: #E8E8E8; background: %2; border: none;"
                     " padding: 2px 14px 2px 10px; margin-right: 1px;"
                     " border-top-left-radius: 3px; border-top-right-radius: 3px; }"
                     "QTabBar::tab:selected { background: %3; color: #FFFFFF; }"
                     "QTabBar::tab:hover:!selected { background: %4; }")
          .arg(bar.name(), QColorOf(kLightPanelColor).name(), page.name(),
               QColorOf(LightenColor(kLightPanelColor, 25)).name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(FTabs);
  column->addWidget(FPages);
  // The tab index selects the stack page directly: AddPage adds a tab and a page together, keeping
  // the two indices equal.
  connect(FTabs, &QTabBar::currentChanged, this, [this](int index) {
    FPages->setCurrentIndex(index);
    emit CurrentChanged(index);
  });
}

TPageScroller::TPageScroller(QWidget* page, QWidget* parent)
    : QWidget(parent), FPage(page), FLeft(new QToolButton(this)), FRight(new QToolButton(this)) {
  // The scroller places the page by setGeometry, not through a layout, so the page can be wider
  // than the scroller.
  page->setParent(this);
  const QString arrowStyle = QStringLiteral(
                                 "QToolButton { background: %1; border: none; }"
                                 "QToolButton:hover { background: %2; }")
                                 .arg(QColorOf(kLightPanelEndColor).name(),
                                      QColorOf(LightenColor(kLightPanelColor, 25)).name());
  for (QToolButton* arrow : {FLeft, FRight}) {
    arrow->setArrowType(arrow == FLeft ? Qt::LeftArrow : Qt::RightArrow);
    arrow->setObjectName(arrow == FLeft ? QStringLiteral("PageScrollLeft")
                                        : QStringLiteral("PageScrollRight"));
    arrow->setToolTip(arrow == FLeft ? QStringLiteral("Scroll left")
                                     : QStringLiteral("Scroll right"));
    // Holding an arrow repeats its clicked signal, so the page keeps scrolling.
    arrow->setAutoRepeat(true);
    // The arrows stay out of the Tab order; keyboard users scroll by moving the focus.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setStyleSheet(arrowStyle);
    // PlacePage shows each arrow only when its end has more to show.
    arrow->hide();
  }
  connect(FLeft, &QToolButton::clicked, this, [this] { ScrollBy(-kScrollStep); });
  connect(FRight, &QToolButton::clicked, this, [this] { ScrollBy(kScrollStep); });
  // A control reached with the keyboard is scrolled into view.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == nullptr || !FPage->isAncestorOf(now)) return;
    // Example: in a 400-pixel scroller the right arrow begins at 386; a control ending at 395
    // scrolls by 395-386+1 = 10, so it ends at 385, just left of the arrow.
    const QRect box(now->mapTo(this, QPoint(0, 0)), now->size());
    if (box.left() < kArrowWidth)
      ScrollBy(box.left() - kArrowWidth);
    else if (box.right() >= width() - kArrowWidth)
      ScrollBy(box.right() - (width() - kArrowWidth) + 1);
  });
  // Toolbars added later change the page's natural width.
  page->installEventFilter(this);
}

void TPageScroller::ScrollBy(int pixels) {
  // Not clamped here; PlacePage clamps the offset to the page's current width.
  FOffset += pixels;
  PlacePage();
}

bool TPageScroller::FitToolBars() {
  // AddPage gives each page a QHBoxLayout; a page without a box layout has nothing to fit.
  const auto* row = qobject_cast<const QBoxLayout*>(FPage->layout());
  if (row == nullptr) return false;
  // Everything on the page but the toolbars (margins, separators) keeps its width.
  std::vector<TPagerToolBar*> toolBars;
  std::vector<TGroupWidths> widths;
  const QMargins margins = row->contentsMargins();
  // The spacing counts every item, the stretch included; the stretch has no widget and adds no
  // width below.
  int fixed = margins.left() + margins.right() + std::max(0, row->count() - 1) * row->spacing();
  for (int index = 0; index < row->count(); ++index) {
    QLayoutItem* item = row->itemAt(index);
    if (auto* toolBar = qobject_cast<TPagerToolBar*>(item->widget())) {
      toolBars.push_back(toolBar);
      widths.push_back(toolBar->Widths());
    } else if (item->widget() != nullptr) {
      fixed += item->sizeHint().width();
    }
  }
  // The result is read with the toolbars' indices, in the order the toolbars stand in the row.
  const std::vector<bool> compact = CompactGroupsToFit(widths, fixed, width());
  bool changed = false;
  for (std::size_t index = 0; index < toolBars.size(); ++index) {
    // Compared before SetCompact, which would otherwise hide the change.
    changed = changed || toolBars[index]->IsCompact() != compact[index];
    toolBars[index]->SetCompact(compact[index]);
  }
  // Invalidated so the page's size hint, read next, already has the new widths.
  if (changed) FPage->layout()->invalidate();
  return changed;
}

void TPageScroller::PlacePage() {
  // Fitting comes first, so the natural width below reflects the compact state just chosen.
  const bool refitted = FitToolBars();
  const int natural = std::max(FPage->sizeHint().width(), FPage->minimumSizeHint().width());
  // The page is never narrower than the scroller; any extra width is what scrolls.
  const int pageWidth = std::max(width(), natural);
  // Example: a 600-pixel page in a 400-pixel scroller allows offsets 0 to 200; a page that fits
  // forces 0.
  FOffset = std::clamp(FOffset, 0, pageWidth - width());
  FPage->setGeometry(-FOffset, 0, pageWidth, height());
  if (refitted) {
    // Laid out from the page down, so no control is drawn for a moment over its neighbour.
    FPage->layout()->activate();
    for (TPagerToolBar* toolBar : FPage->findChildren<TPagerToolBar*>(Qt::FindDirectChildrenOnly))
      toolBar->ActivateLayout();
  }
  FLeft->setGeometry(0, 0, kArrowWidth, height());
  FRight->setGeometry(width() - kArrowWidth, 0, kArrowWidth, height());
  FLeft->setVisible(FOffset > 0);
  FRight->setVisible(FOffset < pageWidth - width());
  // Both arrows are siblings of the page, so they are raised to be drawn above it.
  FLeft->raise();
  FRight->raise();
}

void TPageScroller::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlacePage();
}

void TPageScroller::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Horizontal wheel movement is preferred; a vertical wheel scrolls sideways too.
  const int steps = delta.x() != 0 ? delta.x() : delta.y();
  // A notch (120) scrolls one step; a touchpad's finer steps scroll in proportion.
  ScrollBy(-steps * kScrollStep / 120);
  // Accepted, so the wheel does not also reach the parent.
  event->accept();
}

bool TPageScroller::eventFilter(QObject* watched, QEvent* event) {
  // A layout request on the page means its controls or their sizes changed; the event is passed on
  // unchanged.
  if (watched == FPage && event->type() == QEvent::LayoutRequest) PlacePage();
  return QWidget::eventFilter(watched, event);
}

int TControlPager::AddPage(QWidget* page, const QIcon& glyph, const QString& caption) {
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(0);
  // The stretch stays the last item; AddToolBar inserts before it, keeping toolbars on the left.
  row->addStretch(1);
  // The stack index equals the tab index returned below, as both are added in the same call.
  FPages->addWidget(new TPageScroller(page, FPages));
  return FTabs->addTab(glyph, caption);
}

TPageScroller* TControlPager::Scroller(int index) const {
  // The stack is filled only by AddPage, with scrollers; an index out of range yields a null
  // pointer.
  return static_cast<TPageScroller*>(FPages->widget(index));
}

void TControlPager::AddToolBar(QWidget* page, TPagerToolBar* toolBar) {
  auto* row = static_cast<QHBoxLayout*>(page->layout());
  // Toolbars stay left; the stretch added with the page keeps the last place.
  const int at = row->count() - 1;
  if (at > 0) {
    auto* separator = new QFrame(page);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedWidth(2);
    separator->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColorOf(LightenColor(kDarkPanelEndColor, -30)).name()));
    row->insertWidget(at, separator);
  }
  // Counted again, since the separator just moved the stretch one place on.
  row->insertWidget(row->count() - 1, toolBar);
}

int TControlPager::CurrentIndex() const { return FTabs->currentIndex(); }

void TControlPager::SetCurrentIndex(int index) { FTabs->setCurrentIndex(index); }

int TControlPager::PageCount() const { return FPages->count(); }

QWidget* TControlPager::Page(int index) const {
  const TPageScroller* scroller = Scroller(index);
  return scroller ? scroller->Page() : nullptr;
}

QString TControlPager::PageCaption(int index) const { return FTabs->tabText(index); }

void TControlPager::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // Both ends of the toolbar gradient are the dark panel end colour: a flat page.
  painter.fillRect(rect().adjusted(0, kTabBarHeight, 0, 0), QColorOf(kDarkPanelEndColor));
  painter.fillRect(QRect(0, 0, width(), kTabBarHeight), QColorOf(kLightPanelEndColor));
}
