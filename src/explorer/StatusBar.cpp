/*
 * Lays out and draws the bar's four panels side by side. Two labels hold the text of panels 0 and
 * 2 and sit over the rectangles that PanelRect computes from the bar's width. paintEvent draws the
 * background, the grooves and the Cancel button shape under the labels, then lets the owner draw
 * panels 1 and 3. Every press ends in OnClick.
 */
#include "explorer/StatusBar.h"

#include <algorithm>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "explorer/Colors.h"

namespace {

constexpr int kTextIndent = 6;
// "Cancel" at rest: grey on the dark panel, readable but plainly not a live button.
constexpr QRgb kIdleCancelTextColor = qRgb(0x9a, 0x9a, 0x9a);

// Sets the Disabled colour too, so the text keeps this colour even while the label is drawn
// disabled.
void SetLabelTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
  label->setPalette(palette);
}

QLabel* MakePanelLabel(QWidget* parent, const char* name, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setAlignment(alignment);
  // Clicks fall through to the bar, which treats every press alike.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetLabelTextColor(label, Qt::white);
  return label;
}

}  // namespace

TStatusBar::TStatusBar(QWidget* parent)
    : QWidget(parent),
      FTextPanel(MakePanelLabel(this, "StatusPanel0", Qt::AlignVCenter | Qt::AlignLeft)),
      FCancelPanel(MakePanelLabel(this, "StatusPanel2", Qt::AlignCenter)) {
  setObjectName(QStringLiteral("StatusBar"));
  setFixedHeight(kHeight);
  // The fixed panels plus the smallest text panel: 200 + 100 + 80 + 20 = 400 pixels.
  setMinimumWidth(kMinTextPanelWidth + kPanelWidths[1] + kPanelWidths[2] + kPanelWidths[3]);
  FCancelPanel->setText(QStringLiteral("Cancel"));
  FTextPanel->setAccessibleDescription(QStringLiteral("What the program is doing or has done"));
  FCancelPanel->setAccessibleName(QStringLiteral("Cancel"));
  FCancelPanel->setAccessibleDescription(QStringLiteral("Stops the long task under way"));
  SetLabelTextColor(FCancelPanel, QColor(kIdleCancelTextColor));
  FTextPanel->setTextFormat(Qt::PlainText);
  PlacePanels();
}

void TStatusBar::SetCancelActive(bool active) {
  if (active == FCancelActive) return;
  FCancelActive = active;
  SetLabelTextColor(FCancelPanel, active ? QColor(Qt::white) : QColor(kIdleCancelTextColor));
  // Only the Cancel panel is repainted, because paintEvent draws the button shape there.
  update(PanelRect(2));
}

QString TStatusBar::StatusText() const { return FTextPanel->text(); }

void TStatusBar::SetStatusText(const QString& text) { FTextPanel->setText(text); }

int TStatusBar::PanelWidth(int panel) const {
  // at() throws std::out_of_range for a panel outside 0..3, and a negative panel becomes huge once
  // cast.
  if (panel != 0) return kPanelWidths.at(static_cast<std::size_t>(panel));
  int others = 0;
  for (std::size_t i = 1; i < kPanelWidths.size(); ++i) others += kPanelWidths[i];
  // Panel 0 takes what the others leave, kept within 200..560. At a width of 600 it gets 600 - 200
  // = 400; at 1000 it stops at 560, and the space right of panel 3 stays empty.
  return std::clamp(width() - others, kMinTextPanelWidth, kPanelWidths[0]);
}

QRect TStatusBar::PanelRect(int panel) const {
  int left = 0;
  for (int i = 0; i < panel; ++i) left += PanelWidth(i);
  return QRect(left, 0, PanelWidth(panel), kHeight);
}

void TStatusBar::PlacePanels() {
  FTextPanel->setGeometry(PanelRect(0).adjusted(kTextIndent, 1, -2, -1));
  // The Cancel label gets the same inset as the drawn button, so its centred text sits inside the
  // outline.
  FCancelPanel->setGeometry(PanelRect(2).adjusted(2, 2, -2, -2));
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Panel 0's width follows the bar's width, so the labels are placed again after every resize.
  PlacePanels();
}

void TStatusBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QLinearGradient light(0, 0, 0, height());
  light.setColorAt(0, QColorOf(kLightPanelColor));
  light.setColorAt(1, QColorOf(kLightPanelEndColor));
  painter.fillRect(rect(), light);

  // Panel separators: a dark line and a light one, as engraved grooves.
  for (int panel = 1; panel < kPanelCount; ++panel) {
    const int x = PanelRect(panel).left();
    painter.setPen(QColorOf(kLightPanelEndColor).darker(150));
    painter.drawLine(x - 1, 3, x - 1, height() - 4);
    painter.setPen(QColorOf(LightenColor(kLightPanelColor, 30)));
    painter.drawLine(x, 3, x, height() - 4);
  }

  // The Cancel panel as a button of the dark panel style while a task can be cancelled; at
  // rest only its outline.
  const QRect button = PanelRect(2).adjusted(2, 2, -2, -2);
  painter.setRenderHint(QPainter::Antialiasing);
  if (FCancelActive) {
    QLinearGradient dark(0, button.top(), 0, button.bottom());
    dark.setColorAt(0, QColorOf(LightenColor(kDarkPanelEndColor, 40)));
    dark.setColorAt(1, QColorOf(kDarkPanelEndColor));
    painter.setPen(QColorOf(LightenColor(kDarkPanelEndColor, -40)));
    painter.setBrush(dark);
  } else {
    painter.setPen(QColorOf(LightenColor(kLightPanelColor, 25)));
    painter.setBrush(Qt::NoBrush);
  }
  // Inset by half a pixel so that the antialiased one-pixel outline falls on whole pixels.
  painter.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  // The bar's painter ends before the owner draws, so the owner can open a painter of its own on
  // the bar.
  painter.end();

  if (OnDrawPanel) {
    OnDrawPanel(1, PanelRect(1));
    OnDrawPanel(3, PanelRect(3));
  }
}

void TStatusBar::mousePressEvent(QMouseEvent* event) {
  // Accepted so the press stops here; presses on the labels land here too, since the labels let
  // mouse events through.
  event->accept();
  if (OnClick) OnClick();
}
