#pragma once

#include "graph/ItemTimeline.h"

#include <QImage>
#include <QStaticText>
#include <QString>

#include <unordered_map>
#include <vector>

// The timeline the program shows: a dark panel, and flat tiles coloured by file type (pure blue
// when the row is selected) that carry the file's thumbnail or icon, its name and its path.
// A 24 × 24 tile shows its picture only.
//
// Scaled thumbnails and the elided texts of the tiles are kept between paints, so a paint costs
// little more than filling its tiles; both caches are emptied whenever items or the item size
// change, so they never outlive the records they were made from.
class TMetroVORNItemTimeline : public TVORNItemTimeline {
 public:
  TMetroVORNItemTimeline(QWidget* panel, TTimelineRows* rows);

  void DrawItem(QPainter& painter, TNWNode& item) override;
  // The side of the square box a tile's picture is fitted into, at the present item size.
  int PictureBoxSide() const { return ItemHeight() - 4; }

 protected:
  void ForgetRecords() override;

  QColor FSubtitleColor{Qt::white};

 private:
  // Laid out once per record and tile width: shaping text is what a paint would otherwise
  // spend most of its time on.
  struct TTileText {
    QStaticText Name;
    std::vector<QStaticText> PathLines;
    bool PathDone = false;
  };
  TTileText& TextOf(const TFileRecord& record, int width);
  const QImage& ScaledThumbnail(const TFileRecord& record, const QImage& picture, QSize size);

  QFont FNameFont;
  QFont FPathFont;
  int FTextWidth = -1;
  std::unordered_map<const TFileRecord*, TTileText> FTexts;
  struct TScaled {
    qint64 SourceKey = 0;  // QImage::cacheKey of the picture it was scaled from
    QImage Picture;
  };
  std::unordered_map<const TFileRecord*, TScaled> FThumbnails;
  qsizetype FThumbnailBytes = 0;  // of the scaled pictures in FThumbnails
};
