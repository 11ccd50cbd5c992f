#include "support/allocator_thresholds.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

std::atomic<bool> fast_bins_widened{false};

void widen_fast_bins() noexcept {
  if (tunables_name("mxfast")) return;
  (void)mallopt(M_MXFAST, kFastRequest);
  fast_bins_widened.store(true, std::memory_order_release);
}

// glibc's mallopt merges the main heap's fast bins before it changes any setting (the limit of
// the fast bins may shrink); setting the limit it has merges them and changes nothing.
void merge_fast_bins() noexcept {
  if (fast_bins_widened.load(std::memory_order_acquire)) (void)mallopt(M_MXFAST, kFastRequest);
}
#else
void widen_fast_bins() noexcept {}
void merge_fast_bins() noexcept {}
#endif

void settle() noexcept {
  widen_fast_bins();
  if (user_chose_thresholds()) return;
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
  (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
}
#else
void settle() noexcept {}
void merge_fast_bins() noexcept {}
#endif

}  // namespace

void settle_allocator_thresholds() noexcept {
  static const bool settled = (settle(), true);
  (void)settled;
}

void merge_freed_small_blocks() noexcept { merge_fast_bins(); }

void give_back_freed_pages() noexcept {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

}  // namespace bq::support
