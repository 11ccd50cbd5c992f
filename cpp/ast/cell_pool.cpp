// A block is carved from a run: one heap block of up to a page holding blocks of one class, each
// after a word that points back to the run (the word the heap would have kept before a block of
// its own, so a block costs the same bytes). A thread carves from one run of each class at a
// time: a kept row's cell costs a bump of a pointer where a heap block costs some 200
// instructions. A block given back past the lists a thread keeps goes back to its run, on any
// thread, under the runs' lock: the last one frees the run, so the heap gets back a
// model's memory once its cells are gone, and until then the run's holes are listed for the
// next thread out of blocks of that size.
//
// The thread's lists of free blocks and its runs live in trivially destructible thread-local
// storage, read without a guard. They go back to their runs in the exit callback of a thread
// key, set when the thread first keeps a block or carves a run: a thread_local object with a
// destructor would die before the thread's other thread_local objects are done, and a cell they
// hold may die after it. Once the lists are gone, or when no key can be had, each block is a
// run of its own and goes straight back. The main thread's lists are a global, never given
// back: the process ends with them.
#include "ast/cell_pool.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "support/heap_top_ahead.h"
#include "support/main_thread.h"

namespace bq::ast::cell_pool {

namespace {

// Bytes a thread keeps of each size: a few hundred nodes, the most a loop's rows drop at once.
constexpr std::size_t kKeptBytesPerClass = 32 * 1024;

constexpr std::size_t kept_blocks(std::size_t size_class) {
  return kKeptBytesPerClass / block_bytes(size_class);
}

// A block and the word before it: a multiple of the grain, so every block keeps the alignment
// of the run's first.
constexpr std::size_t block_stride(std::size_t size_class) {
  return block_bytes(size_class) + kHeapWord;
}

struct FreeBlock {
  FreeBlock* next;
};

// A run's head, before its first block's word. A block given back to its run (past the lists a
// thread keeps) is a hole: runs with holes are listed by class, and a thread out of blocks takes
// a run's holes before it carves a new run, so that blocks freed between ones kept alive are
// taken again, as the heap would take them again. Every field but the size class is the runs'
// lock's.
struct Run {
  std::uint32_t out;  // blocks not given back, those still to carve included
  std::uint16_t hole_count;
  std::uint8_t size_class;
  bool listed;
  FreeBlock* holes;
  Run* prev;
  Run* next;
};
constexpr std::size_t kRunHead =
    (sizeof(Run) + kHeapWord + kGrain - 1) / kGrain * kGrain - kHeapWord;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kGrain && kGrain >= alignof(std::max_align_t));

// A run is a heap block of at most a page (its word included): the new run's cost, a few
// hundred instructions, is shared by 15 to 253 blocks; a block kept alive holds no more than a
// page with it, as a heap block of its own could; and a thread holds at most one partly carved
// run a class.
constexpr std::size_t kRunBytes = 4096 - kHeapWord;

constexpr std::size_t run_bytes(std::size_t size_class, std::size_t blocks) {
  return kRunHead + blocks * block_stride(size_class);
}

enum class ListsState : std::uint8_t { Unregistered, Kept, Gone };

struct ThreadLists {
  FreeBlock* head[kSizeClasses];
  Run* run[kSizeClasses];                // the run carved from
  std::byte* next_word[kSizeClasses];    // the word before its next block
  std::uint16_t count[kSizeClasses];     // blocks on the free list
  std::uint16_t uncarved[kSizeClasses];  // blocks of the run still to carve
  ListsState state;
};

static_assert(kept_blocks(0) <= UINT16_MAX);
static_assert((kRunBytes - kRunHead) / block_stride(0) <= UINT16_MAX);

constinit thread_local ThreadLists thread_lists{};
// The main thread's lists, reached without the thread-local lookup (support/main_thread.h).
constinit ThreadLists main_thread_lists{};

Run* run_of(void* block) {
  Run* run;
  std::memcpy(&run, static_cast<std::byte*>(block) - kHeapWord, sizeof run);
  return run;
}

// The runs with holes of each class. One lock holds every class's runs, their counts and
// holes: it is taken only past the lists a thread keeps (by a mass free, by a thread out of
// blocks, when a thread ends), where a lock a class would seldom spare a wait, and a fork
// takes it alone. The first run is also read without the lock, by a thread out of blocks that
// finds none listed (a pool whose cells are only made, a tree built or typed, never has one):
// a run listed meanwhile is taken by a later thread out of blocks.
struct RunsWithHoles {
  std::atomic<Run*> first{nullptr};
};
constinit RunsWithHoles runs_with_holes[kSizeClasses]{};
constinit std::mutex runs_lock;

void unlist(RunsWithHoles& runs, Run* run) {
  if (run->prev != nullptr)
    run->prev->next = run->next;
  else
    runs.first.store(run->next, std::memory_order_relaxed);
  if (run->next != nullptr) run->next->prev = run->prev;
  run->listed = false;
}

// Gives `blocks` of the run back, under the runs' lock: `hole` (when `blocks` is 1) to take
// again, or none when they were never carved. Whether that was the last: the run is to be freed.
bool give_to_run_locked(RunsWithHoles& runs, Run* run, FreeBlock* hole,
                        std::uint32_t blocks) noexcept {
  run->out -= blocks;
  if (run->out == 0) {
    if (run->listed) unlist(runs, run);
    return true;
  }
  if (hole != nullptr) {
    hole->next = run->holes;
    run->holes = hole;
    ++run->hole_count;
    if (!run->listed) {
      Run* const first = runs.first.load(std::memory_order_relaxed);
      run->prev = nullptr;
      run->next = first;
      if (first != nullptr) first->prev = run;
      runs.first.store(run, std::memory_order_relaxed);
      run->listed = true;
    }
  }
  return false;
}

void free_run(Run* run) noexcept {
  run->~Run();
  ::operator delete(static_cast<void*>(run));
}

void give_to_run(Run* run, FreeBlock* hole, std::uint32_t blocks) noexcept {
  RunsWithHoles& runs = runs_with_holes[run->size_class];
  bool emptied;
  {
    const std::lock_guard<std::mutex> held(runs_lock);
    emptied = give_to_run_locked(runs, run, hole, blocks);
  }
  if (emptied) free_run(run);
}

void give_block_to_run(void* block) noexcept {
  give_to_run(run_of(block), ::new (block) FreeBlock{nullptr}, 1);
}

// Blocks given back past a full list go to their runs this many at a time (the one given and
// the list's latest), one lock for them all: a model of a million cells frees at a few
// instructions a cell beside the heap's.
constexpr std::size_t kBlocksGivenAtOnce = 32;

// The holes of a listed run of the class, taken out of it (`count` of them), or none.
FreeBlock* take_holes(std::size_t size_class, std::uint16_t& count) {
  RunsWithHoles& runs = runs_with_holes[size_class];
  if (runs.first.load(std::memory_order_relaxed) == nullptr) return nullptr;
  const std::lock_guard<std::mutex> held(runs_lock);
  Run* run = runs.first.load(std::memory_order_relaxed);
  if (run == nullptr) return nullptr;
  unlist(runs, run);
  FreeBlock* holes = std::exchange(run->holes, nullptr);
  count = std::exchange(run->hole_count, std::uint16_t{0});
  run->out += count;
  return holes;
}

// A new run of `blocks` blocks, its first one carved: its address.
std::byte* carve_new_run(std::size_t size_class, std::uint32_t blocks, Run*& made) {
  const std::size_t bytes = run_bytes(size_class, blocks);
  void* room = ::operator new(bytes);
  // A tree of a million terms takes gigabytes of runs from the heap's top, page after fresh page.
  support::populate_heap_top_ahead(static_cast<std::byte*>(room) + bytes);
  made = ::new (room)
      Run{blocks, 0, static_cast<std::uint8_t>(size_class), false, nullptr, nullptr, nullptr};
  std::byte* word = static_cast<std::byte*>(room) + kRunHead;
  std::memcpy(word, &made, sizeof made);
  return word + kHeapWord;
}

void give_back_all(void* lists_address) {
  auto* lists = static_cast<ThreadLists*>(lists_address);
  lists->state = ListsState::Gone;
  for (std::size_t size_class = 0; size_class < kSizeClasses; ++size_class) {
    FreeBlock* block = lists->head[size_class];
    lists->head[size_class] = nullptr;
    lists->count[size_class] = 0;
    while (block != nullptr) {
      FreeBlock* next = block->next;
      give_block_to_run(block);
      block = next;
    }
    // The blocks never carved go back with it: the run goes once the cells of the others die.
    if (const std::uint16_t uncarved = lists->uncarved[size_class]) {
      lists->uncarved[size_class] = 0;
      give_to_run(lists->run[size_class], nullptr, uncarved);
    }
    lists->run[size_class] = nullptr;
    lists->next_word[size_class] = nullptr;
  }
}

void lock_runs() { runs_lock.lock(); }
void unlock_runs() { runs_lock.unlock(); }

struct ListsKey {
  pthread_key_t key{};
  bool made = false;
};
const ListsKey& lists_key() {
  static const ListsKey made = [] {
    ListsKey k;
    k.made = pthread_key_create(&k.key, &give_back_all) == 0;
    // A child forked while another thread held the runs' lock would wait for it for ever.
    (void)pthread_atfork(&lock_runs, &unlock_runs, &unlock_runs);
    return k;
  }();
  return made;
}

// Registers the thread's lists for their release at its end, once: whether it may keep blocks.
[[gnu::noinline]] bool register_lists(ThreadLists& lists) {
  if (lists.state == ListsState::Gone) return false;
  const ListsKey& key = lists_key();
  if (!key.made || pthread_setspecific(key.key, &lists) != 0) {
    lists.state = ListsState::Gone;  // asked once: each block of this thread is a run of its own
    return false;
  }
  lists.state = ListsState::Kept;
  return true;
}

// How many blocks of each class a thread keeps, and a run holds (tables: no division on the way).
constexpr auto kKeptBlocks = [] {
  std::array<std::uint16_t, kSizeClasses> kept{};
  for (std::size_t size_class = 0; size_class < kSizeClasses; ++size_class)
    kept[size_class] = static_cast<std::uint16_t>(kept_blocks(size_class));
  return kept;
}();
constexpr auto kRunBlocks = [] {
  std::array<std::uint16_t, kSizeClasses> blocks{};
  for (std::size_t size_class = 0; size_class < kSizeClasses; ++size_class)
    blocks[size_class] =
        static_cast<std::uint16_t>((kRunBytes - kRunHead) / block_stride(size_class));
  return blocks;
}();
static_assert([] {
  for (std::size_t size_class = 0; size_class < kSizeClasses; ++size_class)
    if (kRunBlocks[size_class] > kKeptBlocks[size_class]) return false;
  return true;
}());  // a run's holes fit in an empty list

// The thread's lists, their address looked up once: the compiler would look it up again at each
// use (a call in a shared library), unless it holds the address as a value it cannot see through.
[[gnu::always_inline]] inline ThreadLists* this_threads_lists() {
  if (support::on_main_thread()) [[likely]]
    return &main_thread_lists;
  ThreadLists* lists = &thread_lists;
  asm("" : "+r"(lists));
  return lists;
}

// The thread's list and run of the class are out of blocks: the holes of a run that has some,
// else a new run (the old one goes when its blocks come back). A thread that cannot give its
// blocks back at its end makes a run of each block.
[[gnu::noinline]] void* take_slowly(ThreadLists& lists, std::size_t size_class) {
  Run* run = nullptr;
  if (lists.state != ListsState::Kept && !register_lists(lists))
    return carve_new_run(size_class, 1, run);
  std::uint16_t holes = 0;
  if (FreeBlock* block = take_holes(size_class, holes)) {
    lists.head[size_class] = block->next;  // the list was empty: a run's holes fit in it
    lists.count[size_class] = static_cast<std::uint16_t>(holes - 1);
    return block;
  }
  const std::uint16_t blocks = kRunBlocks[size_class];
  std::byte* block = carve_new_run(size_class, blocks, run);
  lists.run[size_class] = run;
  lists.next_word[size_class] = block - kHeapWord + block_stride(size_class);
  lists.uncarved[size_class] = static_cast<std::uint16_t>(blocks - 1);
  return block;
}

[[gnu::noinline]] void give_past_the_list(ThreadLists& lists, void* block,
                                          std::size_t size_class) noexcept {
  RunsWithHoles& runs = runs_with_holes[size_class];
  Run* emptied[kBlocksGivenAtOnce];
  std::size_t emptied_count = 0;
  {
    const std::lock_guard<std::mutex> held(runs_lock);
    Run* run = run_of(block);
    if (give_to_run_locked(runs, run, ::new (block) FreeBlock{nullptr}, 1))
      emptied[emptied_count++] = run;
    for (std::size_t k = 1; k < kBlocksGivenAtOnce && lists.head[size_class] != nullptr; ++k) {
      FreeBlock* listed = lists.head[size_class];
      lists.head[size_class] = listed->next;
      --lists.count[size_class];
      run = run_of(listed);
      if (give_to_run_locked(runs, run, listed, 1)) emptied[emptied_count++] = run;
    }
  }
  for (std::size_t k = 0; k < emptied_count; ++k) free_run(emptied[k]);
}

}  // namespace

void* take(std::size_t size_class) {
  ThreadLists* lists = this_threads_lists();
  if (FreeBlock* block = lists->head[size_class]) {
    lists->head[size_class] = block->next;
    --lists->count[size_class];
    return block;
  }
  if (lists->uncarved[size_class] != 0) [[likely]] {
    --lists->uncarved[size_class];
    std::byte* word = lists->next_word[size_class];
    lists->next_word[size_class] = word + block_stride(size_class);
    std::memcpy(word, &lists->run[size_class], sizeof(Run*));
    return word + kHeapWord;
  }
  return take_slowly(*lists, size_class);
}

void give(void* block, std::size_t size_class) noexcept {
  ThreadLists* lists = this_threads_lists();
  if (lists->count[size_class] < kKeptBlocks[size_class] &&
      (lists->state == ListsState::Kept || register_lists(*lists))) [[likely]] {
    lists->head[size_class] = ::new (block) FreeBlock{lists->head[size_class]};
    ++lists->count[size_class];
    return;
  }
  give_past_the_list(*lists, block, size_class);
}

}  // namespace bq::ast::cell_pool
