// Pooled cell blocks: a block comes back to the next cell of its size on the thread that freed
// it, a list keeps no block twice however many are freed, blocks carved one after another keep
// to their own bytes, the heap gets back every run once its blocks are back (on whichever thread
// they are freed, before or after the thread that carved them ends), a thread whose lists are
// gone still makes and frees blocks, and cells made on one thread die on another (which then
// ends, its blocks released) with every tree intact.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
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
  // Far more than a list keeps: the rest go back to their runs, and no block is listed twice.
  constexpr int kBlocks = 20000;
  std::vector<void*> blocks;
  for (int i = 0; i < kBlocks; ++i) blocks.push_back(cell_pool::take(0));
  for (void* block : blocks) cell_pool::give(block, 0);
  std::set<void*> taken;
  for (int i = 0; i < kBlocks; ++i) EXPECT_TRUE(taken.insert(cell_pool::take(0)).second);
  for (void* block : taken) cell_pool::give(block, 0);
}

// Every byte of a block is the cell's: blocks carved one after another (over several runs) are
// aligned as the heap's are and none writes over another's bytes or the word before it.
TEST(CellPool, EachBlockKeepsItsBytes) {
  for (std::size_t size_class = 0; size_class < cell_pool::kSizeClasses; ++size_class) {
    const std::size_t bytes = cell_pool::block_bytes(size_class);
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; ++i) {
      void* block = cell_pool::take(size_class);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
      std::memset(block, static_cast<int>(i & 0xff), bytes);
      blocks.push_back(block);
    }
    for (int i = 0; i < 3000; ++i) {
      const auto* bytes_of = static_cast<const unsigned char*>(blocks[i]);
      for (std::size_t k = 0; k < bytes; ++k)
        ASSERT_EQ(bytes_of[k], static_cast<unsigned char>(i & 0xff)) << size_class << " " << i;
    }
    for (void* block : blocks) cell_pool::give(block, size_class);
  }
}

// Threads at once take blocks, hand them to each other and give back those handed to them:
// runs emptied, holed and taken again on several threads, and no block held by two cells at
// once (each holds its taker's mark until it is given back).
TEST(CellPool, BlocksHandedBetweenThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  constexpr int kBlocks = 1500;
  constexpr std::size_t kSizeClass = 3;
  std::mutex lock;
  std::vector<std::vector<void*>> handed(kThreads);
  std::atomic<int> marks_lost{0};
  const auto work = [&](int self) {
    const auto mark = static_cast<unsigned char>(0x40 + self);
    for (int round = 0; round < kRounds; ++round) {
      std::vector<void*> mine;
      for (int i = 0; i < kBlocks; ++i) {
        void* block = cell_pool::take(kSizeClass);
        std::memset(block, mark, cell_pool::block_bytes(kSizeClass));
        mine.push_back(block);
      }
      std::vector<void*> to_give;
      {
        const std::lock_guard<std::mutex> held(lock);
        // Every other block to the next thread; the rest kept a round, then given here.
        auto& next = handed[(self + 1) % kThreads];
        for (int i = 0; i < kBlocks; i += 2) next.push_back(mine[i]);
        to_give.swap(handed[self]);
      }
      for (void* block : to_give) cell_pool::give(block, kSizeClass);
      for (int i = 1; i < kBlocks; i += 2) {
        const auto* bytes = static_cast<const unsigned char*>(mine[i]);
        for (std::size_t k = 0; k < cell_pool::block_bytes(kSizeClass); ++k)
          if (bytes[k] != mark) ++marks_lost;
        cell_pool::give(mine[i], kSizeClass);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& thread : threads) thread.join();
  for (auto& left : handed)
    for (void* block : left) cell_pool::give(block, kSizeClass);
  EXPECT_EQ(marks_lost.load(), 0);
}

// The sanitizers' allocators keep heaps of their own, not glibc's the tests read.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
std::size_t heap_bytes_in_use() { return mallinfo2().uordblks; }

// A block costs the heap what a heap block of its own would: its bytes and one word.
TEST(CellPool, ABlockCostsTheHeapItsBytesAndAWord) {
  for (std::size_t size_class : {std::size_t{1}, std::size_t{7}, cell_pool::kSizeClasses - 1}) {
    constexpr std::size_t kBlocks = 20000;
    std::size_t grown = 0;
    std::thread fresh([&] {  // a thread's lists start empty: every block is carved
      std::vector<void*> blocks;
      blocks.reserve(kBlocks);
      const std::size_t before = heap_bytes_in_use();
      for (std::size_t i = 0; i < kBlocks; ++i) blocks.push_back(cell_pool::take(size_class));
      grown = heap_bytes_in_use() - before;
      for (void* block : blocks) cell_pool::give(block, size_class);
    });
    fresh.join();
    const std::size_t heap_block = cell_pool::block_bytes(size_class) + cell_pool::kHeapWord;
    EXPECT_LE(grown, kBlocks * heap_block / 100 * 102 + 8 * 1024) << size_class;
    EXPECT_GE(grown, kBlocks * heap_block) << size_class;
  }
}

// Blocks freed in bulk between blocks kept alive (a loop's temporaries beside the cells a model
// keeps) are taken again by the next ones: the heap in use grows by what is kept, not by what
// was freed each round.
TEST(CellPool, BlocksFreedBetweenKeptOnesAreTakenAgain) {
  constexpr std::size_t kSizeClass = 7;
  constexpr std::size_t kBlocks = 20000;
  constexpr std::size_t kKeptEvery = 100;
  constexpr int kRounds = 20;
  std::vector<void*> kept;
  kept.reserve(kBlocks / kKeptEvery * kRounds);
  std::vector<void*> round;
  round.reserve(kBlocks);
  const std::size_t before = heap_bytes_in_use();
  for (int r = 0; r < kRounds; ++r) {
    for (std::size_t i = 0; i < kBlocks; ++i) round.push_back(cell_pool::take(kSizeClass));
    for (std::size_t i = 0; i < kBlocks; ++i) {
      if (i % kKeptEvery == 0) {
        kept.push_back(round[i]);
      } else {
        cell_pool::give(round[i], kSizeClass);
      }
    }
    round.clear();
  }
  const std::size_t grown = heap_bytes_in_use() - std::min(before, heap_bytes_in_use());
  for (void* block : kept) cell_pool::give(block, kSizeClass);
  // One round's blocks are 2.5 MiB; what is kept, 0.5 MiB over all rounds.
  EXPECT_LT(grown, std::size_t{4} << 20) << "bytes in use after " << kRounds << " rounds";
}

// Blocks carved on a thread go back to the heap once all of them are back: freed on that
// thread, on another while it runs, or after it ended. Each case leaves the heap as it found it
// but for the blocks the freeing thread's lists keep (a few dozen kilobytes of the size).
enum class FreedOn { TheSameThread, AnotherThreadMeanwhile, TheMainThreadAfterItEnded };

class BlocksFreed : public ::testing::TestWithParam<FreedOn> {};

TEST_P(BlocksFreed, GiveTheirRunsBackToTheHeap) {
  // Blocks of every class, a number no run's size divides: each class's last run partly carved.
  constexpr std::size_t kBlocksAClass = 6007;
  struct Taken {
    void* block;
    std::size_t size_class;
  };
  const std::size_t before = heap_bytes_in_use();
  std::vector<Taken> taken;
  taken.reserve(kBlocksAClass * cell_pool::kSizeClasses);
  const auto give_all = [&] {
    for (const Taken& t : taken) cell_pool::give(t.block, t.size_class);
  };
  std::thread carver([&] {
    for (std::size_t size_class = 0; size_class < cell_pool::kSizeClasses; ++size_class)
      for (std::size_t i = 0; i < kBlocksAClass; ++i)
        taken.push_back({cell_pool::take(size_class), size_class});
    if (GetParam() == FreedOn::TheSameThread) give_all();
    if (GetParam() == FreedOn::AnotherThreadMeanwhile) std::thread(give_all).join();
  });
  carver.join();
  if (GetParam() == FreedOn::TheMainThreadAfterItEnded) give_all();
  std::vector<Taken>().swap(taken);
  const std::size_t held = heap_bytes_in_use() - std::min(before, heap_bytes_in_use());
  // 12 MiB were carved. Blocks the main thread's lists keep hold their runs (a few dozen
  // kilobytes a class); the lists and runs of threads that ended hold nothing, where a run
  // left behind a class would be some 60 KiB (a few kilobytes are the threads' own).
  const std::size_t most = GetParam() == FreedOn::TheMainThreadAfterItEnded ? 2 << 20 : 16 << 10;
  EXPECT_LT(held, most) << "bytes still in use";
}

INSTANTIATE_TEST_SUITE_P(CellPool, BlocksFreed,
                         ::testing::Values(FreedOn::TheSameThread, FreedOn::AnotherThreadMeanwhile,
                                           FreedOn::TheMainThreadAfterItEnded));

// Cells made and freed at a thread's very end, after its lists went back (another key's exit
// callback runs after the pool's): each block is a run of its own, and all go back.
pthread_key_t late_key;

void make_cells_late(void*) {
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(cell_pool::take(static_cast<std::size_t>(i % 16)));
  std::vector<Ref> rows;
  for (int i = 0; i < 50; ++i) rows.push_back(add(int_lit(i), fvar("x")));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(*rows[i], *add(int_lit(i), fvar("x")));
  for (int i = 0; i < 100; ++i) cell_pool::give(blocks[i], static_cast<std::size_t>(i % 16));
}

TEST(CellPool, AThreadsLastCellsAfterItsListsWentBack) {
  cell_pool::give(cell_pool::take(0), 0);  // the pool's key is made first
  ASSERT_EQ(pthread_key_create(&late_key, &make_cells_late), 0);
  const std::size_t before = heap_bytes_in_use();
  std::thread ending([] {
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i) blocks.push_back(cell_pool::take(3));
    for (void* block : blocks) cell_pool::give(block, 3);
    ASSERT_EQ(pthread_setspecific(late_key, &late_key), 0);
  });
  ending.join();
  pthread_key_delete(late_key);
  const std::size_t after = heap_bytes_in_use();
  EXPECT_LT(after - std::min(before, after), std::size_t{16} << 10) << "bytes still in use";
}
#endif

#if defined(__GLIBC__) && defined(M_MXFAST) && __GLIBC_PREREQ(2, 33)
// A million nodes freed at once would wait in the heap's fast bins, all merged later by one
// request in which nothing polls: they go back as whole runs, none of them a fast bin's.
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
