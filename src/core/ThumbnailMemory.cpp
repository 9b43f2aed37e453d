/*
 * Tracks held thumbnails as a recency list plus a map from record to its list node, so no call
 * scans the list to find a record. FHeld is the sum of the nodes' bytes and is adjusted on every
 * insert and removal. LetGo walks from the oldest end, evicting until the held bytes are within
 * the budget.
 */
#include "core/ThumbnailMemory.h"

int ThumbnailSideFor(int drawn) {
  // Drawn at 200 gives 256, and 128 gives 128 itself. Anything over 1024 falls through to the
  // largest side.
  for (const int side : kThumbnailSides)
    if (drawn <= side) return side;
  return kLargestThumbnailSide;
}

void TThumbnailMemory::Hold(TFileRecord* record, std::int64_t bytes, int side) {
  // Dropping any earlier entry first keeps one node per record and subtracts its old bytes before
  // the new ones are added.
  Forget(record);
  FOrder.push_back({record, bytes, side});
  FIndex.emplace(record, std::prev(FOrder.end()));
  FHeld += bytes;
}

void TThumbnailMemory::Painted(const TFileRecord* record) {
  const auto found = FIndex.find(record);
  // splice moves the node to the back without invalidating the iterator stored in FIndex.
  if (found != FIndex.end()) FOrder.splice(FOrder.end(), FOrder, found->second);
}

int TThumbnailMemory::SideHeld(const TFileRecord* record) const {
  const auto found = FIndex.find(record);
  return found == FIndex.end() ? 0 : found->second->Side;
}

void TThumbnailMemory::Forget(const TFileRecord* record) {
  const auto found = FIndex.find(record);
  if (found == FIndex.end()) return;
  FHeld -= found->second->Bytes;
  FOrder.erase(found->second);
  FIndex.erase(found);
}

void TThumbnailMemory::Clear() {
  FOrder.clear();
  FIndex.clear();
  FHeld = 0;
}

std::vector<TFileRecord*> TThumbnailMemory::LetGo(
    const std::function<bool(const TFileRecord*)>& shown) {
  std::vector<TFileRecord*> gone;
  // Shown records are skipped, so the loop can end still over budget when only shown pictures
  // remain.
  for (auto it = FOrder.begin(); FHeld > FBudget && it != FOrder.end();) {
    if (shown(it->Record)) {
      ++it;
      continue;
    }
    gone.push_back(it->Record);
    FHeld -= it->Bytes;
    FIndex.erase(it->Record);
    it = FOrder.erase(it);
  }
  return gone;
}

std::vector<const TFileRecord*> TThumbnailMemory::HeldRecords() const {
  std::vector<const TFileRecord*> records;
  records.reserve(FOrder.size());
  for (const THeld& held : FOrder) records.push_back(held.Record);
  return records;
}
