/*
 * Implements the search behind "Find First" and "Find Next". The needle is folded once by
 * FoldSearchText, while each row's name and path have A to Z folded byte by byte during the
 * comparison. FindMatchingRow walks forward from a start row, reports progress every 100 rows and
 * asks whether to stop. SearchStartRow and ResumeRowAfter turn one walk's match into the next
 * walk's start.
 */
#include "core/FileSearch.h"

#include <algorithm>
#include <cmath>

namespace {

// Walk counts between two progress calls.
constexpr std::int32_t kProgressEvery = 100;

constexpr char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

QByteArray FoldSearchText(const QString& text) {
  QByteArray folded = text.toUtf8();
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

bool ContainsFolded(QByteArrayView text, QByteArrayView foldedNeedle) {
  // Without this early return, std::search would find an empty needle at the very start of the
  // text.
  if (foldedNeedle.isEmpty() || foldedNeedle.size() > text.size()) return false;
  return std::search(text.begin(), text.end(), foldedNeedle.begin(), foldedNeedle.end(),
                     [](char a, char b) { return FoldAscii(a) == b; }) != text.end();
}

std::optional<std::int32_t> FindMatchingRow(const QByteArray& foldedNeedle, std::int32_t start,
                                            std::int32_t rowCount, const TSearchRowText& rowText,
                                            const TSearchProgress& progress,
                                            const TSearchStopped& stopped) {
  std::int32_t counter = 0;
  // A negative start is clamped to 0. The counter counts rows walked, not the row index, so a walk
  // from row 500 of 1000 reports 10 percent at its hundredth row.
  for (std::int32_t row = std::max(start, 0); row < rowCount; ++row, ++counter) {
    const auto [name, path] = rowText(row);
    if (ContainsFolded(name, foldedNeedle) || ContainsFolded(path, foldedNeedle)) return row;
    // Each row is matched before its progress check, so a match at a count of 0 returns before any
    // progress call.
    if (counter % kProgressEvery != 0) continue;
    if (progress)
      progress(static_cast<int>(std::lrint(static_cast<double>(counter) / rowCount * 100.0)));
    if (stopped && stopped()) return std::nullopt;
  }
  return std::nullopt;
}

std::int32_t SearchStartRow(bool findNext, std::optional<std::int32_t> resumeRow) {
  return findNext && resumeRow ? *resumeRow : 0;
}

std::optional<std::int32_t> ResumeRowAfter(std::optional<std::int32_t> match,
                                           std::int32_t rowCount) {
  // Example: with 10 rows, a match at row 9 gives none, and the next "Find Next" starts at row 0.
  if (!match || *match + 1 >= rowCount) return std::nullopt;
  return *match + 1;
}
