#include "compiler/hints/side_keys.h"

#include <cstdint>
#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace bq::compiler {
namespace {

// Each range is checked against a plain set of the keys held: ranges within a word, across
// words and past the bits grown, of either kind.
TEST(SideKeys, AnyAgreesWithASetOfTheKeys) {
  const std::pair<std::uint64_t, unsigned> held[] = {{0, 1}, {31, 0}, {32, 1}, {95, 0}, {700, 1}};
  SideKeys keys;
  EXPECT_TRUE(keys.empty());
  std::set<std::pair<std::uint64_t, unsigned>> plain;
  for (const auto& [id, kind] : held) {
    EXPECT_TRUE(keys.insert(id, kind));
    plain.insert({id, kind});
  }
  EXPECT_FALSE(keys.insert(31, 0));
  EXPECT_TRUE(keys.contains(31, 0));
  EXPECT_FALSE(keys.contains(31, 1));
  EXPECT_FALSE(keys.contains(5000, 0));
  for (unsigned kind : {0u, 1u})
    for (std::uint64_t first : {0, 1, 30, 31, 32, 33, 64, 95, 96, 699, 701})
      for (std::uint64_t end : {0, 1, 2, 31, 32, 33, 34, 95, 96, 97, 700, 701, 100000}) {
        bool expected = false;
        for (const auto& [id, k] : plain)
          expected = expected || (k == kind && first <= id && id < end);
        EXPECT_EQ(keys.any(kind, first, end), expected)
            << "kind " << kind << " [" << first << ", " << end << ")";
      }
}

}  // namespace
}  // namespace bq::compiler
