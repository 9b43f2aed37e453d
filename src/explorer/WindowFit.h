#pragma once

#include <QRect>
#include <QSize>

#include <vector>

// The arithmetic that fits the window into small spaces, kept apart from the widgets that use
// it: the window on a small screen, and the toolbar in a narrow window.

// Where the window's outer frame goes at start: `wanted` made no larger than `available` (the
// screen's area without its panels), centred in it. So on a screen smaller than the window
// every edge, the caption with its buttons included, starts on the screen.
QRect PlaceWindowFrame(const QSize& wanted, const QRect& available);

// A frame moved, and made smaller where the area is smaller, so that it lies inside `available`,
// staying where it was as far as it can: for a window restored to where it was on a larger
// screen, or on one no longer there.
QRect KeepFrameInside(const QRect& frame, const QRect& available);

// One toolbar group's width with its buttons captioned, and with them shown as glyphs alone.
struct TGroupWidths {
  int Full = 0;
  int Compact = 0;
};

// Which groups of a row of toolbars are shown as glyphs alone so that the row fits in
// `available` pixels, `fixed` of which go to what lies between and around the groups. None while
// the row fits as it is; else as few as are needed, those that give back the most room first
// (the fewer captions go, the better); every group when even that does not fit (the page then
// scrolls). Depends on the widths alone, never on what was shown before, so it cannot flicker.
std::vector<bool> CompactGroupsToFit(const std::vector<TGroupWidths>& groups, int fixed,
                                     int available);
