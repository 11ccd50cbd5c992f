// Room made in huge pages: a vector grown into a new block keeps its elements in order (moved,
// not copied), and room asked for one element at a time grows it as push_back would. Pages
// faulted in ahead: the whole pages of the range, and only those, keep what they held; a stop
// asked for ends a long range between two stretches. A read buffer's pages moved into the room
// it is read into where they land on no resident page, or given back. The main heap left in
// small pages.
#include "support/huge_pages.h"

#include <gtest/gtest.h>

#include "support/allocator_thresholds.h"
#include "support/interrupt.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace bq::support {
namespace {

TEST(FreeHugePagesListed, CountsBlocksOfTwoMebibytesAndUpInEveryZone) {
  struct Case {
    const char* text;
    std::size_t pages;
  };
  const Case cases[] = {
      {"", 0},
      // Orders 0..10: order 9 is one huge page a block, order 10 two.
      {"Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      "
       "1      3 \n",
       1 + 6},
      {"Node 0, zone    DMA32     15     13     11      8      8      4      2      5      5     "
       "25    654 \n"
       "Node 0, zone   Normal 162616 112564  61370  31434   9614   3398    468     31     10      "
       "0      0 \n",
       25 + 2 * 654},
      // Small blocks only; two nodes; no final newline.
      {"Node 0, zone Normal 5 4 3 2 1 0 0 0 7 0 0\nNode 1, zone Normal 0 0 0 0 0 0 0 0 0 3 1",
       3 + 2},
      // Lines of another form count nothing.
      {"garbage\nNode 0, zone\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(free_huge_pages_listed(c.text), c.pages);
  }
}

TEST(ReserveInHugePages, GrowingKeepsTheElementsInOrder) {
  struct Case {
    std::size_t size;      // elements there before
    std::size_t reserved;  // capacity asked for before them
    std::size_t count;     // room then asked for
  };
  // Empty, within the capacity, past it by one, and past 2 MiB (the advised size).
  for (const Case c : {Case{0, 0, 5}, Case{3, 8, 6}, Case{8, 8, 9}, Case{100, 0, 300000}}) {
    SCOPED_TRACE(testing::Message() << c.size << " of " << c.reserved << " -> " << c.count);
    std::vector<std::string> v;
    v.reserve(c.reserved);
    // Long enough that a copy would allocate: a move leaves the source's text in place.
    for (std::size_t k = 0; k < c.size; ++k) v.push_back(std::string(40, 'a') + std::to_string(k));
    std::vector<const char*> texts;
    for (const std::string& s : v) texts.push_back(s.data());
    const std::size_t before = v.capacity();
    reserve_in_huge_pages(v, c.count);
    EXPECT_GE(v.capacity(), c.count);
    if (c.count <= before) {
      EXPECT_EQ(v.capacity(), before);
    }
    ASSERT_EQ(v.size(), c.size);
    for (std::size_t k = 0; k < c.size; ++k) {
      EXPECT_EQ(v[k], std::string(40, 'a') + std::to_string(k));
      EXPECT_EQ(v[k].data(), texts[k]) << "element " << k << " was copied";
    }
  }
}

TEST(ReserveInHugePages, ElementsThatOnlyMoveAreMoved) {
  std::vector<std::unique_ptr<int>> v;
  for (int k = 0; k < 3; ++k) v.push_back(std::make_unique<int>(k));
  reserve_in_huge_pages(v, 1000);
  ASSERT_EQ(v.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*v[k], k);
}

TEST(GrowInHugePages, RoomForTheNextElementGrowsGeometrically) {
  std::vector<std::pair<std::uint64_t, double>> v;
  int reallocations = 0;
  for (std::uint64_t k = 0; k < 100000; ++k) {
    const std::size_t before = v.capacity();
    grow_in_huge_pages(v);
    if (v.capacity() != before) ++reallocations;
    ASSERT_GT(v.capacity(), v.size());
    v.emplace_back(k, static_cast<double>(k));
  }
  EXPECT_LT(reallocations, 20);
  for (std::uint64_t k = 0; k < v.size(); k += 9973) EXPECT_EQ(v[k].first, k);
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
TEST(PopulatePages, FaultsInTheWholePagesOfTheRangeAndKeepsTheirBytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t kPages = 12;
  struct Case {
    std::size_t offset;        // where the range starts, from the first page
    std::size_t length;        // its bytes
    std::vector<int> written;  // pages written before
  };
  // Pages resident before inside the range, at its ends and none; ranges that start and end
  // mid-page (their partial pages are not theirs to fault) and on page boundaries.
  for (const Case& c :
       {Case{0, 4 * 4096, {}}, Case{100, 6 * 4096, {}}, Case{4096, 8 * 4096 + 50, {2, 3, 7}},
        Case{4095, 3 * 4096 + 2, {0, 4}}, Case{2 * 4096, 10, {}}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " + " << c.length);
    if (page != 4096) GTEST_SKIP() << "pages of " << page << " bytes";
    void* mapped =
        mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* base = static_cast<unsigned char*>(mapped);
    ASSERT_EQ(madvise(base, kPages * page, MADV_NOHUGEPAGE), 0);
    if (madvise(base + (kPages - 1) * page, page, MADV_POPULATE_WRITE) != 0) {
      munmap(mapped, kPages * page);
      GTEST_SKIP() << "no MADV_POPULATE_WRITE";
    }
    for (int p : c.written) std::fill_n(base + p * page, page, static_cast<unsigned char>(p + 1));
    populate_pages(base + c.offset, c.length);
    std::vector<unsigned char> resident(kPages);
    ASSERT_EQ(mincore(base, kPages * page, resident.data()), 0);
    const std::size_t first = (c.offset + page - 1) / page;
    const std::size_t last = (c.offset + c.length) / page;
    for (std::size_t p = 0; p + 1 < kPages; ++p) {
      const bool written = std::find(c.written.begin(), c.written.end(), p) != c.written.end();
      const bool inside = p >= first && p < last;
      EXPECT_EQ((resident[p] & 1) != 0, written || inside) << "page " << p;
      const unsigned char held = written ? static_cast<unsigned char>(p + 1) : 0;
      EXPECT_EQ(std::count(base + p * page, base + (p + 1) * page, held),
                static_cast<std::ptrdiff_t>(page))
          << "page " << p;
    }
    munmap(mapped, kPages * page);
  }
}

// A read buffer's whole 2 MiB pages handed to the room it is read into: moved (holding what
// they held) where the room's pages they land on are not resident, past a resident start; given
// back where they are, or where the room is too short. The buffer's range reads as zeros after.
TEST(GiveReadPagesTo, MovesWholeHugePagesIntoTheRoomsAbsentPagesOrGivesThemBack) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (page != 4096) GTEST_SKIP() << "pages of " << page << " bytes";
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  struct Case {
    const char* what;
    std::size_t room;          // its bytes
    std::vector<int> written;  // its pages written before
    std::size_t moved_at;      // where the moved pages start in it, or SIZE_MAX for none
  };
  for (const Case& c :
       {Case{"a fresh room", 8 * kHuge, {}, 0},
        Case{"a resident start", 8 * kHuge, {0, 1, 2}, 3 * 4096},
        Case{"a resident page where they would land", 8 * kHuge, {0, 600}, SIZE_MAX},
        Case{"a room too short", kHuge, {}, SIZE_MAX}}) {
    SCOPED_TRACE(c.what);
    // Three huge pages' worth read, the range starting past a 2 MiB boundary: two whole ones.
    const std::size_t source_length = 4 * kHuge;
    void* source_mapped =
        mmap(nullptr, source_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(source_mapped, MAP_FAILED);
    const auto source_at = reinterpret_cast<std::uintptr_t>(source_mapped);
    auto* huge = reinterpret_cast<unsigned char*>((source_at + kHuge - 1) & ~(kHuge - 1));
    std::fill_n(huge, 2 * kHuge, static_cast<unsigned char>(0x7e));
    void* room_mapped =
        mmap(nullptr, c.room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(room_mapped, MAP_FAILED);
    auto* room = static_cast<unsigned char*>(room_mapped);
    ASSERT_EQ(madvise(room, c.room, MADV_NOHUGEPAGE), 0);
    for (int p : c.written) room[p * page] = 0x11;
    const std::size_t taken = give_read_pages_to(huge - 100, 2 * kHuge + 200, room, c.room);
    EXPECT_EQ(std::count(huge, huge + 2 * kHuge, 0), static_cast<std::ptrdiff_t>(2 * kHuge));
    if (c.moved_at == SIZE_MAX) {
      EXPECT_EQ(taken, 0u);
      for (std::size_t k = 0; k < c.room; k += page) {
        const bool written =
            std::find(c.written.begin(), c.written.end(), k / page) != c.written.end();
        EXPECT_EQ(room[k], written ? 0x11 : 0) << "page " << k / page;
      }
    } else {
      EXPECT_EQ(taken, c.moved_at + 2 * kHuge);
      EXPECT_EQ(std::count(room + c.moved_at, room + c.moved_at + 2 * kHuge, 0x7e),
                static_cast<std::ptrdiff_t>(2 * kHuge));
      for (int p : c.written) EXPECT_EQ(room[p * page], 0x11) << "page " << p;
    }
    munmap(room_mapped, c.room);
    munmap(source_mapped, source_length);
  }
}

// Whether the mapping that holds `at` is advised as huge pages (its VmFlags in /proc/self/smaps).
bool advised_huge(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  const auto address = reinterpret_cast<std::uintptr_t>(at);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> start >> dash >> end && dash == '-') {
      inside = address >= start && address < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return false;
}

// A block of the main heap is left in small pages; a mapping of its own is advised.
TEST(AdviseHugePages, LeavesTheMainHeapInSmallPages) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (page != 4096) GTEST_SKIP() << "pages of " << page << " bytes";
  std::ifstream buddyinfo("/proc/buddyinfo");
  const std::string listed((std::istreambuf_iterator<char>(buddyinfo)),
                           std::istreambuf_iterator<char>());
  if (free_huge_pages_listed(listed) < 16) GTEST_SKIP() << "few free huge pages listed";
  settle_allocator_thresholds();  // blocks below 32 MiB come from the heap
  constexpr std::size_t kBytes = std::size_t{8} << 20;
  const std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(kBytes)),
                                                          &std::free);
  ASSERT_NE(block, nullptr);
  if (block.get() + kBytes > static_cast<char*>(sbrk(0)))
    GTEST_SKIP() << "the block is not the main heap's";
  void* mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  advise_huge_pages(block.get(), kBytes);
  advise_huge_pages(mapped, kBytes);
  EXPECT_FALSE(advised_huge(block.get() + kBytes / 2));
  EXPECT_TRUE(advised_huge(static_cast<char*>(mapped) + kBytes / 2));
  munmap(mapped, kBytes);
}

TEST(PopulatePages, AStopAskedForEndsALongRangeBetweenTwoStretches) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (page != 4096) GTEST_SKIP() << "pages of " << page << " bytes";
  constexpr std::size_t kStretch = 512;  // pages faulted in between two polls
  struct Case {
    std::size_t pages;     // of the range
    bool stops;            // whether the flag up before the call stops it
    std::size_t resident;  // pages faulted in by then
  };
  // Within one stretch nothing polls; past it, the poll before the second stretch stops it.
  for (const Case c : {Case{kStretch / 2, false, kStretch / 2}, Case{kStretch, false, kStretch},
                       Case{kStretch + 1, true, kStretch}, Case{4 * kStretch, true, kStretch}}) {
    SCOPED_TRACE(testing::Message() << c.pages << " pages");
    // The range starts on a 2 MiB boundary: a stretch faulted in as a huge page is its own.
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    const std::size_t length = c.pages * page + kHuge;
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    auto* base = reinterpret_cast<unsigned char*>((at + kHuge - 1) & ~(kHuge - 1));
    if (madvise(base, page, MADV_POPULATE_WRITE) != 0) {
      munmap(mapped, length);
      GTEST_SKIP() << "no MADV_POPULATE_WRITE";
    }
    ASSERT_EQ(madvise(base, page, MADV_DONTNEED), 0);
    set_interrupt_handler(nullptr);  // a flagged poll stops
    request_interrupt();
    bool stopped = false;
    try {
      populate_pages(base, c.pages * page);
    } catch (const Interrupted&) {
      stopped = true;
    }
    const bool still_flagged = interrupt_requested();
    clear_interrupt_request();
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(still_flagged, !c.stops);
    std::vector<unsigned char> resident(c.pages);
    ASSERT_EQ(mincore(base, c.pages * page, resident.data()), 0);
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(resident.begin(), resident.end(),
                                                     [](unsigned char r) { return r & 1; })),
              c.resident);
    munmap(mapped, length);
  }
}
#endif

}  // namespace
}  // namespace bq::support
