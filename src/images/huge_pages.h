// Large buffers (a full image is 16 MiB, its HEX text some 48 MB) are touched page by page
// right after they are obtained. With small pages that is one page fault every 4 KiB, two
// thousand for an image, and each costs as much as clearing the page; huge pages take four.
// A huge page only serves a 2 MiB stretch that lies wholly inside one mapping, so big buffers
// are mapped on their own, aligned to 2 MiB and rounded up to whole huge pages. The system may
// still decline the hint; the buffer then works with small pages all the same.
#pragma once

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
// come from the heap. Throws std::bad_alloc. (posix_huge_pages.cpp; on Windows, where
// the hint does not exist, win32_huge_pages.cpp takes every buffer from the heap.)
void* AllocateBuffer(size_t bytes);

// Gives back what AllocateBuffer(bytes) returned.
void FreeBuffer(void* buffer, size_t bytes) noexcept;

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
