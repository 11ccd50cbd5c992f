#include "support/huge_pages.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "support/interrupt.h"
#include "support/main_thread.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace bq::support {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;
// A smaller buffer holds no whole huge page.
constexpr std::size_t kWorthAdvising = std::size_t{2} << 20;

#if defined(__linux__)
// Free 2 MiB pages the kernel lists, read at most once every few milliseconds (a compile advises
// several buffers in a row); a machine that lists none (no such file, other page sizes) counts as
// having them.
constexpr std::int64_t kRecheckNanoseconds = 20'000'000;
constexpr std::size_t kUnknown = SIZE_MAX;
std::atomic<std::int64_t> huge_pages_checked_at{INT64_MIN};
std::atomic<std::size_t> huge_pages_free{kUnknown};

// The text of a file of /proc read into `text`; empty where it cannot be read or does not fit.
template <std::size_t N>
std::string_view read_proc_file(const char* path, char (&text)[N]) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::size_t size = 0;
  for (ssize_t got = 0; size < N; size += static_cast<std::size_t>(got)) {
    got = ::read(fd, text + size, N - size);
    if (got <= 0) break;
  }
  ::close(fd);
  return size == N ? std::string_view{} : std::string_view(text, size);
}

std::size_t read_free_huge_pages() {
  if (sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) return kUnknown;
  char text[8192];
  const std::string_view listed = read_proc_file("/proc/buddyinfo", text);
  return listed.empty() ? kUnknown : free_huge_pages_listed(listed);
}

// Whether `wanted` huge pages can be had without the kernel compacting memory for them. Where
// free 2 MiB blocks are short (a machine whose memory the page cache has filled), a fault in an
// advised range waits while the kernel moves pages about to make one, which took twice the time
// of the small pages' faults for a compile of a million terms; where they are free, huge pages
// take a fifth less.
bool huge_pages_at_hand(std::size_t wanted) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  std::size_t free = huge_pages_free.load(std::memory_order_relaxed);
  const std::int64_t checked = huge_pages_checked_at.load(std::memory_order_relaxed);
  if (checked == INT64_MIN || now - checked > kRecheckNanoseconds) {
    free = read_free_huge_pages();
    huge_pages_checked_at.store(now, std::memory_order_relaxed);
  }
  if (free == kUnknown) {
    huge_pages_free.store(free, std::memory_order_relaxed);
    return true;
  }
  const bool enough = free >= wanted;
  // What this range takes is no longer free for the next one advised before the next reading.
  huge_pages_free.store(enough ? free - wanted : free, std::memory_order_relaxed);
  return enough;
}

// Where the main heap (the program break's segment) starts, from /proc/self/stat's 47th field;
// 0 where it cannot be read, which leaves every range outside it.
std::uintptr_t read_main_heap_start() {
  char text[2048];
  std::string_view line = read_proc_file("/proc/self/stat", text);
  // The command's name, the second field, is in parentheses and may hold anything.
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string_view::npos) return 0;
  line.remove_prefix(name_end + 1);
  constexpr int kFieldsPastName = 47 - 2;
  std::string_view field;
  for (int k = 0; k < kFieldsPastName; ++k) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    field = line.substr(0, std::min(line.find(' '), line.size()));
    line.remove_prefix(field.size());
  }
  std::uintptr_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc{} && end == field.data() + field.size() ? value : 0;
}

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

// Whether `data` lies in the main heap (the program break's segment), whose blocks are left in
// small pages. A fresh huge page is one of the system's free 2 MiB blocks, which a virtual
// machine's host has mostly taken back unless they were freed moments before: 0.15-16 ms each
// on a loaded one, where 512 fresh small pages took 0.8-1.9 ms. A process's first compile takes
// its heap blocks fresh, and a block of the heap keeps its pages for the next compile whatever
// their size (the first compile of 10^5 terms took 1.4-2.9 times the second with its instance's
// room advised, 1.4-1.65 without). Advised only once the process had written a room of huge pages
// mapped apart, so that the heap's huge pages would be the ones that room gave back, later
// compiles of 10^6 terms took theirs cold instead (medians 0.09-0.24 s, against 0.07-0.10).
bool in_main_heap(const void* data) {
#if defined(__linux__)
  static const std::uintptr_t start = read_main_heap_start();
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  return start != 0 && at >= start && at < reinterpret_cast<std::uintptr_t>(sbrk(0));
#else
  (void)data;
  return false;
#endif
}

std::size_t free_huge_pages_listed(std::string_view buddyinfo) {
  // Each line: "Node 0, zone   Normal  c0 c1 ... c10", c_k the free blocks of 2^k small pages;
  // a block of order 9 and up holds 2^(k - 9) huge pages.
  constexpr std::size_t kHugeOrder = 9;
  std::size_t pages = 0;
  while (!buddyinfo.empty()) {
    const std::size_t end = std::min(buddyinfo.find('\n'), buddyinfo.size());
    std::string_view line = buddyinfo.substr(0, end);
    buddyinfo.remove_prefix(std::min(end + 1, buddyinfo.size()));
    const std::size_t zone = line.find("zone");
    if (zone == std::string_view::npos) continue;
    line.remove_prefix(zone + 4);
    const auto skip_spaces = [&line] {
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    };
    skip_spaces();
    while (!line.empty() && line.front() != ' ') line.remove_prefix(1);  // the zone's name
    for (std::size_t order = 0;; ++order) {
      skip_spaces();
      if (line.empty() || line.front() < '0' || line.front() > '9') break;
      std::size_t count = 0;
      while (!line.empty() && line.front() >= '0' && line.front() <= '9') {
        count = count * 10 + static_cast<std::size_t>(line.front() - '0');
        line.remove_prefix(1);
      }
      if (order >= kHugeOrder && order - kHugeOrder < 32) pages += count << (order - kHugeOrder);
    }
  }
  return pages;
}

void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < kWorthAdvising || data == nullptr || in_main_heap(data)) return;
  if (!huge_pages_at_hand(bytes / kHugePage)) return;
  advise_whole_pages(data, bytes, kHugePage, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void give_back_read_pages(const void* data, std::size_t bytes) {
#if defined(__linux__)
  if (data == nullptr) return;
  advise_whole_pages(const_cast<void*>(data), bytes, kHugePage, MADV_DONTNEED);
#else
  (void)data;
  (void)bytes;
#endif
}

#if defined(__linux__)
#if !defined(MREMAP_DONTUNMAP)
#define MREMAP_DONTUNMAP 4
#endif
namespace {
// The first page of [at, end) (page-aligned) not resident, looked for in its first 2 MiB; `end`
// where none is.
std::uintptr_t past_resident_start(std::uintptr_t at, std::uintptr_t end) {
  unsigned char resident[kHugePage / kPage];
  const std::size_t span = std::min<std::size_t>(kHugePage, end - at);
  if (span == 0 || mincore(reinterpret_cast<void*>(at), span, resident) != 0) return end;
  std::size_t p = 0;
  while (p < span / kPage && (resident[p] & 1) != 0) ++p;
  return p < span / kPage ? at + p * kPage : end;
}

// Whether none of the pages of [at, at + bytes) (page-aligned) is resident.
bool none_resident(std::uintptr_t at, std::size_t bytes) {
  unsigned char resident[kHugePage / kPage];
  for (const std::uintptr_t end = at + bytes; at < end; at += kHugePage) {
    const std::size_t span = std::min<std::size_t>(kHugePage, end - at);
    if (mincore(reinterpret_cast<void*>(at), span, resident) != 0) return false;
    if (std::any_of(resident, resident + span / kPage, [](unsigned char r) { return r & 1; }))
      return false;
  }
  return true;
}
}  // namespace
#endif

std::size_t give_read_pages_to(const void* data, std::size_t bytes, void* room,
                               std::size_t room_bytes) {
#if defined(__linux__)
  if (data == nullptr) return 0;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last <= first) return 0;
  const std::size_t moved = last - first;
  const auto room_begin = reinterpret_cast<std::uintptr_t>(room);
  const std::uintptr_t room_end = (room_begin + room_bytes) & ~(kPage - 1);
  std::uintptr_t to = (room_begin + kPage - 1) & ~(kPage - 1);
  // On the main thread (whose large blocks are the main heap's or mappings of their own) and
  // past the main heap's end only: a move into a heap would cut its one mapping into many. Past
  // the room's resident start too (a huge page the writes faulted in whole).
  bool fits = room != nullptr && to < room_end && on_main_thread() &&
              to >= reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (fits) to = past_resident_start(to, room_end);
  fits = fits && to + moved <= room_end && none_resident(to, moved);
  if (fits && mremap(reinterpret_cast<void*>(first), moved, moved,
                     MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                     reinterpret_cast<void*>(to)) != MAP_FAILED)
    return to + moved - room_begin;
  (void)madvise(reinterpret_cast<void*>(first), moved, MADV_DONTNEED);
  return 0;
#else
  (void)data;
  (void)bytes;
  (void)room;
  (void)room_bytes;
  return 0;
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
