// The main heap's top past a block taken from it is faulted in a short stretch at a time, with
// its contents kept; a block elsewhere, or a call from another thread, faults nothing in.
#include "support/heap_top_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "support/allocator_thresholds.h"

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace bq::support {
namespace {

#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_POPULATE_WRITE)
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kStretch = std::uintptr_t{64} << 10;

// The pages of [first, last) (page-aligned) that are resident.
std::size_t pages_resident_between(std::uintptr_t first, std::uintptr_t last) {
  std::vector<unsigned char> resident((last - first) / kPage);
  if (mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0) return 0;
  std::size_t count = 0;
  for (const unsigned char r : resident) count += r & 1;
  return count;
}

// A block taken from the heap's top with a fresh stretch past it (none of its pages resident):
// blocks are taken until one is, past the free blocks and stretches that earlier tests left
// (those blocks are held until the end). Empty where this process's heap hands out no such block.
struct BlockAtTop {
  explicit BlockAtTop(std::size_t bytes) {
    // As in a compile: the tests' blocks, freed, stay in the heap's top rather than cut it back.
    settle_allocator_thresholds();
    // The heap's free top (which earlier tests may have written) taken, unwritten, first.
    for (std::size_t free_top; (free_top = mallinfo2().keepcost) > (std::size_t{1} << 20);) {
      char* filler = static_cast<char*>(std::malloc(std::min(free_top, std::size_t{16} << 20) / 2));
      if (filler == nullptr) return;
      held.push_back(filler);
    }
    for (int tries = 0; tries < 256; ++tries) {
      char* taken = static_cast<char*>(std::malloc(bytes));
      if (taken == nullptr) return;
      held.push_back(taken);
      const auto end = reinterpret_cast<std::uintptr_t>(taken + bytes);
      const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
      // At the top: within the pad the heap grows its top by past a request.
      if (end > top || top - end < 2 * kPage || top - end > (std::uintptr_t{128} << 10)) continue;
      first = (end + kPage - 1) & ~(kPage - 1);
      last = std::min(top & ~(kPage - 1), first + kStretch);
      if (pages_resident_between(first, last) == 0) {
        block = taken;
        return;
      }
    }
    first = last = 0;
  }
  ~BlockAtTop() {
    for (char* taken : held) std::free(taken);
  }
  BlockAtTop(const BlockAtTop&) = delete;
  BlockAtTop& operator=(const BlockAtTop&) = delete;

  std::vector<char*> held;
  char* block = nullptr;
  std::uintptr_t first = 0;  // the first whole page past the block
  std::uintptr_t last = 0;   // the stretch's end, within the heap
};

// Larger than the blocks a test process's heap has free, below its mapped size.
constexpr std::size_t kBlockBytes = 96 << 10;

TEST(HeapTopAhead, FaultsInTheStretchPastABlockAtTheTopAndKeepsItsContents) {
  const BlockAtTop at(kBlockBytes);
  if (at.block == nullptr) GTEST_SKIP() << "no fresh top past a block here";
  std::memset(at.block, 0x5a, kBlockBytes);
  populate_heap_top_ahead(at.block + kBlockBytes);
  EXPECT_EQ(pages_resident_between(at.first, at.last), (at.last - at.first) / kPage);
  for (std::size_t k = 0; k < kBlockBytes; ++k) ASSERT_EQ(at.block[k], 0x5a) << k;
  // The next block taken from the top is the heap's as before: written and read back.
  char* next = static_cast<char*>(std::malloc(kStretch / 2));
  ASSERT_NE(next, nullptr);
  std::memset(next, 0x33, kStretch / 2);
  EXPECT_EQ(next[kStretch / 2 - 1], 0x33);
  std::free(next);
}

TEST(HeapTopAhead, FaultsInAgainAStretchWhosePagesWereGivenBack) {
  const BlockAtTop at(kBlockBytes);
  if (at.block == nullptr) GTEST_SKIP() << "no fresh top past a block here";
  populate_heap_top_ahead(at.block + kBlockBytes);
  ASSERT_EQ(pages_resident_between(at.first, at.last), (at.last - at.first) / kPage);
  // What giving the heap's free pages back in place does to the top.
  ASSERT_EQ(madvise(reinterpret_cast<void*>(at.first), at.last - at.first, MADV_DONTNEED), 0);
  forget_heap_top_populated();
  populate_heap_top_ahead(at.block + kBlockBytes);
  EXPECT_EQ(pages_resident_between(at.first, at.last), (at.last - at.first) / kPage);
}

TEST(HeapTopAhead, LeavesPagesAbsentPastABlockOutsideTheHeapOrOnAnotherThread) {
  // A block mapped apart, with absent pages past it.
  constexpr std::size_t kMapped = std::size_t{1} << 20;
  void* mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<char*>(mapped);
  bytes[0] = 1;
  populate_heap_top_ahead(bytes + 16);
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  EXPECT_EQ(pages_resident_between(begin + kPage, begin + kMapped), 0u);
  munmap(mapped, kMapped);

  // The thread is made first: its state, taken from the heap, would land past the block.
  std::atomic<char*> handed{nullptr};
  std::atomic<bool> called{false};
  std::thread helper([&] {
    char* end;
    while ((end = handed.load()) == nullptr) std::this_thread::yield();
    if (end != reinterpret_cast<char*>(1)) populate_heap_top_ahead(end);
    called = true;
  });
  const BlockAtTop at(kBlockBytes);
  handed = at.block == nullptr ? reinterpret_cast<char*>(1) : at.block + kBlockBytes;
  helper.join();
  if (at.block == nullptr) GTEST_SKIP() << "no fresh top past a block here";
  ASSERT_TRUE(called);
  EXPECT_EQ(pages_resident_between(at.first, at.last), 0u);
}
#endif

}  // namespace
}  // namespace bq::support
