#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/constraint_map.h"

namespace bq::model {
namespace {

// Names made in an order, each placed by the search from the root or, every other one, just
// before the first entry past it (as a loop's row is placed beside the name met last): the
// entries read in the names' byte order both ways, are found, and the tree stays balanced.
TEST(ConstraintMap, PlacedNamesReadInOrderAndStayBalanced) {
  auto numbered = [](const std::string& stem, int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(stem + std::to_string(k));
    return names;
  };
  std::vector<std::string> shuffled = numbered("r", 3000);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::vector<std::string> descending = numbered("d", 3000);
  std::sort(descending.rbegin(), descending.rend());
  std::vector<std::string> ascending = descending;
  std::reverse(ascending.begin(), ascending.end());
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a loop's names", numbered("c", 3000)},
      {"ascending", ascending},
      {"descending", descending},
      {"shuffled", shuffled},
      {"repeats and the empty name", {"b", "", "a", "b", "", "ab", "a"}},
  };
  for (const auto& [what, names] : cases) {
    SCOPED_TRACE(what);
    ConstraintMap map;
    std::set<std::string> expected;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string& name = names[k];
      const bool fresh = expected.insert(name).second;
      if (k % 2 == 0 || !fresh) {
        EXPECT_EQ(map.try_emplace(name).second, fresh) << name;
        continue;
      }
      auto at = std::find_if(map.begin(), map.end(),
                             [&](const auto& entry) { return entry.first > name; });
      EXPECT_EQ(map.emplace_before(at, name)->first, name);
    }
    ASSERT_EQ(map.size(), expected.size());
    EXPECT_TRUE(
        std::equal(map.begin(), map.end(), expected.begin(), expected.end(),
                   [](const auto& entry, const std::string& name) { return entry.first == name; }));
    auto back = map.end();
    for (auto name = expected.rbegin(); name != expected.rend(); ++name)
      ASSERT_EQ((--back)->first, *name);
    EXPECT_EQ(back, map.begin());
    for (const std::string& name : expected) EXPECT_EQ(map.find(name)->first, name);
    EXPECT_FALSE(map.contains("never added"));
    EXPECT_LE(map.height(), 2 * std::bit_width(map.size() + 1));
  }
}

// A copy holds the same names apart from its source; a move leaves the source empty and
// usable; a name not held is out of range.
TEST(ConstraintMap, CopiesMovesAndMissingNames) {
  ConstraintMap map;
  for (const char* name : {"b", "a", "c"}) map.try_emplace(name);
  ConstraintMap copy = map;
  copy.try_emplace("d");
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_EQ(std::prev(copy.end())->first, "d");
  ConstraintMap moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from map is empty
  EXPECT_EQ(copy.begin(), copy.end());
  copy.try_emplace("e");
  EXPECT_EQ(copy.begin()->first, "e");
  EXPECT_EQ(moved.size(), 4u);
  copy = moved;
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_THROW(static_cast<void>(map.at("d")), std::out_of_range);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.emplace_before(map.end(), "z")->first, "z");
}

}  // namespace
}  // namespace bq::model
