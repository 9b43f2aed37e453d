#include "platform/LargeBuffers.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseLargeBuffer(void* begin, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Only whole huge pages inside the buffer: the advice applies to the pages it names, and the
  // neighbours belong to someone else.
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}
