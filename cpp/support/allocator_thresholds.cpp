#include "support/allocator_thresholds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "support/heap_top_ahead.h"
#include "support/interrupt.h"
#include "support/main_thread.h"

namespace bq::support {

namespace {

#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
// The largest threshold glibc moves to by itself (4 MiB times the size of a long), and the trim
// threshold it sets beside it.
constexpr std::size_t kMmapThreshold = std::size_t{32} << 20;
constexpr std::size_t kTrimThreshold = 2 * kMmapThreshold;

bool tunables_name(const char* setting) noexcept {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables != nullptr && std::strstr(tunables, setting) != nullptr;
}

bool user_chose_thresholds() noexcept {
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr) return true;
  if (std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr) return true;
  return tunables_name("mmap_threshold") || tunables_name("trim_threshold");
}

#if defined(M_MXFAST)
// The largest request glibc lets its fast bins take (80 times the size of a long, over 4). An
// expression node (about 150 bytes) is past the default of 128: a model's nodes, freed by the
// hundred thousand once the per-size cache of seven is full, were each merged with their free
// neighbours and sorted into bins, where a fast bin takes a node in a few instructions and gives
// it back to the next node of its size. A row of a written model then frees in about half the
// time (0.80 -> 0.45 us at 10^5 rows), with the same peak memory.
constexpr int kFastRequest = static_cast<int>(80 * sizeof(std::size_t) / 4);

void widen_fast_bins() noexcept {
  if (tunables_name("mxfast")) return;
  (void)mallopt(M_MXFAST, kFastRequest);
}
#else
void widen_fast_bins() noexcept {}
#endif

void settle() noexcept {
  widen_fast_bins();
  if (user_chose_thresholds()) return;
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
  (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
}
#else
void settle() noexcept {}
#endif

}  // namespace

void settle_allocator_thresholds() noexcept {
  static const bool settled = (settle(), true);
  (void)settled;
}

void give_back_freed_pages() noexcept {
#if defined(__GLIBC__)
  forget_heap_top_populated();
  (void)malloc_trim(0);
#endif
}

#if defined(__GLIBC__) && defined(__linux__)
namespace {
// Blocks the free top and the freed blocks are taken in: below the mmap threshold, which would
// map them apart.
constexpr std::size_t kTakenBlock = std::size_t{16} << 20;
// At most this many of the top (a gigabyte); past them the rest stays resident.
constexpr std::size_t kTopBlocks = 64;
// The lengths the freed blocks are taken in, longest first: the compile's freed blocks run
// from a few pages to the mmap threshold, most of their bytes in blocks of a megabyte and more.
constexpr std::size_t kFreedTakes[] = {std::size_t{16} << 20, std::size_t{1} << 20,
                                       std::size_t{256} << 10};
// What is left of the top untaken, so that taking it never grows the heap (another thread may
// take some of it meanwhile).
constexpr std::size_t kTopLeft = std::size_t{1} << 20;
constexpr std::uintptr_t kPageBytes = 4096;

#if !defined(MREMAP_DONTUNMAP)
#define MREMAP_DONTUNMAP 4
#endif

// Where the freed blocks' pages go: into a room about to be written, page by page from its
// start, while it has room; the rest back to the system.
class PagesTaker {
 public:
  PagesTaker(void* room, std::size_t bytes) noexcept {
    const auto begin = reinterpret_cast<std::uintptr_t>(room);
    next_ = (begin + kPageBytes - 1) & ~(kPageBytes - 1);
    end_ = (begin + bytes) & ~(kPageBytes - 1);
    if (room == nullptr || end_ < next_) end_ = next_;
  }

  // Gives the pages of [first, last) (page-aligned) away: moved into the room while it has
  // room, the rest given back. A move leaves its source mapped and empty, as a give-back does,
  // and takes no fresh page from the system, where the room's writes would take one a page.
  void take(std::uintptr_t first, std::uintptr_t last) noexcept {
    const std::size_t moved = std::min(last - first, end_ - next_);
    if (moved > 0 && mremap(reinterpret_cast<void*>(first), moved, moved,
                            MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                            reinterpret_cast<void*>(next_)) != MAP_FAILED) {
      next_ += moved;
      first += moved;
    } else if (moved > 0) {
      end_ = next_;  // refused (a kernel without the move): every later block is given back
    }
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }

 private:
  std::uintptr_t next_ = 0;
  std::uintptr_t end_ = 0;
};

// Gives away the whole pages of a block held (the allocator writes its links in the block's
// first bytes once it is freed, and nothing past its end).
void give_back_block_pages(void* block, std::size_t bytes, PagesTaker& taker) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + 64 + kPageBytes - 1) & ~(kPageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPageBytes - 1);
  if (last > first) taker.take(first, last);
}

// Blocks taken from the heap and held while their pages are given back, freed back into it on
// every way out, a stop polled between two blocks among them.
class HeldBlocks {
 public:
  explicit HeldBlocks(std::size_t capacity) { held_.reserve(capacity); }
  HeldBlocks(const HeldBlocks&) = delete;
  HeldBlocks& operator=(const HeldBlocks&) = delete;
  ~HeldBlocks() {
    for (const Held& block : held_) std::free(block.at);
  }
  bool full() const noexcept { return held_.size() == held_.capacity(); }
  void hold(void* block, std::size_t bytes) noexcept { held_.push_back({block, bytes}); }
  void give_back_pages(PagesTaker& taker) noexcept {
    for (const Held& block : held_) give_back_block_pages(block.at, block.bytes, taker);
  }

 private:
  struct Held {
    void* at;
    std::size_t bytes;
  };
  std::vector<Held> held_;
};

// The main heap's freed blocks, taken in lengths from the longest down while the allocator
// finds them inside the heap (once it extends the heap for one, the rest are shorter), their
// pages given back a block at a time with a poll between two: half a gigabyte of them, left to
// malloc_trim, took a tenth of a second and more in the kernel in one call, a Ctrl-C waiting all
// along. What they leave (shorter blocks, the other threads' heaps) malloc_trim gives back after.
void give_back_freed_blocks(std::size_t freed, PagesTaker& taker) {
  const auto heap_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  constexpr std::size_t kShortest = kFreedTakes[std::size(kFreedTakes) - 1];
  HeldBlocks held(freed / kShortest + std::size(kFreedTakes));
  std::size_t taken = 0;
  for (const std::size_t bytes : kFreedTakes) {
    while (taken + bytes <= freed && !held.full()) {
      void* block = std::malloc(bytes);
      if (block == nullptr) return;
      held.hold(block, bytes);
      // From the heap's extension: no freed block is this long any more.
      if (reinterpret_cast<std::uintptr_t>(block) + bytes > heap_end) break;
      taken += bytes;
      give_back_block_pages(block, bytes, taker);
      poll_interrupt();
    }
  }
}
}  // namespace
#endif

void give_back_freed_pages_in_place() { give_back_freed_pages_into(nullptr, 0); }

void give_back_freed_pages_into(void* room, std::size_t bytes) {
#if defined(__GLIBC__) && defined(__linux__)
  // From the main thread, whose blocks come from the main heap (another thread's would come from
  // a heap of its own).
  const bool main_heap = on_main_thread();
  // A room of its own mapping only (past the main heap's end): moving pages into the heap
  // would cut its one mapping into many.
  if (!main_heap ||
      reinterpret_cast<std::uintptr_t>(room) < reinterpret_cast<std::uintptr_t>(sbrk(0)))
    bytes = 0;
  PagesTaker taker(room, bytes);
  forget_heap_top_populated();
  // The main heap's top left as it is: a pad past its size.
  std::size_t pad = std::numeric_limits<std::size_t>::max() / 4;
  if (main_heap) {
    const struct mallinfo2 heaps = mallinfo2();
    // The top as it was (the trim keeps a page past the pad it is given): the heap cut back
    // by what the last block taken extended it by, if any, to its length before.
    pad = heaps.keepcost - std::min<std::size_t>(heaps.keepcost, kPageBytes);
    give_back_freed_blocks(heaps.fordblks - std::min(heaps.fordblks, heaps.keepcost), taker);
  }
  // The freed blocks of every heap.
  (void)malloc_trim(pad);
  // The top, taken in blocks held while their pages are given back, then freed back into it.
  if (!main_heap) return;
  std::size_t top = mallinfo2().keepcost;
  HeldBlocks held(kTopBlocks);
  while (!held.full() && top > kTopLeft + kPageBytes) {
    const std::size_t bytes = std::min(kTakenBlock, top - kTopLeft);
    void* block = std::malloc(bytes);
    if (block == nullptr) break;
    held.hold(block, bytes);
    top -= std::min(top, bytes);
  }
  held.give_back_pages(taker);
#else
  (void)room;
  (void)bytes;
#endif
}

}  // namespace bq::support
