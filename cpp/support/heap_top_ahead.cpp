#include "support/heap_top_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "support/main_thread.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace bq::support {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
namespace {
constexpr std::uintptr_t kTopPage = 4096;
constexpr std::uintptr_t kTopAhead = std::uintptr_t{64} << 10;
// A block ending this close to the heap's end was taken from its top (the heap grows its top by
// 128 KiB past a request).
constexpr std::uintptr_t kNearTop = std::uintptr_t{256} << 10;

// How far the top has been faulted in: written by the main thread, reset by any. The pages
// below it stay resident until the heap is cut back (seen as its end below it) or its free
// pages are given back in place (which resets it).
std::atomic<std::uintptr_t> populated_until{0};
// False once the kernel has refused the advice as unknown.
std::atomic<bool> populating{true};
}  // namespace

void populate_heap_top_ahead(const void* block_end) noexcept {
  if (!on_main_thread() || !populating.load(std::memory_order_relaxed)) return;
  const auto end = reinterpret_cast<std::uintptr_t>(block_end);
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t until = std::min(populated_until.load(std::memory_order_relaxed), top);
  // Only a block at the top: one taken below it, from the heap's free blocks, is near no fresh
  // stretch that the next blocks are sure to take.
  if (end <= until || end > top || top - end > kNearTop) return;
  const std::uintptr_t first = std::max(until, end & ~(kTopPage - 1));
  const std::uintptr_t last =
      std::min(top & ~(kTopPage - 1), ((end + kTopPage - 1) & ~(kTopPage - 1)) + kTopAhead);
  if (last <= first) return;
  // A refusal for lack of memory, or a signal, leaves the pages to be faulted as they are
  // written; an unknown advice (an older kernel) is not asked for again.
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0 &&
      (errno == EINVAL || errno == ENOSYS))
    populating.store(false, std::memory_order_relaxed);
  populated_until.store(last, std::memory_order_relaxed);
}

void forget_heap_top_populated() noexcept { populated_until.store(0, std::memory_order_relaxed); }
#else
void populate_heap_top_ahead(const void* block_end) noexcept { (void)block_end; }
void forget_heap_top_populated() noexcept {}
#endif

}  // namespace bq::support
