#pragma once

// Thumbnails through the real window, as a user meets them, and the memory they cost: see
// ThumbViewRun.cpp. Needs a QApplication.

#include <QString>

#include <cstdint>

struct TThumbViewRun {
  bool Ran = false;  // false: the folder could not be listed; nothing below holds
  int Rows = 0;
  double ListingMiB = 0;    // resident after the listing alone
  double PeakMiB = 0;       // the highest resident size from the listing to the end
  bool PeakFromHwm = true;  // false: sampled every 10 ms (the kernel's peak could not be reset)
  std::int64_t BudgetBytes = 0;
  std::int64_t HeldBytes = 0;  // what the window held in pictures at the end
  int Pictures = 0;            // pictures the workers finished
  double Seconds = 0;          // from "Show Thumbs" down to the end
  double ListSeconds = 0;      // the list scrolled from the first row to the last
  int Pages = 0;
  int RowsSeen = 0;  // rows that were in view at some page
  int PagesTimedOut = 0;
  int TilesOnScreen = 0;
  int Tiles = 0;
  int TilesWithPicture = 0;
  bool TimelineTimedOut = false;
};

// Lists `folder` in a new window, turns "Show Thumbs" on, scrolls the list a page at a time
// from the first row to the last and then shows the whole timeline, waiting each time for the
// pictures in view. Thumbnails are made afresh: the thumbnail cache is a temporary folder.
TThumbViewRun RunThumbView(const QString& folder);

// The run's lines: resident sizes, the limit and whether the peak kept to it, pictures per
// second. True when the peak kept to the limit.
bool PrintThumbViewRun(const TThumbViewRun& run);
