/*
 * Backs the allocator's large blocks with private anonymous mappings, and can empty part of a
 * block still held.
 */
#include "support/mapped_allocator.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace bq::support {

void* map_block(std::size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void unmap_block(void* block, std::size_t bytes) noexcept { munmap(block, bytes); }

void drop_pages(char* block, std::size_t begin, std::size_t end) noexcept {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounded inwards, so bytes sharing a page with the range survive: with 4096-byte pages,
  // addresses 100 to 9000 drop only 4096 to 8192.
  const auto from = (reinterpret_cast<std::uintptr_t>(block + begin) + page - 1) / page * page;
  const auto to = reinterpret_cast<std::uintptr_t>(block + end) / page * page;
  // Within one page from can exceed to, and the unsigned length would wrap.
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace bq::support
