#include "explorer/HeaderStateUpgrade.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>

#include <vector>

QByteArray HeaderStateWithNewSection(const QByteArray& state, int oldCount, int inserted,
                                     int width) {
  if (oldCount < 0 || inserted < 0 || inserted > oldCount) return {};
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
  // The state is read and written by headers of the two sizes, never shown, through Qt's own
  // public interface: the bytes' layout stays Qt's business.
  QStandardItemModel oldColumns(0, oldCount);
  QHeaderView old(Qt::Horizontal);
  old.setModel(&oldColumns);
  if (!old.restoreState(state) || old.count() != oldCount) return {};
  QStandardItemModel newColumns(0, oldCount + 1);
  QHeaderView now(Qt::Horizontal);
  now.setModel(&newColumns);
  const auto moved = [inserted](int logical) { return logical < inserted ? logical : logical + 1; };

  // What the state keeps beyond the sections; the minimum first, as it bounds every width.
  now.setMinimumSectionSize(old.minimumSectionSize());
  now.setDefaultSectionSize(old.defaultSectionSize());
  now.setSectionsMovable(old.sectionsMovable());
  now.setSectionsClickable(old.sectionsClickable());
  now.setHighlightSections(old.highlightSections());
  now.setStretchLastSection(old.stretchLastSection());
  now.setCascadingSectionResizes(old.cascadingSectionResizes());
  now.setDefaultAlignment(old.defaultAlignment());
  now.setSortIndicatorShown(old.isSortIndicatorShown());
  const int sorted = old.sortIndicatorSection();
  now.setSortIndicator(sorted >= 0 && sorted < oldCount ? moved(sorted) : -1,
                       old.sortIndicatorOrder());

  for (int logical = 0; logical < oldCount; ++logical) {
    const bool hidden = old.isSectionHidden(logical);
    // A hidden section's width comes back only when it shows again.
    if (hidden) old.showSection(logical);
    now.setSectionResizeMode(moved(logical), old.sectionResizeMode(logical));
    now.resizeSection(moved(logical), old.sectionSize(logical));
    now.setSectionHidden(moved(logical), hidden);
  }
  if (inserted > 0) now.setSectionResizeMode(inserted, old.sectionResizeMode(inserted - 1));
  now.resizeSection(inserted, width);

  std::vector<int> order;
  order.reserve(std::size_t(oldCount) + 1);
  if (inserted == 0) order.push_back(0);
  for (int visual = 0; visual < oldCount; ++visual) {
    const int logical = old.logicalIndex(visual);
    order.push_back(moved(logical));
    if (logical == inserted - 1) order.push_back(inserted);
  }
  for (int visual = 0; visual < int(order.size()); ++visual)
    now.moveSection(now.visualIndex(order[std::size_t(visual)]), visual);
  return now.saveState();
}
