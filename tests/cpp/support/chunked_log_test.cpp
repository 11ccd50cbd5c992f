// The append-only log: every entry read back where it was written, at the chunk boundaries of
// the doubling first chunks and of the full ones, and never moved by the appends after it; the
// log that grows at both ends likewise, its windows read in order across the two ends; either
// cut back and grown again as if it had never been longer.
#include "support/chunked_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bq::support {
namespace {

template <std::size_t Bits>
void expect_entries_stay_where_written(std::size_t count) {
  ChunkedLog<std::uint64_t, Bits> log;
  std::vector<const std::uint64_t*> where;
  for (std::size_t k = 0; k < count; ++k) {
    log.push_back(k * 7 + 1);
    where.push_back(&log[k]);
  }
  ASSERT_EQ(log.size(), count);
  for (std::size_t k = 0; k < count; ++k) {
    ASSERT_EQ(log[k], k * 7 + 1) << "entry " << k << " of a log of chunks of 2^" << Bits;
    ASSERT_EQ(&log[k], where[k]) << "entry " << k << " moved";
  }
}

TEST(ChunkedLog, EntriesReadBackAcrossEveryKindOfChunkBoundary) {
  // Full chunks no longer than the first; one doubling chunk; many doubling chunks.
  expect_entries_stay_where_written<4>(100);
  expect_entries_stay_where_written<5>(200);
  expect_entries_stay_where_written<12>(3 * 4096 + 17);
  // Lengths ending just before, at and after a boundary.
  for (const std::size_t count : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 4095u, 4096u, 4097u})
    expect_entries_stay_where_written<12>(count);
}

// The entries of a prefix, read a chunk's stretch at a time.
template <std::size_t Bits>
std::vector<std::uint64_t> read_stretches(const ChunkedLog<std::uint64_t, Bits>& log,
                                          std::size_t count) {
  std::vector<std::uint64_t> out;
  log.for_each_stretch(count, [&](std::span<const std::uint64_t> stretch) {
    EXPECT_FALSE(stretch.empty());
    out.insert(out.end(), stretch.begin(), stretch.end());
  });
  return out;
}

TEST(ChunkedLog, ABulkAppendIsThePushesItStandsFor) {
  // Appended to logs of lengths on either side of the doubling and full chunks' boundaries, by
  // lengths that cross one or several of them.
  for (const std::size_t before : {0u, 1u, 15u, 16u, 17u, 40u, 63u, 64u}) {
    for (const std::size_t added : {0u, 1u, 16u, 47u, 48u, 49u, 200u}) {
      ChunkedLog<std::uint64_t, 5> bulk, pushed;
      std::vector<std::uint64_t> values;
      for (std::size_t k = 0; k < before + added; ++k) values.push_back(k * 3 + 2);
      for (std::size_t k = 0; k < before; ++k) bulk.push_back(values[k]);
      bulk.append(std::span<const std::uint64_t>(values).subspan(before));
      for (const std::uint64_t v : values) pushed.push_back(v);
      ASSERT_EQ(bulk.size(), values.size());
      for (std::size_t k = 0; k < values.size(); ++k)
        ASSERT_EQ(bulk[k], pushed[k]) << before << " then " << added << ", entry " << k;
      ASSERT_EQ(read_stretches(bulk, bulk.size()), values);
      ASSERT_EQ(read_stretches(bulk, before), std::vector(values.begin(), values.begin() + before));
    }
  }
}

TEST(ChunkedLog, APrefixAppendedToItsOwnLogWhileItIsRead) {
  // Each stretch read is appended to the log it is read from, crossing into fresh chunks.
  for (const std::size_t count : {1u, 16u, 33u, 100u}) {
    ChunkedLog<std::uint64_t, 5> log;
    std::vector<std::uint64_t> expected;
    for (std::size_t k = 0; k < count; ++k) {
      log.push_back(k + 1);
      expected.push_back(k + 1);
    }
    const std::size_t prefix = count / 2 + 1;
    log.for_each_stretch(prefix,
                         [&](std::span<const std::uint64_t> stretch) { log.append(stretch); });
    for (std::size_t k = 0; k < prefix; ++k) expected.push_back(k + 1);
    ASSERT_EQ(read_stretches(log, log.size()), expected) << count;
  }
}

TEST(ChunkedLog, ATruncatedLogGrowsAsIfItHadNeverBeenLonger) {
  // Cut at and around the doubling and full chunks' boundaries, then grown past where it was:
  // the entries kept stay where they were, and the log reads as the pushes it was given.
  for (const std::size_t length : {0u, 1u, 16u, 33u, 64u, 130u}) {
    for (const std::size_t kept : {0u, 1u, 15u, 16u, 17u, 32u, 33u, 64u, 65u, 130u}) {
      if (kept > length) continue;
      ChunkedLog<std::uint64_t, 5> log, pushed;
      for (std::size_t k = 0; k < length; ++k) log.push_back(k);
      const std::uint64_t* first = length > 0 ? &log[0] : nullptr;
      log.truncate(kept);
      ASSERT_EQ(log.size(), kept);
      if (kept > 0) {
        ASSERT_EQ(&log[0], first);
      }
      for (std::size_t k = 0; k < kept; ++k) pushed.push_back(k);
      for (std::size_t k = 0; k < 100; ++k) {
        log.push_back(1000 + k);
        pushed.push_back(1000 + k);
      }
      ASSERT_EQ(read_stretches(log, log.size()), read_stretches(pushed, pushed.size()))
          << length << " cut to " << kept;
    }
  }
}

TEST(TwoEndedLog, AWindowKeptAloneBecomesTheWholeLog) {
  // Entry k holds k, from -40 to 40; each window kept, then both ends grown again.
  struct Case {
    std::ptrdiff_t first, last;
    bool whole;
  };
  for (const Case c : {Case{-40, 40, true}, Case{-3, 5, true}, Case{0, 0, true}, Case{-40, 0, true},
                       Case{-20, -10, false}, Case{10, 20, false}}) {
    TwoEndedLog<std::int64_t, 4> log;
    for (std::int64_t k = 0; k < 40; ++k) {
      log.push_back(k);
      log.push_front(-k - 1);
    }
    ASSERT_EQ(log.keep_only(c.first, c.last), c.whole) << c.first << " " << c.last;
    for (std::ptrdiff_t k = c.first; k < c.last; ++k) ASSERT_EQ(log[k], k);
    if (!c.whole) continue;
    ASSERT_EQ(log.begin(), c.first);
    ASSERT_EQ(log.end(), c.last);
    log.push_back(c.last);
    log.push_front(c.first - 1);
    for (std::ptrdiff_t k = log.begin(); k < log.end(); ++k) ASSERT_EQ(log[k], k);
  }
}

TEST(TwoEndedLog, WindowsReadInOrderAcrossBothEndsAsTheyGrow) {
  // Entry k holds k; the ends grow in turn by runs that cross the chunks and the reader's buffer
  // (256 entries), and every window read is the numbers it spans.
  for (const std::size_t run : {1u, 7u, 300u}) {
    TwoEndedLog<std::int64_t, 5> log;
    std::vector<const std::int64_t*> where;
    for (std::size_t round = 0; round < 6; ++round) {
      for (std::size_t k = 0; k < run; ++k) {
        if (round % 2 == 0)
          log.push_back(log.end());
        else
          log.push_front(log.begin() - 1);
      }
      where.push_back(&log[log.begin()]);
      where.push_back(&log[log.end() - 1]);
    }
    for (std::ptrdiff_t k = log.begin(); k < log.end(); ++k) ASSERT_EQ(log[k], k);
    const std::ptrdiff_t length = log.end() - log.begin();
    for (const std::ptrdiff_t first :
         {log.begin(), log.begin() + 1, std::ptrdiff_t{-1}, std::ptrdiff_t{0}, log.end() - 1}) {
      for (const std::ptrdiff_t count :
           {std::ptrdiff_t{0}, std::ptrdiff_t{1}, std::ptrdiff_t{257}, length}) {
        const std::size_t taken = static_cast<std::size_t>(std::min(count, log.end() - first));
        std::vector<std::int64_t> read;
        log.for_each_stretch(first, taken, [&](std::span<const std::int64_t> stretch) {
          EXPECT_FALSE(stretch.empty());
          read.insert(read.end(), stretch.begin(), stretch.end());
        });
        ASSERT_EQ(read.size(), taken) << run << " " << first;
        for (std::size_t k = 0; k < taken; ++k)
          ASSERT_EQ(read[k], first + static_cast<std::ptrdiff_t>(k)) << run << " " << first;
      }
    }
    // The first and last entries of each round never moved.
    for (const std::int64_t* entry : where) ASSERT_EQ(&log[*entry], entry);
  }
}

}  // namespace
}  // namespace bq::support
