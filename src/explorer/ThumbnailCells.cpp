/*
 * Fits pictures into cells and keeps scaled copies, so a paint reuses a copy until its cell size
 * changes.
 */
#include "explorer/ThumbnailCells.h"

#include "graph/TimelineLook.h"

QRect FitThumbnailRect(QRect rect, int width, int height) {
  // One rule for the list's cells and the timeline's picture boxes.
  const TEdges fit = FitPictureBox({rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1},
                                   QSize(width, height));
  // FitPictureBox works on exclusive edges: a cell spanning 0..99 goes in as 0..100 and comes back
  // as 99.
  return QRect(QPoint(fit.Left, fit.Top), QPoint(fit.Right - 1, fit.Bottom - 1));
}

const QImage& TThumbnailCellCache::Scaled(const QImage& picture, QSize size) {
  // Past either limit, the whole cache is emptied at once.
  if (FScaled.size() >= kMaxPictures || FBytes > kMaxBytes) Clear();
  QImage& scaled = FScaled[picture.cacheKey()];
  if (scaled.size() != size) {
    FBytes -= scaled.sizeInBytes();
    scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FBytes += scaled.sizeInBytes();
  }
  return scaled;
}

void TThumbnailCellCache::Clear() {
  FScaled.clear();
  FBytes = 0;
}
