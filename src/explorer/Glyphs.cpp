/*
 * Gives every TGlyph a picture: the theme icon names listed for that glyph are tried in order, and
 * if the current icon theme has none of them, a 32 x 32 rounded tile is painted with the glyph's
 * short mark and tint. The lookup table is built once, on first use, and is indexed by the enum's
 * integer value, so `GlyphIcon` and `DrawnGlyphIcon` both depend on its entries following TGlyph's
 * order. `CheckableIcon` wraps any icon into one whose On state carries a tick badge, rendered
 * separately at each of several menu sizes.
 */
#include "explorer/Glyphs.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// One table entry per glyph; `Mark` and `Tint` are used only when no theme name matches.
struct TGlyphSource {
  std::initializer_list<const char*> ThemeNames;  // tried in order
  const char* Mark;                               // text of the drawn fall-back tile
  QRgb Tint;                                      // colour of the drawn fall-back tile
};

// Indexed by TGlyph. Names of the freedesktop naming scheme first, then names that common
// themes (Adwaita's legacy set, Breeze) are known to carry.
const std::array<TGlyphSource, glGlyphCount>& GlyphSources() {
  // Built once, on the first call. An entry's position is its lookup key, so its place must match
  // TGlyph's order: glFilter has the value 4 and so uses the fifth entry.
  static const std::array<TGlyphSource, glGlyphCount> sources = {{
      {{"view-list-tree", "format-indent-more", "folder"}, "Fl", 0xFF3B7DD8},
      {{"view-hidden", "user-invisible", "changes-prevent"}, "Hi", 0xFF7A7A7A},
      {{"security-high", "changes-prevent"}, "Pr", 0xFF2E9E44},
      {{"folder-system", "emblem-system", "preferences-system"}, "OS", 0xFF8A5CC2},
      {{"view-filter", "preferences-system-search", "edit-find-replace"}, "Ft", 0xFFCC7A00},
      {{"document-properties", "dialog-password"}, "#", 0xFF5C6BC0},
      {{"image-x-generic", "insert-image"}, "Th", 0xFF2A9D8F},
      {{"emblem-documents", "edit-copy"}, "Du", 0xFFD04848},
      {{"edit-select-all"}, "All", 0xFF3B7DD8},
      {{"edit-paste"}, "Cb", 0xFF8D6E63},
      {{"edit-copy"}, "Cp", 0xFF3B7DD8},
      {{"edit-delete", "user-trash"}, "Del", 0xFFD04848},
      {{"edit-find", "system-search"}, "F1", 0xFF5C6BC0},
      {{"go-next", "go-down"}, "Fn", 0xFF5C6BC0},
      {{"system-file-manager", "folder"}, "Ex", 0xFF3B7DD8},
      {{"x-office-calendar", "appointment-new", "view-calendar"}, "Tl", 0xFF2A9D8F},
      {{"edit-select-all"}, "Sel", 0xFF3B7DD8},
      {{"zoom-fit-best"}, "Fit", 0xFF2A9D8F},
      {{"go-jump", "go-next"}, "Go", 0xFF5C6BC0},
      {{"application-x-executable", "system-run"}, "App", 0xFF7A7A7A},
      {{"x-office-document", "text-x-generic"}, "Doc", 0xFF3B7DD8},
      {{"image-x-generic"}, "Img", 0xFF2A9D8F},
      {{"video-x-generic"}, "Vid", 0xFFD04848},
      {{"audio-x-generic"}, "Aud", 0xFFCC7A00},
      {{"package-x-generic", "emblem-package"}, "Arc", 0xFF8D6E63},
      {{"document-open-folder", "folder-open", "folder"}, "Op", 0xFF3B7DD8},
      {{"edit-copy-path", "edit-copy"}, "Pa", 0xFF8D6E63},
      {{"edit-select-invert", "list-add", "document-new"}, "Un", 0xFF2E9E44},
      {{"folder-copy", "folder-documents", "folder"}, "DF", 0xFFD04848},
      {{"insert-link", "emblem-symbolic-link"}, "Ln", 0xFF2E9E44},
  }};
  return sources;
}

}  // namespace

QIcon DrawnGlyphIcon(TGlyph glyph) {
  // The glyph must lie in 0 to glGlyphCount - 1, because the array's operator[] does not check its
  // index.
  const TGlyphSource& source = GlyphSources()[static_cast<std::size_t>(glyph)];
  QPixmap tile(32, 32);
  // Clearing to transparent keeps the corners outside the rounded rectangle see-through.
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(source.Tint).darker(140), 1.5));
  painter.setBrush(QColor(source.Tint));
  // The half-pixel offset centres the 1.5 px outline between pixels. Its stroke spans from 1.75 to
  // 30.25, inside the 32 px tile.
  painter.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 5, 5);
  QFont font = painter.font();
  font.setBold(true);
  // Marks longer than two letters ("All", "Del", "Sel", "Fit", "App" and others) get 10 px text so
  // three letters fit in the 27 px tile; shorter marks get 13 px text.
  font.setPixelSize(qstrlen(source.Mark) > 2 ? 10 : 13);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(tile.rect(), Qt::AlignCenter, QString::fromLatin1(source.Mark));
  // Painting must end before the pixmap is handed to QIcon.
  painter.end();
  return QIcon(tile);
}

QIcon GlyphIcon(TGlyph glyph) {
  // The first name the theme has wins. glFlatView, for example, tries "view-list-tree", then
  // "format-indent-more", then "folder".
  for (const char* name : GlyphSources()[static_cast<std::size_t>(glyph)].ThemeNames) {
    if (QIcon::hasThemeIcon(QLatin1String(name))) return QIcon::fromTheme(QLatin1String(name));
  }
  // This fallback is why the result is never a null icon.
  return DrawnGlyphIcon(glyph);
}

QIcon CheckableGlyphIcon(TGlyph glyph) { return CheckableIcon(GlyphIcon(glyph)); }

QIcon CheckableIcon(const QIcon& plain) {
  QIcon icon;
  // The sizes menus ask for at the usual scales.
  for (const int side : {16, 20, 22, 24, 32, 48}) {
    // The Off state is the plain icon itself, rendered at this size.
    const QPixmap off = plain.pixmap(side, side);
    icon.addPixmap(off, QIcon::Normal, QIcon::Off);
    // Painting on the copy detaches it, so the Off pixmap stays unmarked.
    QPixmap on = off;
    QPainter painter(&on);
    painter.setRenderHint(QPainter::Antialiasing);
    // A green disc with a white tick, over a third of the corner and outlined, so that it reads
    // on light and dark glyphs alike.
    const qreal badge = side * 0.6;
    // The badge scales with the side: at 16 the disc is 9.6 px wide and starts at 6.4; at 48 it is
    // 28.8 px wide and starts at 19.2.
    const QRectF disc(side - badge, side - badge, badge, badge);
    // The outline is side / 16 wide, but never under 1 px: 1 px at 16 and 3 px at 48.
    painter.setPen(QPen(Qt::white, std::max(1.0, side / 16.0)));
    painter.setBrush(QColor(0x1E, 0x8E, 0x3E));
    // Insetting by half a pixel keeps the outline inside the pixmap's edges.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // The tick is badge / 6 wide, but never under 1.5 px: 1.6 px at 16 and 4.8 px at 48.
    QPen tick(Qt::white, std::max(1.5, badge / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    // The points are fractions of the badge so that the tick keeps its shape at every size: a
    // short stroke down to the right, then a longer one up to the right.
    const QPointF points[] = {disc.topLeft() + QPointF(badge * 0.25, badge * 0.52),
                              disc.topLeft() + QPointF(badge * 0.43, badge * 0.70),
                              disc.topLeft() + QPointF(badge * 0.75, badge * 0.32)};
    painter.drawPolyline(points, 3);
    painter.end();
    icon.addPixmap(on, QIcon::Normal, QIcon::On);
  }
  return icon;
}
