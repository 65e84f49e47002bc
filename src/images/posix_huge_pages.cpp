// Big buffers on mappings of their own, aligned for huge pages (see huge_pages.h).
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "images/huge_pages.h"

namespace torvu::detail {

void* AllocateBuffer(size_t bytes) {
  if (bytes < kHugeBufferSize) return ::operator new(bytes);
  const size_t size = HugeMappingSize(bytes);
  if (size < bytes) throw std::bad_alloc();
  // Mapped one huge page too long, then trimmed at both ends to the aligned stretch.
  const size_t mapped = size + kHugePageSize;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const size_t tail = start + mapped - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeBuffer(void* buffer, size_t bytes) noexcept {
  if (buffer == nullptr) return;
  if (bytes < kHugeBufferSize) {
    ::operator delete(buffer);
  } else {
    munmap(buffer, HugeMappingSize(bytes));
  }
}

}  // namespace torvu::detail
