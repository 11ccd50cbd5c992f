#include "support/mapped_allocator.h"

#include <sys/mman.h>

namespace bq::support {

void* map_block(std::size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void unmap_block(void* block, std::size_t bytes) noexcept { munmap(block, bytes); }

}  // namespace bq::support
