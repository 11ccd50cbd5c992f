#include "support/allocator_thresholds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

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
  (void)malloc_trim(0);
#endif
}

#if defined(__GLIBC__) && defined(__linux__)
namespace {
// Blocks the free top is taken in: below the mmap threshold, which would map them apart.
constexpr std::size_t kTopBlock = std::size_t{16} << 20;
// At most this many (a top of a gigabyte); past them the rest stays resident.
constexpr std::size_t kTopBlocks = 64;
// What is left of the top untaken, so that taking it never grows the heap (another thread may
// take some of it meanwhile).
constexpr std::size_t kTopLeft = std::size_t{1} << 20;
constexpr std::uintptr_t kPageBytes = 4096;

// Gives back the whole pages of a block held (the allocator writes its links in the block's
// first bytes once it is freed, and nothing past its end).
void give_back_block_pages(void* block, std::size_t bytes) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + 64 + kPageBytes - 1) & ~(kPageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPageBytes - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}
}  // namespace
#endif

void give_back_freed_pages_in_place() noexcept {
#if defined(__GLIBC__) && defined(__linux__)
  // The freed blocks of every heap, the main heap's top left as it is (a pad past its size).
  (void)malloc_trim(std::numeric_limits<std::size_t>::max() / 4);
  // The top, taken in blocks held while their pages are given back, then freed back into it:
  // from the main thread, whose blocks come from the main heap (another thread's would come from
  // a heap of its own).
  if (!on_main_thread()) return;
  std::size_t top = mallinfo2().keepcost;
  void* held[kTopBlocks];
  std::size_t sizes[kTopBlocks];
  std::size_t count = 0;
  while (count < kTopBlocks && top > kTopLeft + kPageBytes) {
    const std::size_t bytes = std::min(kTopBlock, top - kTopLeft);
    void* block = std::malloc(bytes);
    if (block == nullptr) break;
    held[count] = block;
    sizes[count] = bytes;
    ++count;
    top -= std::min(top, bytes);
  }
  for (std::size_t k = 0; k < count; ++k) give_back_block_pages(held[k], sizes[k]);
  while (count > 0) std::free(held[--count]);
#endif
}

}  // namespace bq::support
