// Binder patterns: counting positions, name hints, reading and closing named patterns.
#include <gtest/gtest.h>

#include "ast/pattern_ops.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// Hint texts of a bound-name table, "-" for an absent entry.
std::vector<std::string> hint_texts(const std::vector<NameHint>& table) {
  std::vector<std::string> out;
  for (const NameHint& hint : table) {
    // An absent hint still takes a slot, written "-", so the index in the result stays the bound
    // position and gaps can be compared.
    out.push_back(hint ? std::string(hint->inner.name.text()) : "-");
  }
  return out;
}

// Three readers of one pattern must agree: the count, the hint table and the collected names.
// Tables are indexed by position, not by visit order.
TEST(PatternCount, CountsAndBoundNames) {
  struct Case {
    const char* label;
    PatternRef<L> pattern;
    std::uint64_t count;
    std::vector<std::string> names;
  };
  // The count is the highest position plus one, not the number of binders: position 3 alone gives
  // 4, with three absent entries before it. Free variables add nothing. When two binders share a
  // position the later one decides, even if it has no hint and so erases the earlier name.
  const std::vector<Case> cases = {
      {"bvar 0", pbvar(0, "a"), 1, {"a"}},
      {"bvar 3 alone", pbvar(3, "d"), 4, {"-", "-", "-", "d"}},
      {"lone fvar", pfvar("x"), 0, {}},
      {"empty tuple", ptuple({}), 0, {}},
      {"shared position, last wins", ptuple({pbvar(0, "a"), pbvar(0, "b")}), 1, {"b"}},
      {"shared position, absent last", ptuple({pbvar(0, "a"), pbvar(0)}), 1, {"-"}},
      {"nested", ptuple({pbvar(1, "p"), ptuple({pbvar(0, "q"), pfvar("x")})}), 2, {"q", "p"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pattern_var_count(c.pattern->inner), c.count) << c.label;
    EXPECT_EQ(hint_texts(pattern_bound_names(c.pattern->inner)), c.names) << c.label;
    std::vector<std::string> collected;
    for (const auto& name : collect_pattern_bound_names(*c.pattern)) {
      collected.push_back(name ? std::string(name->text()) : "-");
    }
    EXPECT_EQ(collected, c.names) << c.label;
  }
}

// Names come out in the order the members are visited, here positions 1, 0, 2, unlike the table
// above, which is sorted by position. The free variable "x" yields no entry, while the unnamed
// binder at 2 yields one with an absent hint.
TEST(PatternNames, DepthFirstInMemberOrder) {
  const auto pattern = ptuple({pbvar(1, "p"), ptuple({pbvar(0, "q"), pfvar("x")}), pbvar(2)});
  const auto names = pattern_names_iter(pattern->inner);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].first, 1u);
  EXPECT_EQ(names[1].first, 0u);
  EXPECT_EQ(names[2].first, 2u);
  EXPECT_FALSE(names[2].second.has_value());
}

TEST(PatternFreeVarNames, DistinctNamedVariablesOnly) {
  struct Case {
    const char* label;
    PatternRef<L> pattern;
    // Absent means the pattern is refused, for a repeated name or a bound position at any depth.
    // An empty list is a valid answer, as for the empty tuple.
    std::optional<std::vector<const char*>> names;
  };
  const std::vector<Case> cases = {
      {"(x, y)", ptuple({pfvar("x"), pfvar("y")}), std::vector<const char*>{"x", "y"}},
      {"(x, (y, x))", ptuple({pfvar("x"), ptuple({pfvar("y"), pfvar("x")})}), std::nullopt},
      {"(x, bvar 0)", ptuple({pfvar("x"), pbvar(0)}), std::nullopt},
      {"x", pfvar("x"), std::vector<const char*>{"x"}},
      {"()", ptuple({}), std::vector<const char*>{}},
      {"bvar 0", pbvar(0), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = pattern_free_var_names(c.pattern->inner);
    // Must stop the test on a mismatch, since both optionals are dereferenced below on the
    // strength of this check.
    ASSERT_EQ(got.has_value(), c.names.has_value()) << c.label;
    if (!got) continue;
    std::vector<support::Symbol> expected;
    for (const char* n : *c.names) expected.push_back(sym(n));
    EXPECT_EQ(*got, expected) << c.label;
  }
}

// Offsets and hints of the BVar members of a closed tuple pattern.
std::vector<std::pair<std::uint64_t, std::string>> bvars_of(const Pattern<L>& p) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (const auto& [pos, hint] : pattern_names(p)) {
    out.emplace_back(pos, hint ? std::string(hint->inner.name.text()) : "-");
  }
  return out;
}

TEST(AbstractPattern, ClosesListedNamesAfterExistingPositions) {
  using Bv = std::vector<std::pair<std::uint64_t, std::string>>;
  const auto xy = ptuple({pfvar("x"), pfvar("y")});
  // A name's position is its index in the list given, while the result is read in member order: y
  // is listed first and gets 0, x gets 1.
  EXPECT_EQ(bvars_of(abstract_pattern_free_vars<L>(xy->inner, std::vector{sym("y"), sym("x")})),
            (Bv{{1, "x"}, {0, "y"}}));
  // A repeated name takes no position of its own: x, x, y number x as 0 and y as 1, not 2.
  EXPECT_EQ(
      bvars_of(abstract_pattern_free_vars<L>(xy->inner, std::vector{sym("x"), sym("x"), sym("y")})),
      (Bv{{0, "x"}, {1, "y"}}));

  // A listed name that does not occur leaves the pattern equal to its input, with its variables
  // still free.
  const auto unchanged = abstract_pattern_free_vars<L>(xy->inner, std::vector{sym("z")});
  EXPECT_EQ(unchanged, xy->inner);
  EXPECT_TRUE(pattern_free_var_names(unchanged).has_value());

  // New positions start after those already bound: position 0 is taken, so the count is 1 and x,
  // at index 0 of the list, becomes 1 + 0.
  const auto mixed = ptuple({pbvar(0, "a"), pfvar("x")});
  EXPECT_EQ(bvars_of(abstract_pattern_free_vars<L>(mixed->inner, std::vector{sym("x")})),
            (Bv{{0, "a"}, {1, "x"}}));
}

// The variable turned binder keeps the span of the member it replaces, but its hint is made from a
// bare symbol and so carries no span.
TEST(AbstractPattern, NewHintsHaveNoSpanButMemberSpansStay) {
  const auto pattern = ptuple({pfvar("x", span_at(4))}, span_at(5));
  const auto closed = abstract_pattern_free_vars<L>(pattern->inner, std::vector{sym("x")});
  const auto* tuple = closed.get_if<Pat::Tuple>();
  ASSERT_NE(tuple, nullptr);
  ASSERT_EQ(tuple->patterns.size(), 1u);
  EXPECT_EQ(tuple->patterns[0]->src_span, span_at(4));
  const auto* b = tuple->patterns[0]->inner.get_if<Pat::BVar>();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->name_hint.has_value());
  EXPECT_TRUE(b->name_hint->src_span.is_none());
}

}  // namespace
}  // namespace bq::ast
