#include "support/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bq::support {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;
// A smaller buffer holds no whole huge page. Even a buffer the heap reuses is advised: in a
// process's first compile its room is fresh.
constexpr std::size_t kWorthAdvising = std::size_t{2} << 20;

#if defined(__linux__)
// Gives `advice` for the whole pages of `page` bytes inside [data, data + bytes). A refusal (no
// support, a locked range, memory short) leaves the range as it is.
void advise_whole_pages(void* data, std::size_t bytes, std::uintptr_t page, int advice) {
  if (data == nullptr) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  if (last <= first) return;
  (void)madvise(reinterpret_cast<void*>(first), last - first, advice);
}
#endif
}  // namespace

void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kWorthAdvising) advise_whole_pages(data, bytes, kHugePage, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void populate_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Fresh memory is faulted in huge pages where it can be (a tenth of the time of small ones).
  advise_huge_pages(data, bytes);
  advise_whole_pages(data, bytes, kPage, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace bq::support
