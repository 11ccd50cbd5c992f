/*
 * Checks views, which apply a list of subscripts to a jagged array without copying it, one
 * subscript for each level from the outermost in. A subscript keeps a level, fixes one position in
 * it, or takes a stepped slice of every list on it. A view translates each path into a path of the
 * array below, and a view of a view is merged so that it reads the original producers directly.
 * Fixed tables cover the single rules and the refusals. Seeded random arrays then compare stacked
 * views with the same views taken over a materialised copy, and leaf reads with what the structure
 * and elements say.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "container_test_helpers.h"
#include "containers/jagged_transforms.h"
#include "containers/jagged_whole.h"
#include "containers/view_plan.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/text_record.h"
#include "support/debug_writer.h"

namespace bq::containers {
namespace {

using testing::int_rows;
using testing::jagged;
using testing::jagged2;
using testing::nested_rows;
using S = JaggedSubscript;
using L = LengthAnswer;

// Builders for the subscripts. at fixes a position and removes its level; along picks the same
// position but keeps the level as a list of length 1. An empty field of slice leaves that bound or
// the step unspecified.
S all() { return {S::TakeAll{}}; }
S at(std::uint64_t i) { return {S::SingleIndex{i}}; }
S along(std::uint64_t i) { return {S::AlongStreamOfElement{i}}; }
S slice(std::optional<std::uint64_t> start, std::optional<std::uint64_t> stop,
        std::optional<std::int64_t> step) {
  return {S::TakeImage{start, stop, step}};
}

// Turns a refusal into a short word and a view into its printed form, so one table of strings can
// cover both outcomes.
std::string view_text(const DelayedJaggedArray<int>& a, std::vector<S> subscripts) {
  auto view = subscript_view(a, std::move(subscripts));
  if (!view) {
    switch (view.error()) {
      case JaggedViewError::TooManySubscripts:
        return "too many";
      case JaggedViewError::PositionOutOfRange:
        return "out of range";
      case JaggedViewError::ZeroStep:
        return "zero step";
    }
  }
  return support::debug_string(materialize_jagged(*view));
}

std::string text_of(const DelayedJaggedArray<int>& a) {
  return support::debug_string(materialize_jagged(a).data);
}

// A subscript on an inner level applies to each list there. Fixing position 0 in [[1, 2, 3], [4]]
// gives [1, 4], but position 1 is refused for the whole view because [4] does not have it.
TEST(JaggedView, SubscriptsApplyToEveryListOfTheirLevel) {
  const auto j = jagged2({{1, 2, 3}, {4}});
  const std::optional<std::uint64_t> none;
  // Larger than a signed 64-bit integer can hold, so a start turned into one would become
  // negative.
  const std::uint64_t big = std::uint64_t{10000000000000000000u};
  struct Case {
    std::vector<S> subscripts;
    std::string expected;
  };
  // Slice bounds are clamped per list and do not cause a refusal. Going down from the last
  // position and stopping before 1, [1, 2, 3] gives [3] and [4] gives []. A start far past the end
  // means the last position when going down and an empty list when going up. The smallest possible
  // step still takes the last row, then stops.
  const std::vector<Case> cases{
      {{}, "JaggedArray { data: [[1, 2, 3], [4]], dim: 2 }"},
      {{all(), at(0)}, "JaggedArray { data: [1, 4], dim: 1 }"},
      {{all(), slice(none, none, -1)}, "JaggedArray { data: [[3, 2, 1], [4]], dim: 2 }"},
      {{all(), at(1)}, "out of range"},
      {{at(0)}, "JaggedArray { data: [1, 2, 3], dim: 1 }"},
      {{at(1), at(0)}, "JaggedArray { data: 4, dim: 0 }"},
      {{at(2)}, "out of range"},
      {{all(), along(0)}, "JaggedArray { data: [[1], [4]], dim: 2 }"},
      {{all(), along(2)}, "out of range"},
      {{along(1), all()}, "JaggedArray { data: [[4]], dim: 2 }"},
      {{all(), slice(1, none, none)}, "JaggedArray { data: [[2, 3], []], dim: 2 }"},
      {{all(), slice(big, none, none)}, "JaggedArray { data: [[], []], dim: 2 }"},
      {{all(), slice(big, none, -1)}, "JaggedArray { data: [[3, 2, 1], [4]], dim: 2 }"},
      {{all(), slice(none, 1, -1)}, "JaggedArray { data: [[3], []], dim: 2 }"},
      {{slice(none, none, std::numeric_limits<std::int64_t>::min()), all()},
       "JaggedArray { data: [[4]], dim: 2 }"},
      {{slice(none, none, 0)}, "zero step"},
      {{all(), slice(none, none, 0)}, "zero step"},
      {{all(), all(), all()}, "too many"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_text(j, c.subscripts), c.expected) << support::debug_string(c.expected);
}

TEST(JaggedView, RefusalsBecomeCompilerErrors) {
  // A zero step has its own code, and its message does not mention the subscripts, so an empty
  // list is enough.
  const auto zero = jagged_view_error(JaggedViewError::ZeroStep, {});
  EXPECT_EQ(diagnostics::compiler_error_code(zero).number, 10u);
  EXPECT_EQ(diagnostics::compiler_error_message(zero),
            "The step of a slice cannot be zero.\n\nPossible fix: use a non-zero step.");
  // Both refusals share one code and one text, which prints the subscripts joined by commas.
  for (auto refusal : {JaggedViewError::PositionOutOfRange, JaggedViewError::TooManySubscripts}) {
    const auto out = jagged_view_error(
        refusal, {diagnostics::testing::text_record(":"), diagnostics::testing::text_record("1")});
    EXPECT_EQ(diagnostics::compiler_error_code(out).number, 9u);
    EXPECT_EQ(diagnostics::compiler_error_message(out),
              "Subscript [:, 1] is out of bounds for the jagged array");
  }
}

// A fixed position does not appear in the view's own paths and has to be added on the way down.
// Path [1] of the column becomes [1, 1] in the array, which holds 5, so the structure query must
// go on after the given path has run out.
TEST(JaggedView, LengthQueriesWalkFixedIndicesPastTheEndOfThePath) {
  const auto j = jagged2({{1, 2, 3}, {4, 5}});
  const auto column = *subscript_view(j, {all(), at(1)});
  EXPECT_EQ(column.depth(), 1u);
  EXPECT_EQ(column.node_at({}), L::list(2));  // the parent's root
  const std::uint64_t p1[] = {1}, p2[] = {2}, p00[] = {0, 0};
  EXPECT_EQ(column.node_at(p1), L::leaf());
  EXPECT_EQ(column.element_at(p1), 5);
  EXPECT_EQ(column.node_at(p2), L::absent());
  EXPECT_EQ(column.node_at(p00), L::absent());

  // With step -2 the list of three gives positions 2 and 0 and the list of two gives position 1,
  // so the lengths are 2 and 1. They depend on each list and cannot be stored once per level.
  const auto reversed = *subscript_view(j, {all(), slice(std::nullopt, std::nullopt, -2)});
  const std::uint64_t p0[] = {0};
  EXPECT_EQ(reversed.node_at(p0), L::list(2));  // 3, 1
  EXPECT_EQ(reversed.node_at(p1), L::list(1));  // 5
  EXPECT_EQ(text_of(reversed), "[[3, 1], [5]]");
}

// leaf_at answers empty for a path that is too short, too long or out of range. In the reversed
// view [1, 1] would map to position 1 - 1 - 1 = -1 of the row [4], so the length has to be checked
// before the position is translated.
TEST(JaggedView, LeafReadsConfirmTheStructureFirst) {
  const auto j = jagged2({{1, 2, 3}, {4}});
  const auto reversed = *subscript_view(j, {all(), slice(std::nullopt, std::nullopt, -1)});
  struct Case {
    // Points at one of the two local arrays above, which outlive the table.
    const DelayedJaggedArray<int>* array;
    std::vector<std::uint64_t> path;
    std::optional<int> leaf;
  };
  const std::vector<Case> cases{
      {&j, {0, 2}, 3},
      {&j, {1, 1}, std::nullopt},
      {&j, {0}, std::nullopt},
      {&reversed, {0, 0}, 3},
      {&reversed, {1, 0}, 4},
      {&reversed, {1, 1}, std::nullopt},
      {&reversed, {0}, std::nullopt},
      {&reversed, {0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.array->leaf_at(c.path), c.leaf);
}

// Rows and views can be taken in either order. J[1] is [[4, 5, 6]], and its column 2 is [6]; the
// first elements of J are [[1, 3], [4]], whose row 0 is [1, 3].
TEST(JaggedView, ViewsOfRowsAndRowsOfViews) {
  const auto j = jagged(nested_rows({int_rows({{1, 2}, {3}}), int_rows({{4, 5, 6}})}), 3);
  // J[1][:, 2] and J[:, :, 0][0]
  const auto row = *j.row_at(1);
  EXPECT_EQ(support::debug_string(materialize_jagged(*subscript_view(row, {all(), at(2)})).data),
            "[6]");
  const auto firsts = *subscript_view(j, {all(), all(), at(0)});
  EXPECT_EQ(support::debug_string(materialize_jagged(*firsts.row_at(0)).data), "[1, 3]");
  // three subscripts deep: a leaf read goes through each view once
  const auto deep = *subscript_view(*subscript_view(*subscript_view(j, {at(0)}), {at(1)}), {at(0)});
  EXPECT_EQ(deep.into_scalar(), 3);
}

// The array rebuilt from its materialised form: the same structure with no view inside.
DelayedJaggedArray<int> fresh(const DelayedJaggedArray<int>& a) {
  return testing::jagged(delayed_jagged_to_nested_vec(a), a.depth());
}

// Renders either result as text, with refusals as their number, so two outcomes can be compared
// including the kind of refusal.
std::string outcome(std::expected<DelayedJaggedArray<int>, JaggedViewError> v) {
  if (!v) return "error " + std::to_string(static_cast<int>(v.error()));
  return support::debug_string(materialize_jagged(*v));
}

// Seeded random arrays of depth 3 and subscripts over them.
class RandomViews {
 public:
  // Steps a linear congruential generator, whose arithmetic wraps modulo 2^64. The low bits of
  // such a generator repeat quickly, so the top 31 are used. The result lies in 0 to n - 1, and n
  // must not be 0.
  std::uint64_t draw(std::uint64_t n) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return (state_ >> 33) % n;
  }
  // Two of the five draws lead to a slice. Fixed positions run from 0 to 2, and since lists have 0
  // to 3 entries, some fit and some are refused.
  S subscript() {
    switch (draw(5)) {
      case 0:
        return all();
      case 1:
        return at(draw(3));
      case 2:
        return along(draw(3));
      default: {
        auto bound = [&]() -> std::optional<std::uint64_t> {
          const auto b = draw(5);
          return b == 4 ? std::nullopt : std::optional<std::uint64_t>(b);
        };
        const std::int64_t steps[] = {1, 2, -1, -2, 3};
        // The bounds are drawn in separate statements because the order in which function
        // arguments are evaluated is unspecified; drawing them inside the call could change the
        // sequence from one compiler to another.
        const auto start = bound();
        const auto stop = bound();
        return slice(start, stop, draw(3) == 0 ? std::nullopt : std::optional(steps[draw(5)]));
      }
    }
  }
  // Gives 0 to 3 subscripts. That never exceeds the depth of a fresh array, but it can be too many
  // for a view that has already lost a level.
  std::vector<S> subscripts() {
    std::vector<S> out;
    for (std::uint64_t k = draw(4); k > 0; --k) out.push_back(subscript());
    return out;
  }
  // Each level gets 0 to 3 entries, so empty lists turn up at every depth. Elements are numbered
  // in order and are all different, so a read from a wrong position shows up as a wrong value.
  DelayedJaggedArray<int> array() {
    std::vector<NestedVec<int>> outer;
    int next = 0;
    for (std::uint64_t i = draw(4); i > 0; --i) {
      std::vector<std::vector<int>> lists;
      for (std::uint64_t k = draw(4); k > 0; --k) {
        std::vector<int> list;
        for (std::uint64_t m = draw(4); m > 0; --m) list.push_back(next++);
        lists.push_back(list);
      }
      outer.push_back(int_rows(lists));
    }
    return jagged(nested_rows(std::move(outer)), 3);
  }

 private:
  // The fixed start makes each run draw the same cases. Every draw advances it, so an added or
  // removed draw changes all the cases after it.
  std::uint64_t state_ = 12345;
};

TEST(JaggedView, ViewsOfViewsReadAsViewsOfTheMaterialisedView) {
  // Random arrays of depth 3 and random pairs of subscript lists: the composed view must
  // answer as the second view taken over the first view materialised.
  RandomViews random;
  // Counts the trials in which both ways produced an array. Without it the test could pass on
  // refusals alone.
  int compared = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const auto j = random.array();
    const std::vector<S> first = random.subscripts();
    const std::vector<S> second = random.subscripts();
    auto v1 = subscript_view(j, first);
    // A refused first view leaves nothing to stack a second one on.
    if (!v1) continue;
    const std::string composed = outcome(subscript_view(*v1, second));
    const std::string reference = outcome(subscript_view(fresh(*v1), second));
    EXPECT_EQ(composed, reference) << "trial " << trial;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with "error".
    if (composed == reference && composed.rfind("error", 0) != 0) ++compared;
  }
  EXPECT_GT(compared, 100);
}

// Every path of up to four positions below 4, the empty one included.
std::vector<std::vector<std::uint64_t>> small_paths() {
  std::vector<std::vector<std::uint64_t>> out{{}};
  // Each round extends the paths of the previous length, which lie between start and end. The
  // lengths 0 to 4 give 1 + 4 + 16 + 64 + 256 = 341 paths.
  for (std::size_t start = 0; out.back().size() < 4;) {
    const std::size_t end = out.size();
    for (std::size_t i = start; i < end; ++i)
      for (std::uint64_t k = 0; k < 4; ++k) {
        // Copied before the append, since push_back may move the storage of the list being read.
        // The loop uses indexes and a saved end for the same reason.
        auto longer = out[i];
        longer.push_back(k);
        out.push_back(std::move(longer));
      }
    start = end;
  }
  return out;
}

TEST(JaggedView, LeafReadsThroughStackedViewsAnswerAsTheStructureDoes) {
  // A leaf read through views over stored rows walks the rows once; over a root that computes
  // its elements it maps the path and asks the root. Both must give what the view's structure
  // and elements give, on every path (shorter, longer and out of range ones included).
  RandomViews random;
  const auto paths = small_paths();
  int leaves = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const auto stored = random.array();
    // The identity function keeps the elements and the structure but makes the root compute its
    // values, so leaf reads take the other route.
    const auto computed = map_elements(stored, [](int x) { return x; });
    std::optional<DelayedJaggedArray<int>> over_stored = stored;
    std::optional<DelayedJaggedArray<int>> over_computed = computed;
    for (int stack = 0; stack < 3 && over_stored; ++stack) {
      const std::vector<S> subscripts = random.subscripts();
      auto a = subscript_view(*over_stored, subscripts);
      auto b = subscript_view(*over_computed, subscripts);
      // Both views must accept or refuse the same subscripts. The test stops otherwise, because
      // the code below opens both once the first has succeeded.
      ASSERT_EQ(a.has_value(), b.has_value());
      if (!a) break;
      over_stored = std::move(*a);
      over_computed = std::move(*b);
      for (const auto& path : paths) {
        // The expected value comes from the structure first and the element second; an element is
        // asked for only where the structure reports a leaf.
        const std::optional<int> expected = over_stored->node_at(path).is_leaf()
                                                ? std::optional(over_stored->element_at(path))
                                                : std::nullopt;
        EXPECT_EQ(over_stored->leaf_at(path), expected) << "trial " << trial;
        EXPECT_EQ(over_computed->leaf_at(path), expected) << "trial " << trial;
        leaves += expected.has_value();
      }
    }
  }
  // Makes sure enough of the paths ended on a real leaf, as two empty answers would agree as well.
  EXPECT_GT(leaves, 500);
}

TEST(JaggedView, ComposedViewsKeepOneLevelOfIndirection) {
  const auto j = jagged2({{1, 2, 3}, {4, 5}});
  const auto reversed = *subscript_view(j, {all(), slice(std::nullopt, std::nullopt, -1)});
  // The reversed rows are [3, 2, 1] and [5, 4], so the tail is [[2, 1], [4]] and its row 0 is [2,
  // 1]. Position 1 is then refused across the tail, because the merged view must use the tail's
  // length 1 and not the original length 2.
  const auto tail = *subscript_view(reversed, {all(), slice(1, std::nullopt, std::nullopt)});
  const auto picked = *subscript_view(tail, {at(0)});
  EXPECT_EQ(support::debug_string(materialize_jagged(picked).data), "[2, 1]");
  EXPECT_EQ(subscript_view(tail, {all(), at(1)}).error(), JaggedViewError::PositionOutOfRange);
  // Checked first because the next expectation reads through this pointer. Comparing addresses
  // shows that three stacked views refer to the original producer itself and not to one another.
  ASSERT_NE(picked.length_producer()->view(), nullptr);
  // the root the composed view reads is the original array's producer
  EXPECT_EQ(picked.length_producer()->view()->root.get(),
            static_cast<const void*>(j.length_producer().get()));
}

}  // namespace
}  // namespace bq::containers
