// Freed pages given back in place: a block freed into the main heap, at its top or between
// blocks in use, leaves the resident size while the heap keeps its length, and what the blocks
// in use hold is untouched; a stop asked for meanwhile is answered between two blocks. Moved
// into a room mapped apart, the pages the room has room for stay resident in it.
#include "support/allocator_thresholds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/interrupt.h"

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

// Blocks of `lengths` written and freed between blocks in use, so that each stays a freed block
// of its own in the heap; what they hold in use is filled with 0x5a.
class FreedBetweenBlocksInUse {
 public:
  explicit FreedBetweenBlocksInUse(const std::vector<std::size_t>& lengths) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const std::size_t bytes : lengths) {
      auto* block = static_cast<unsigned char*>(std::malloc(bytes));
      EXPECT_NE(block, nullptr);
      // A block in use right after it keeps it off the top once freed: those the heap finds
      // among the blocks it holds freed stay in use beside it.
      const auto end = reinterpret_cast<std::uintptr_t>(block) + bytes;
      for (std::uintptr_t at = 0; at < end;) {
        auto* live = static_cast<unsigned char*>(std::malloc(kLive));
        EXPECT_NE(live, nullptr);
        if (live == nullptr) break;
        std::memset(live, 0x5a, kLive);
        live_.push_back(live);
        at = reinterpret_cast<std::uintptr_t>(live);
      }
      volatile unsigned char* written = block;
      for (std::size_t k = 0; k < bytes; k += page) written[k] = 0x33;
      freed_.push_back({block, bytes});
    }
    for (const Freed& block : freed_) std::free(block.at);
  }
  ~FreedBetweenBlocksInUse() {
    for (unsigned char* live : live_) std::free(live);
  }
  // The freed blocks' resident pages, their first page apart (the allocator's links).
  std::size_t resident() const {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t pages = 0;
    for (const Freed& block : freed_)
      pages += resident_pages(block.at + page, block.bytes - 2 * page);
    return pages;
  }
  bool live_untouched() const {
    return std::all_of(live_.begin(), live_.end(), [](const unsigned char* live) {
      return std::count(live, live + kLive, 0x5a) == static_cast<std::ptrdiff_t>(kLive);
    });
  }

 private:
  static constexpr std::size_t kLive = std::size_t{64} << 10;
  struct Freed {
    unsigned char* at;
    std::size_t bytes;
  };
  std::vector<Freed> freed_;
  std::vector<unsigned char*> live_;
};

TEST(GiveBackFreedPagesInPlace, FreedBlocksOfEveryLengthLeaveTheResidentSize) {
  settle_allocator_thresholds();
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::vector<std::vector<std::size_t>> cases = {
      {20 * kMiB, 17 * kMiB},               // past the longest block taken, with a remainder
      {12 * kMiB, 5 * kMiB, 3 * kMiB / 2},  // shorter than it: taken a megabyte at a time
      {900 << 10, 600 << 10, 300 << 10},    // below a megabyte
      {20 * kMiB, 200 << 10, 100 << 10},    // below every length taken, beside a long one
  };
  for (const std::vector<std::size_t>& lengths : cases) {
    SCOPED_TRACE(lengths[0]);
    const FreedBetweenBlocksInUse blocks(lengths);
    ASSERT_GT(blocks.resident(), std::size_t{16}) << "the freed blocks are not resident";
    const std::size_t heap = mallinfo2().arena;
    give_back_freed_pages_in_place();
    EXPECT_LT(blocks.resident(), std::size_t{8});
    EXPECT_EQ(mallinfo2().arena, heap);
    EXPECT_TRUE(blocks.live_untouched());
  }
}

// A stop asked for before the call is answered once a block's pages are given back; the blocks
// taken are freed back into the heap, which keeps its length, and the next call gives back the
// rest.
TEST(GiveBackFreedPagesInPlace, AStopIsAnsweredBetweenTwoBlocks) {
  settle_allocator_thresholds();
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const FreedBetweenBlocksInUse blocks({24 * kMiB, 24 * kMiB, 24 * kMiB});
  const std::size_t heap = mallinfo2().arena;
  const std::size_t before = blocks.resident();
  request_interrupt();
  EXPECT_THROW(give_back_freed_pages_in_place(), Interrupted);
  clear_interrupt_request();
  EXPECT_EQ(mallinfo2().arena, heap);
  EXPECT_TRUE(blocks.live_untouched());
  // Stopped after one block of 16 MiB, the rest still resident.
  EXPECT_GT(blocks.resident(), before / 2);
  give_back_freed_pages_in_place();
  EXPECT_LT(blocks.resident(), std::size_t{8});
  EXPECT_EQ(mallinfo2().arena, heap);
}

// Freed blocks' pages moved into a room mapped apart: the room holds them resident where they
// fit (its length, or all of them), the rest are given back, the blocks leave the resident size
// either way and the heap keeps its length. A room inside the heap takes none.
TEST(GiveBackFreedPagesInto, TheRoomTakesThePagesThatFitAndTheRestAreGivenBack) {
  settle_allocator_thresholds();
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* what;
    std::size_t room;
  };
  for (const Case& c : {Case{"a room longer than the freed pages", 64 * kMiB},
                        Case{"a room shorter than them", 4 * kMiB}}) {
    SCOPED_TRACE(c.what);
    const FreedBetweenBlocksInUse blocks({20 * kMiB, 5 * kMiB, 600 << 10});
    const std::size_t freed = blocks.resident();
    ASSERT_GT(freed, std::size_t{16}) << "the freed blocks are not resident";
    void* mapped =
        mmap(nullptr, c.room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* room = static_cast<unsigned char*>(mapped);
    const std::size_t heap = mallinfo2().arena;
    give_back_freed_pages_into(room, c.room);
    EXPECT_LT(blocks.resident(), std::size_t{8});
    EXPECT_EQ(mallinfo2().arena, heap);
    EXPECT_TRUE(blocks.live_untouched());
    const std::size_t taken = resident_pages(room, c.room);
    // All but the shortest pieces, which the trim gives back.
    EXPECT_GE(taken, std::min(c.room / page, freed * 9 / 10));
    // The room is written and read as any other memory, its moved pages and the rest alike.
    std::memset(room, 0x21, c.room);
    EXPECT_EQ(std::count(room, room + c.room, 0x21), static_cast<std::ptrdiff_t>(c.room));
    munmap(mapped, c.room);
  }
  {
    SCOPED_TRACE("a room inside the heap");
    auto* room = static_cast<unsigned char*>(std::malloc(8 * kMiB));
    ASSERT_NE(room, nullptr);
    std::memset(room, 0x44, 8 * kMiB);
    const FreedBetweenBlocksInUse blocks({20 * kMiB, 5 * kMiB});
    const std::size_t before = resident_pages(room, 8 * kMiB);
    give_back_freed_pages_into(room, 8 * kMiB);
    EXPECT_LT(blocks.resident(), std::size_t{8});
    EXPECT_EQ(resident_pages(room, 8 * kMiB), before);
    EXPECT_EQ(std::count(room, room + 8 * kMiB, 0x44), static_cast<std::ptrdiff_t>(8 * kMiB));
    std::free(room);
  }
}
#endif

}  // namespace
}  // namespace bq::support
