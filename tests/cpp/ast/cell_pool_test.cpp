// Pooled cell blocks: a block comes back to the next cell of its size on the thread that freed
// it, a list keeps no block twice however many are freed (those it gives back to the heap are
// merged there every few thousand), and cells made on one thread die on
// another (which then ends, its blocks released) with every tree intact.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "ast/cell_pool.h"
#include "ast/tree_fixtures.h"
#include "support/allocator_thresholds.h"
#include "support/main_thread.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bq::ast::testing {
namespace {

TEST(CellPool, AFreedBlockIsTheNextOfItsSizeAndOnlyOfItsSize) {
  void* small = cell_pool::take(0);
  void* large = cell_pool::take(cell_pool::kSizeClasses - 1);
  cell_pool::give(small, 0);
  cell_pool::give(large, cell_pool::kSizeClasses - 1);
  void* again_large = cell_pool::take(cell_pool::kSizeClasses - 1);
  void* again_small = cell_pool::take(0);
  EXPECT_EQ(again_small, small);
  EXPECT_EQ(again_large, large);
  cell_pool::give(again_small, 0);
  cell_pool::give(again_large, cell_pool::kSizeClasses - 1);
}

TEST(CellPool, ManyBlocksFreedAtOnceAreEachTakenOnce) {
  // Far more than a list keeps: the rest go back to the heap, and no block is listed twice.
  constexpr int kBlocks = 20000;
  std::vector<void*> blocks;
  for (int i = 0; i < kBlocks; ++i) blocks.push_back(cell_pool::take(0));
  for (void* block : blocks) cell_pool::give(block, 0);
  std::set<void*> taken;
  for (int i = 0; i < kBlocks; ++i) EXPECT_TRUE(taken.insert(cell_pool::take(0)).second);
  for (void* block : taken) cell_pool::give(block, 0);
}

#if defined(__GLIBC__)
// A block fills the heap's chunk it is given: one a grain larger would leave the grain unused.
// (From the class of 24 bytes, the heap's smallest chunk: every cell holds a shared count of 16.)
TEST(CellPool, EveryBlockIsAllTheHeapGivesForIt) {
  for (std::size_t size_class = 1; size_class < cell_pool::kSizeClasses; ++size_class) {
    void* block = cell_pool::take(size_class);
    EXPECT_EQ(malloc_usable_size(block), cell_pool::block_bytes(size_class)) << size_class;
    cell_pool::give(block, size_class);
  }
}
#endif

#if defined(__GLIBC__) && defined(M_MXFAST) && __GLIBC_PREREQ(2, 33)
// A million nodes freed at once would wait in the heap's fast bins, all merged later by one
// request in which nothing polls: they are merged every few thousand blocks instead.
TEST(CellPool, BlocksGivenBackToTheHeapDoNotPileUpUnmerged) {
  support::settle_allocator_thresholds();
  constexpr std::size_t kSizeClass = 7;  // 120 bytes, an expression node's block
  constexpr int kBlocks = 200000;
  std::vector<void*> blocks;
  blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) blocks.push_back(cell_pool::take(kSizeClass));
  for (void* block : blocks) cell_pool::give(block, kSizeClass);
  const std::size_t unmerged = mallinfo2().fsmblks;
  EXPECT_LT(unmerged, std::size_t{2} << 20) << "bytes waiting in the fast bins";
  std::vector<void*> again;
  for (int i = 0; i < kBlocks; ++i) again.push_back(cell_pool::take(kSizeClass));
  for (void* block : again) cell_pool::give(block, kSizeClass);
}
#endif

// The main thread keeps its blocks apart from the lists of every other thread, though it reaches
// them another way: a block it frees is its next one, never another thread's.
TEST(CellPool, TheMainThreadsBlocksAreItsOwn) {
#if BQ_MAIN_THREAD_BY_POINTER
  EXPECT_TRUE(support::on_main_thread());
#endif
  void* mine = cell_pool::take(0);
  cell_pool::give(mine, 0);
  void* others = nullptr;
  bool other_is_main = true;
  std::thread other([&] {
    other_is_main = support::on_main_thread();
    others = cell_pool::take(0);
    cell_pool::give(others, 0);
  });
  other.join();
  EXPECT_FALSE(other_is_main);
  EXPECT_NE(others, mine);
  void* again = cell_pool::take(0);
  EXPECT_EQ(again, mine);
  cell_pool::give(again, 0);
}

Ref row(int i) { return add(add(int_lit(i), fvar("x")), tuple({int_lit(i + 1), float_lit(0.5)})); }

TEST(CellPool, CellsDieOnOtherThreadsThatEnd) {
  std::vector<Ref> made;
  for (int i = 0; i < 300; ++i) made.push_back(row(i));
  for (int round = 0; round < 3; ++round) {
    std::vector<Ref> rebuilt;
    std::thread other([&] {
      // Dies here, its blocks kept by this thread until it ends; this thread's own rows too.
      std::vector<Ref> moved = std::move(made);
      made.clear();
      for (int i = 0; i < 300; ++i) rebuilt.push_back(row(i));
      std::vector<Ref> scratch;
      for (int i = 0; i < 100; ++i) scratch.push_back(row(-i));
    });
    other.join();
    // Rows made on the ended thread die here, and new ones take blocks of this thread.
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(*rebuilt[i], *row(i));
      made.push_back(row(i));
    }
  }
  for (int i = 0; i < 300; ++i) EXPECT_EQ(*made[i], *row(i));
}

}  // namespace
}  // namespace bq::ast::testing
