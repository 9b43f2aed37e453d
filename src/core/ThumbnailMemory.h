#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

struct TFileRecord;

// The sides thumbnails are made at: a picture is held at the smallest of them that covers the
// size it is drawn at, so a 60-pixel column and a 120-pixel one share one extraction.
inline constexpr int kThumbnailSides[] = {128, 256, 512, 1024};
inline constexpr int kLargestThumbnailSide = 1024;

// The side a picture drawn `drawn` pixels wide is made at; the largest side for anything wider.
int ThumbnailSideFor(int drawn);

// The pictures the window holds, with the bytes each takes and the side it was made at, in the
// order they were last painted. Over the budget, the pictures painted longest ago are the ones
// to let go, except those on screen: a view that shows more than the budget holds keeps what
// it shows rather than fetch the same pictures again at every paint.
//
// Only records are counted here; the pictures themselves stay with the records. The owner tells
// this before it frees a record (Forget) or lets go of a picture (what LetGo returns is already
// forgotten). Interface thread only.
class TThumbnailMemory {
 public:
  explicit TThumbnailMemory(std::int64_t budget) : FBudget(budget) {}

  std::int64_t Budget() const { return FBudget; }
  void SetBudget(std::int64_t bytes) { FBudget = bytes; }
  // The bytes of all held pictures.
  std::int64_t Held() const { return FHeld; }
  std::size_t Count() const { return FIndex.size(); }

  // From now on the record holds a picture of `bytes` made at `side`, instead of any it held;
  // it counts as painted now.
  void Hold(TFileRecord* record, std::int64_t bytes, int side);
  // The record's picture was painted; nothing for a record that holds none.
  void Painted(const TFileRecord* record);
  // The side the record's picture was made at; 0 when it holds none.
  int SideHeld(const TFileRecord* record) const;
  // The record no longer holds a picture (or is about to be freed).
  void Forget(const TFileRecord* record);
  // The records whose pictures are held, by address; for consistency checks.
  std::vector<const TFileRecord*> HeldRecords() const;
  void Clear();

  // The records whose pictures go, painted longest ago first, until the held bytes are within
  // the budget; never one for which `shown` is true. They are forgotten here.
  std::vector<TFileRecord*> LetGo(const std::function<bool(const TFileRecord*)>& shown);

 private:
  struct THeld {
    TFileRecord* Record;
    std::int64_t Bytes;
    int Side;
  };
  std::int64_t FBudget;
  std::int64_t FHeld = 0;
  std::list<THeld> FOrder;  // front: painted longest ago
  std::unordered_map<const TFileRecord*, std::list<THeld>::iterator> FIndex;
};
