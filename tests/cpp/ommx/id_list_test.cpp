// Id lists held as runs: the same ids, order and bytes as the plain list they stand for.
#include "ommx/id_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ommx/wire_writer.h"

namespace bq::ommx {
namespace {

// first + count must not pass the largest 64-bit value, or the loop ends at once; the case ending
// at UINT64_MAX therefore spells out its ids.
std::vector<std::uint64_t> run(std::uint64_t first, std::uint64_t count) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = first; id < first + count; ++id) ids.push_back(id);
  return ids;
}

std::vector<std::uint64_t> joined(std::vector<std::vector<std::uint64_t>> parts) {
  std::vector<std::uint64_t> ids;
  for (const auto& part : parts) ids.insert(ids.end(), part.begin(), part.end());
  return ids;
}

TEST(IdList, WritesTheBytesOfThePackedListOfItsIds) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> ids;
    // A run breaks wherever an id is not one more than the id before it, so {4, 5, 5, 6} makes
    // two.
    std::size_t runs;
    // Strictly ascending: a repeat makes it false.
    bool ascending;
  };
  // A varint byte carries 7 bits, so five bytes reach 2^35 - 1 and the run from big - 2 crosses
  // into six.
  const std::uint64_t big = std::uint64_t{1} << 35;
  const std::vector<Case> cases = {
      {"empty", {}, 0, true},
      {"one id, 0", {0}, 1, true},
      {"a run across one byte and two", run(100, 60), 1, true},
      {"a run across two bytes and three", run(16380, 10), 1, true},
      {"a run across four bytes and five", run((std::uint64_t{1} << 28) - 3, 6), 1, true},
      {"a run past five bytes", run(big - 2, 4), 1, true},
      {"a long run from one byte to three", run(0, 70000), 1, true},
      {"a long run from three bytes to four, off the blocks of 128",
       run((std::uint64_t{1} << 21) - 1000, 5000), 1, true},
      {"runs with gaps", joined({run(0, 5), run(7, 3), run(200, 2)}), 3, true},
      {"runs descending", joined({run(50, 3), run(10, 3)}), 2, false},
      {"a repeat", {4, 5, 5, 6}, 2, false},
      {"scattered", {9, 3, 12, 1}, 4, false},
      {"the largest id", {UINT64_MAX - 1, UINT64_MAX}, 1, true},
  };
  for (const Case& c : cases) {
    const IdList list(c.ids);
    EXPECT_EQ(list.to_vector(), c.ids) << c.what;
    EXPECT_EQ(list.size(), c.ids.size()) << c.what;
    EXPECT_EQ(list.runs().size(), c.runs) << c.what;
    EXPECT_EQ(list.ascending(), c.ascending) << c.what;
    WireWriter plain;
    // The plain list writes the reference bytes, and the size check below counts the whole field,
    // not just its payload.
    plain.packed_uint64_field(3, c.ids);
    const std::string expected = plain.take();
    WireWriter from_runs;
    list.write_packed_field(from_runs, 3);
    EXPECT_EQ(from_runs.take(), expected) << c.what;
    EXPECT_EQ(list.packed_field_size(), expected.size()) << c.what;
  }
}

TEST(IdList, RunsAppendedOneAfterAnotherJoin) {
  IdList list;
  // 10 to 14, then 15, then 16 to 19 continue one another and join; the empty run at 30 adds none,
  // and 2 starts a second run.
  list.append_run(10, 5);
  list.push_back(15);
  list.append_run(16, 4);
  list.append_run(30, 0);
  list.append_run(2, 2);
  EXPECT_EQ(list.runs().size(), 2u);
  EXPECT_EQ(list.to_vector(), joined({run(10, 10), run(2, 2)}));
  EXPECT_EQ(list, IdList(joined({run(10, 10), run(2, 2)})));
  EXPECT_EQ(list.front(), 10u);
  // The last id in list order, not the largest.
  EXPECT_EQ(list.back(), 3u);
}

}  // namespace
}  // namespace bq::ommx
