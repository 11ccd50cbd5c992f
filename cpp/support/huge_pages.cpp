#include "support/huge_pages.h"

#include <algorithm>
#include <cstdint>

#include "support/interrupt.h"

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

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
namespace {

// Pages whose residency one call asks for: 2 MiB of them, the bytes of the answer on the stack.
constexpr std::size_t kPagesAsked = 512;

// Faults in the pages of [first, last) (page-aligned) that are not resident, each stretch of
// them with one call, and polls for a stop between two 2 MiB asked about: where the host backs
// the memory slowly (a loaded virtual machine), the 26 MiB of an encoded instance's variables
// took a third of a second in the kernel, a signal waiting all along. Asking the kernel which are
// resident costs a few microseconds for thousands of pages, where faulting in resident pages once
// more walks them one by one (a tenth of a millisecond a few megabytes): memory the heap reuses, as
// every compile but a process's first does, is left as it is.
void populate_absent(std::uintptr_t first, std::uintptr_t last) {
  unsigned char resident[kPagesAsked];
  for (std::uintptr_t at = first; at < last;) {
    if (at != first) poll_interrupt();
    const std::size_t pages = std::min<std::size_t>((last - at) / kPage, kPagesAsked);
    const std::size_t span = pages * kPage;
    if (mincore(reinterpret_cast<void*>(at), span, resident) != 0) {
      (void)madvise(reinterpret_cast<void*>(at), span, MADV_POPULATE_WRITE);
    } else {
      for (std::size_t p = 0; p < pages;) {
        if (resident[p] & 1) {
          ++p;
          continue;
        }
        std::size_t end = p + 1;
        while (end < pages && !(resident[end] & 1)) ++end;
        (void)madvise(reinterpret_cast<void*>(at + p * kPage), (end - p) * kPage,
                      MADV_POPULATE_WRITE);
        p = end;
      }
    }
    at += span;
  }
}

}  // namespace
#endif

void populate_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (data == nullptr) return;
  // Fresh memory is faulted in huge pages where it can be (a tenth of the time of small ones).
  advise_huge_pages(data, bytes);
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first) populate_absent(first, last);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace bq::support
