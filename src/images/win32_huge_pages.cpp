// Windows gives large pages only to a process with the "lock pages in memory" right: every
// buffer comes from the heap.
#include <new>

#include "images/huge_pages.h"

namespace torvu::detail {

void* AllocateBuffer(size_t bytes) { return ::operator new(bytes); }

void FreeBuffer(void* buffer, size_t) noexcept { ::operator delete(buffer); }

}  // namespace torvu::detail
