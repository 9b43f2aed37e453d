/*
 * Centres or clamps a window frame inside a screen area, and picks which toolbar groups lose their
 * captions so a row fits. Both frame functions first shrink the size, then place it.
 */
#include "explorer/WindowFit.h"

#include <algorithm>
#include <numeric>

QRect PlaceWindowFrame(const QSize& wanted, const QRect& available) {
  // boundedTo caps each side on its own: wanting 1000 x 590 in an 800 x 600 area gives 800 x 590.
  const QSize size = wanted.boundedTo(available.size());
  return {QPoint(available.x() + (available.width() - size.width()) / 2,
                 available.y() + (available.height() - size.height()) / 2),
          size};
}

QRect KeepFrameInside(const QRect& frame, const QRect& available) {
  // Shrinking first keeps each clamp's upper bound at or above its lower bound, which std::clamp
  // requires.
  const QSize size = frame.size().boundedTo(available.size());
  return {
      QPoint(
          std::clamp(frame.x(), available.x(), available.x() + available.width() - size.width()),
          std::clamp(frame.y(), available.y(), available.y() + available.height() - size.height())),
      size};
}

std::vector<bool> CompactGroupsToFit(const std::vector<TGroupWidths>& groups, int fixed,
                                     int available) {
  std::vector<bool> compact(groups.size(), false);
  int width = fixed;
  for (const TGroupWidths& group : groups) width += group.Full;
  // Largest saving first; equal savings in the groups' own order.
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(), [&groups](std::size_t a, std::size_t b) {
    return groups[a].Full - groups[a].Compact > groups[b].Full - groups[b].Compact;
  });
  for (const std::size_t index : order) {
    // Checked before each group, so nothing is compacted while the full row already fits.
    if (width <= available) break;
    const int saving = groups[index].Full - groups[index].Compact;
    // A group whose compact form is no narrower gives no room back, so it keeps its captions.
    if (saving <= 0) continue;
    compact[index] = true;
    width -= saving;
  }
  return compact;
}
