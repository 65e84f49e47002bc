// Large buffers (a full image is 8 MiB, its HEX text some 24 MB) are touched page by page
// right after they are obtained. With small pages that is one page fault every 4 KiB, two
// thousand for an image, and each costs as much as clearing the page; huge pages take four.
// A huge page only serves a 2 MiB stretch that lies wholly inside one mapping, so big buffers
// are mapped on their own, aligned to 2 MiB and rounded up to whole huge pages. The system may
// still decline the hint; the buffer then works with small pages all the same.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace torvu::detail {

inline constexpr size_t kHugePageSize = 2 * 1024 * 1024;

// From this size on a buffer gets a mapping of its own: a smaller one would hold a huge page
// for few bytes.
inline constexpr size_t kHugeBufferSize = 512 * 1024;

inline size_t HugeMappingSize(size_t bytes) { return (bytes + kHugePageSize - 1) & ~(kHugePageSize - 1); }

// `bytes` of memory, not cleared by the caller (a fresh mapping reads as zeros); small buffers
// come from the heap. Throws std::bad_alloc.
inline void* AllocateBuffer(size_t bytes) {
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

// Gives back what AllocateBuffer(bytes) returned.
inline void FreeBuffer(void* buffer, size_t bytes) noexcept {
  if (buffer == nullptr) return;
  if (bytes < kHugeBufferSize) {
    ::operator delete(buffer);
  } else {
    munmap(buffer, HugeMappingSize(bytes));
  }
}

// A buffer of AllocateBuffer's that gives itself back; its bytes are not cleared.
class RawBuffer {
 public:
  RawBuffer() = default;
  explicit RawBuffer(size_t bytes) : m_data(static_cast<char*>(AllocateBuffer(bytes))), m_size(bytes) {}
  RawBuffer(RawBuffer&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
    other.m_data = nullptr;
    other.m_size = 0;
  }
  RawBuffer& operator=(RawBuffer&& other) noexcept {
    if (this != &other) {
      FreeBuffer(m_data, m_size);
      m_data = other.m_data;
      m_size = other.m_size;
      other.m_data = nullptr;
      other.m_size = 0;
    }
    return *this;
  }
  ~RawBuffer() { FreeBuffer(m_data, m_size); }

  char* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
};

// For the containers that hold whole images and their marks.
template <typename T>
class HugePageAllocator {
 public:
  using value_type = T;

  HugePageAllocator() noexcept = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBuffer(count * sizeof(T)));
  }
  void deallocate(T* p, size_t count) noexcept { FreeBuffer(p, count * sizeof(T)); }

  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace torvu::detail
