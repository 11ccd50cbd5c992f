// The append-only log: every entry read back where it was written, at the chunk boundaries of
// the doubling first chunks and of the full ones, and never moved by the appends after it.
#include "support/chunked_log.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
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

}  // namespace
}  // namespace bq::support
