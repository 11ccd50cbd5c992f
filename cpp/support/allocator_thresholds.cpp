#include "support/allocator_thresholds.h"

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

bool user_chose_thresholds() noexcept {
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr) return true;
  if (std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr) return true;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables != nullptr && (std::strstr(tunables, "mmap_threshold") != nullptr ||
                                 std::strstr(tunables, "trim_threshold") != nullptr);
}

void settle() noexcept {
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

}  // namespace bq::support
