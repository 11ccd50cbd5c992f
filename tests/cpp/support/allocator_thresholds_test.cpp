// Freed pages given back in place: a block freed into the main heap, at its top or between
// blocks in use, leaves the resident size while the heap keeps its length, and what the blocks
// in use hold is untouched.
#include "support/allocator_thresholds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace bq::support {
namespace {

// The sanitizers' allocators keep heaps of their own, not glibc's the test reads.
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
// The resident pages among the whole pages of [data, data + bytes).
std::size_t resident_pages(const void* data, std::size_t bytes) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  std::vector<unsigned char> pages((last - first) / page);
  if (mincore(reinterpret_cast<void*>(first), last - first, pages.data()) != 0) return SIZE_MAX;
  return static_cast<std::size_t>(
      std::count_if(pages.begin(), pages.end(), [](unsigned char r) { return r & 1; }));
}

TEST(GiveBackFreedPagesInPlace, FreedBlocksLeaveTheResidentSizeAndTheHeapKeepsItsLength) {
  settle_allocator_thresholds();  // blocks of megabytes from the heap, not mapped apart
  constexpr std::size_t kBlock = std::size_t{24} << 20;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const bool at_top : {true, false}) {
    SCOPED_TRACE(at_top ? "freed into the top" : "freed between blocks in use");
    auto* live = static_cast<unsigned char*>(std::malloc(std::size_t{1} << 20));
    auto* freed = static_cast<unsigned char*>(std::malloc(kBlock));
    ASSERT_NE(live, nullptr);
    ASSERT_NE(freed, nullptr);
    // A block in use after it keeps it off the top.
    void* after = at_top ? nullptr : std::malloc(std::size_t{1} << 20);
    std::memset(live, 0x5a, std::size_t{1} << 20);
    // Written page by page where the compiler cannot drop the writes before the free.
    volatile unsigned char* written = freed;
    for (std::size_t k = 0; k < kBlock; k += page) written[k] = 0x33;
    std::free(freed);
    const std::size_t before = resident_pages(freed, kBlock);
    ASSERT_GT(before, kBlock / page / 2) << "the freed block is not resident to begin with";
    const std::size_t heap = mallinfo2().arena;
    give_back_freed_pages_in_place();
    // A few pages may be taken again meanwhile (the test's own allocations).
    EXPECT_LT(resident_pages(freed, kBlock), kBlock / page / 16);
    EXPECT_EQ(mallinfo2().arena, heap);
    EXPECT_EQ(std::count(live, live + (std::size_t{1} << 20), 0x5a),
              static_cast<std::ptrdiff_t>(std::size_t{1} << 20));
    // The heap hands out its room again as before.
    auto* again = static_cast<unsigned char*>(std::malloc(kBlock));
    ASSERT_NE(again, nullptr);
    std::memset(again, 0x11, kBlock);
    EXPECT_EQ(again[kBlock - 1], 0x11);
    std::free(again);
    std::free(after);
    std::free(live);
  }
}
#endif

}  // namespace
}  // namespace bq::support
