// The thread's lists of free cell blocks live in trivially destructible thread-local storage,
// read without a guard. They go back to the heap in the exit callback of a thread key, set when
// the thread first keeps a block: a thread_local object with a destructor would die before the
// thread's other thread_local objects are done, and a cell they hold may die after it. Once the
// lists are gone, or when no key can be had, blocks go straight back to the heap. The main
// thread's lists are a global, never given back: the process ends with them.
#include "ast/cell_pool.h"

#include <pthread.h>

#include <array>
#include <cstdint>
#include <new>

#include "support/allocator_thresholds.h"
#include "support/main_thread.h"

namespace bq::ast::cell_pool {

namespace {

// Bytes a thread keeps of each size: a few hundred nodes, the most a loop's rows drop at once.
constexpr std::size_t kKeptBytesPerClass = 32 * 1024;

constexpr std::size_t kept_blocks(std::size_t size_class) {
  return kKeptBytesPerClass / block_bytes(size_class);
}

struct FreeBlock {
  FreeBlock* next;
};

enum class ListsState : std::uint8_t { Unregistered, Kept, Gone };

struct ThreadLists {
  FreeBlock* head[kSizeClasses];
  std::uint16_t count[kSizeClasses];
  std::uint16_t given_to_heap;  // since the heap's fast bins were last merged
  ListsState state;
};

// A tree of a million nodes freed at once gives its blocks back to the heap's fast bins, which
// are merged every this many blocks rather than all at once later (support/allocator_thresholds.h).
constexpr std::uint16_t kBlocksGivenBetweenMerges = 4096;
static_assert(kept_blocks(0) <= UINT16_MAX);

constinit thread_local ThreadLists thread_lists{};
// The main thread's lists, reached without the thread-local lookup (support/main_thread.h).
constinit ThreadLists main_thread_lists{};

void give_back_all(void* lists_address) {
  auto* lists = static_cast<ThreadLists*>(lists_address);
  lists->state = ListsState::Gone;
  for (std::size_t size_class = 0; size_class < kSizeClasses; ++size_class) {
    FreeBlock* block = lists->head[size_class];
    while (block != nullptr) {
      FreeBlock* next = block->next;
      ::operator delete(static_cast<void*>(block), block_bytes(size_class));
      block = next;
    }
    lists->head[size_class] = nullptr;
    lists->count[size_class] = 0;
  }
}

struct ListsKey {
  pthread_key_t key{};
  bool made = false;
};
const ListsKey& lists_key() {
  static const ListsKey made = [] {
    ListsKey k;
    k.made = pthread_key_create(&k.key, &give_back_all) == 0;
    return k;
  }();
  return made;
}

// Registers the thread's lists for their release at its end, once: whether it may keep blocks.
[[gnu::noinline]] bool register_lists(ThreadLists& lists) {
  if (lists.state == ListsState::Gone) return false;
  const ListsKey& key = lists_key();
  if (!key.made || pthread_setspecific(key.key, &lists) != 0) {
    lists.state = ListsState::Gone;  // asked once: the blocks of this thread use the heap
    return false;
  }
  lists.state = ListsState::Kept;
  return true;
}

// How many blocks of each class a thread keeps (a table: no division on the way).
constexpr auto kKeptBlocks = [] {
  std::array<std::uint16_t, kSizeClasses> kept{};
  for (std::size_t size_class = 0; size_class < kSizeClasses; ++size_class)
    kept[size_class] = static_cast<std::uint16_t>(kept_blocks(size_class));
  return kept;
}();

// The thread's lists, their address looked up once: the compiler would look it up again at each
// use (a call in a shared library), unless it holds the address as a value it cannot see through.
[[gnu::always_inline]] inline ThreadLists* this_threads_lists() {
  if (support::on_main_thread()) [[likely]]
    return &main_thread_lists;
  ThreadLists* lists = &thread_lists;
  asm("" : "+r"(lists));
  return lists;
}

}  // namespace

void* take(std::size_t size_class) {
  ThreadLists* lists = this_threads_lists();
  if (FreeBlock* block = lists->head[size_class]) {
    lists->head[size_class] = block->next;
    --lists->count[size_class];
    return block;
  }
  return ::operator new(block_bytes(size_class));
}

void give(void* block, std::size_t size_class) noexcept {
  ThreadLists* lists = this_threads_lists();
  if (lists->count[size_class] < kKeptBlocks[size_class] &&
      (lists->state == ListsState::Kept || register_lists(*lists))) [[likely]] {
    lists->head[size_class] = ::new (block) FreeBlock{lists->head[size_class]};
    ++lists->count[size_class];
    return;
  }
  ::operator delete(block, block_bytes(size_class));
  if (++lists->given_to_heap == kBlocksGivenBetweenMerges) [[unlikely]] {
    lists->given_to_heap = 0;
    support::merge_freed_small_blocks();
  }
}

}  // namespace bq::ast::cell_pool
