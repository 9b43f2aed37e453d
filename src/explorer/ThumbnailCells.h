#pragma once

#include <QImage>
#include <QRect>

#include <unordered_map>

// The rectangle a W x H picture is stretched into inside a (square) cell: the cell shrinks
// symmetrically on the picture's short side, by round(side x (long - short) / long / 2) on each
// edge, rounding halves to even, so the picture keeps its proportions and is centred.
QRect FitThumbnailRect(QRect rect, int width, int height);

// Pictures of the thumbnail column scaled to their cells, so that a repaint does not scale a
// held picture again. Keyed by the picture's QImage::cacheKey, never by its address: a picture
// let go and made again may come back at the same address.
class TThumbnailCellCache {
 public:
  const QImage& Scaled(const QImage& picture, QSize size);
  void Clear();

 private:
  // A screenful of rows, many times over; a wider cache only keeps pictures no row shows.
  static constexpr std::size_t kMaxPictures = 512;
  static constexpr qsizetype kMaxBytes = qsizetype(32) << 20;
  std::unordered_map<qint64, QImage> FScaled;
  qsizetype FBytes = 0;
};
