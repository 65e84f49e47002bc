// Large buffers (a full image is 8 MiB, its HEX text some 24 MB) are touched page by page
// right after they are obtained; asking for huge pages first saves thousands of page faults.
// Only a hint: nothing changes when the system declines.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace torvu::detail {

inline void AdviseHugePages(void* start, size_t size) {
  constexpr uintptr_t kHuge = 2 * 1024 * 1024;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace torvu::detail
