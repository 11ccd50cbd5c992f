// A tree's wraps are found however far back, the latest written alike, as a scan of every one
// finds them, on the fast road and the general one: factors new at every level, met again a
// few levels on and far past the last few, -0.0 beside 0.0, integers beside equal floats, and
// wraps of one value written at other places (one fingerprint, told apart by the wraps
// themselves), in a store grown in place, in copies of it and across the two roads in turn.
// A wrap looked up from the node it is written as, without being made, takes the id the wrap
// made of that node takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ast/term_sum_builder.h"
#include "ast/term_tree.h"
#include "support/fast_roads.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// Spans are told apart by their cells: the places of the wraps' parts, made once.
const SrcSpan& place(std::uint64_t line) {
  static const std::vector<SrcSpan> places = [] {
    std::vector<SrcSpan> made;
    for (std::uint64_t k = 0; k < 5; ++k) made.push_back(span_at(k));
    return made;
  }();
  return places.at(line);
}

TermWrap scaling_wrap(double factor, bool as_integer, std::uint64_t line) {
  const Ref literal = as_integer ? int_lit(static_cast<std::int64_t>(factor), place(line))
                                 : float_lit(factor, place(line));
  return TermWrap{WrapForm::TimesConstant, place(1), place(2), {}, literal};
}

// The wrap of level `k`: a drifting factor at most levels, others met again 7, 40, 63-65 or
// 1001 levels on, a signed zero, an integer, and a value written at a second place.
TermWrap level_wrap(std::uint32_t k) {
  switch (k % 13) {
    case 0:
      return scaling_wrap(k % 2 ? -0.0 : 0.0, false, 3);
    case 1:
      return scaling_wrap(static_cast<double>(k % 5), k % 3 == 0, 3);
    case 2:
      return scaling_wrap(1 + static_cast<double>(k % 7) * 1e-7, false, 3);
    case 3:
      return scaling_wrap(1 + static_cast<double>(k % (63 + k % 3)) * 1e-9, false, 3);
    case 4:
      return scaling_wrap(1 + static_cast<double>(k % 40) * 1e-8, false, 3 + k % 2);
    case 5:
      return scaling_wrap(2 + static_cast<double>(k % 1001) * 1e-7, false, 3);
    default:
      return scaling_wrap(1 + static_cast<double>(k) * 1e-7, false, 3);
  }
}

std::vector<TermWrap> level_wraps(std::uint32_t from, std::uint32_t to) {
  std::vector<TermWrap> wraps;
  for (std::uint32_t k = from; k < to; ++k) wraps.push_back(level_wrap(k));
  return wraps;
}

// The id each wrap of `wraps` takes in `steps`, on the general road alone when `general`.
std::vector<std::uint32_t> ids_taken(TermSteps& steps, const std::vector<TermWrap>& wraps,
                                     bool general) {
  support::fast_road_state.general_only.store(general);
  std::vector<std::uint32_t> ids;
  for (const TermWrap& w : wraps) ids.push_back(steps.wrap_for(w));
  support::fast_road_state.general_only.store(false);
  return ids;
}

// What a store of `known` wraps gives each of `wraps`: the latest one written alike, or a new
// one, every wrap compared.
std::vector<std::uint32_t> ids_of_every_wrap_compared(std::vector<TermWrap> known,
                                                      const std::vector<TermWrap>& wraps) {
  std::vector<std::uint32_t> ids;
  for (const TermWrap& w : wraps) {
    auto id = static_cast<std::uint32_t>(known.size());
    for (std::uint32_t k = id; k-- > 0;) {
      if (same_wrap(known[k], w)) {
        id = k;
        break;
      }
    }
    if (id == known.size()) known.push_back(w);
    ids.push_back(id);
  }
  return ids;
}

// The wraps a store holds once given `wraps`, in order: each one not written alike before.
std::vector<TermWrap> stored_wraps(const std::vector<TermWrap>& wraps) {
  const std::vector<std::uint32_t> ids = ids_of_every_wrap_compared({}, wraps);
  std::vector<TermWrap> stored;
  for (std::size_t k = 0; k < wraps.size(); ++k)
    if (ids[k] == stored.size()) stored.push_back(wraps[k]);
  return stored;
}

TEST(TermWrapIndex, FindsTheLatestWrapWrittenAlikeHoweverFarBack) {
  const std::vector<TermWrap> wraps = level_wraps(0, 3000);
  const std::vector<std::uint32_t> expected = ids_of_every_wrap_compared({}, wraps);
  for (const bool general : {false, true}) {
    TermSteps steps;
    const std::vector<std::uint32_t> ids = ids_taken(steps, wraps, general);
    EXPECT_EQ(ids, expected) << "general road: " << general;
    // The factor met again 1001 levels on takes the wrap written then.
    EXPECT_EQ(ids[5 + 1001], ids[5]);
    EXPECT_EQ(ids[5 + 2002], ids[5]);
  }
}

TEST(TermWrapIndex, CopiesAndStoresSearchedOnBothRoadsFindWhatEveryWrapComparedFinds) {
  const std::vector<TermWrap> first = level_wraps(0, 150);
  const std::vector<TermWrap> later = level_wraps(140, 1400);
  TermSteps store;
  ids_taken(store, first, false);
  // A copy holds every wrap but no index; it makes its own once searched, as the store does.
  const std::shared_ptr<TermSteps> copy = store.copy_prefix(0);
  const std::vector<std::uint32_t> expected =
      ids_of_every_wrap_compared(stored_wraps(first), later);
  EXPECT_EQ(ids_taken(*copy, later, false), expected);
  EXPECT_EQ(ids_taken(store, later, false), expected);
  // A store searched on the general road for a few levels now and then (most stretches fewer
  // than its index has room for) finds the wraps added there afterwards.
  TermSteps mixed;
  ids_taken(mixed, first, false);
  std::vector<TermWrap> given = first;
  for (std::uint32_t k = 150; k < 600; k += 3) {
    const std::vector<TermWrap> stretch = level_wraps(k, k + 3);
    const std::vector<std::uint32_t> ids = ids_taken(mixed, stretch, true);
    EXPECT_EQ(ids_taken(mixed, stretch, false), ids) << "levels from " << k;
    given.insert(given.end(), stretch.begin(), stretch.end());
  }
  EXPECT_EQ(ids_taken(mixed, later, false), ids_of_every_wrap_compared(stored_wraps(given), later));
}

// The wrap nodes a loop's terms are written in: scalings on either side and quotients by one
// literal cell met again and by other cells of the same value, with a span (the node kept) or
// without (the number kept alone), signed zeros, integers beside equal floats, other places of
// the operator, and negations.
std::vector<Ref> wrap_nodes() {
  const Ref x = fvar("x");
  const Ref shared = float_lit(2.5, place(3));
  const auto scaled = [&](Ref literal, bool literal_first, BinaryNumericOp op, std::uint64_t line) {
    Ref lhs = literal_first ? literal : x;
    Ref rhs = literal_first ? x : literal;
    return located_expr<LatexPhase>(
        LatexExpr::OverloadedBinaryNumeric{
            Located<BinaryNumericOp>{op, place(line)}, std::move(lhs), std::move(rhs), {}},
        place(2));
  };
  const auto negated = [&](std::uint64_t line) {
    return located_expr<LatexPhase>(
        LatexExpr::OverloadedUnaryNumeric{
            Located<UnaryNumericOp>{UnaryNumericOp::Neg, place(line)}, x, {}},
        place(2));
  };
  std::vector<Ref> nodes;
  for (int round = 0; round < 3; ++round) {
    for (const BinaryNumericOp op : {BinaryNumericOp::Mul, BinaryNumericOp::Div}) {
      nodes.push_back(scaled(shared, false, op, 1));
      nodes.push_back(scaled(float_lit(2.5, place(3)), false, op, 1));
      nodes.push_back(scaled(float_lit(2.5), false, op, 1));
      nodes.push_back(scaled(float_lit(-0.0), false, op, 1));
      nodes.push_back(scaled(float_lit(0.0), false, op, 1));
      nodes.push_back(scaled(float_lit(0.0, place(3)), false, op, 1));
      nodes.push_back(scaled(int_lit(3), false, op, 1));
      nodes.push_back(scaled(float_lit(3.0), false, op, 1));
      nodes.push_back(scaled(int_lit(3, place(4)), false, op, 1));
      nodes.push_back(scaled(shared, false, op, 4));
    }
    nodes.push_back(scaled(shared, true, BinaryNumericOp::Mul, 1));
    nodes.push_back(scaled(float_lit(2.5), true, BinaryNumericOp::Mul, 1));
    nodes.push_back(negated(1));
    nodes.push_back(negated(4));
    // Enough values of their own that the store is searched through its index too.
    for (int k = 0; k < 40; ++k)
      nodes.push_back(
          scaled(float_lit(1 + k * 1e-7 + round * 1e-3), false, BinaryNumericOp::Mul, 1));
  }
  return nodes;
}

TEST(TermWrapIndex, AWrapLookedUpFromItsNodeTakesTheIdOfTheWrapMadeOfIt) {
  const std::vector<Ref> nodes = wrap_nodes();
  std::vector<TermWrap> made;
  for (const Ref& node : nodes) {
    const std::optional<std::pair<WrapParts, const Ref*>> parts = wrap_parts_of(node);
    const std::optional<std::pair<TermWrap, const Ref*>> wrap = wrap_of(node);
    ASSERT_TRUE(parts && wrap);
    EXPECT_EQ(parts->second, wrap->second);
    EXPECT_EQ(wrap_made_of(parts->first), wrap->first);
    EXPECT_EQ(wrap_fingerprint(parts->first), wrap_fingerprint(wrap->first));
    made.push_back(wrap->first);
  }
  // Every pair compares as the wraps made compare (the lookups below meet only pairs of one
  // fingerprint).
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    const WrapParts parts = wrap_parts_of(nodes[j])->first;
    for (std::size_t k = 0; k < nodes.size(); ++k)
      ASSERT_EQ(same_wrap(made[k], parts), same_wrap(made[k], made[j])) << k << " against " << j;
  }
  for (const bool general : {false, true}) {
    TermSteps by_wraps, by_nodes, in_turn;
    const std::vector<std::uint32_t> expected = ids_taken(by_wraps, made, general);
    support::fast_road_state.general_only.store(general);
    std::vector<std::uint32_t> ids, turned;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      ids.push_back(by_nodes.wrap_for(wrap_parts_of(nodes[k])->first));
      // Every other one by its node, the others as made: one store for both.
      turned.push_back(k % 2 ? in_turn.wrap_for(made[k])
                             : in_turn.wrap_for(wrap_parts_of(nodes[k])->first));
    }
    support::fast_road_state.general_only.store(false);
    EXPECT_EQ(ids, expected) << "general road: " << general;
    EXPECT_EQ(turned, expected) << "general road: " << general;
    // The wraps stored from the nodes are the wraps made of them.
    ASSERT_EQ(by_nodes.wrap_count(), by_wraps.wrap_count());
    for (std::uint32_t id = 0; id < by_nodes.wrap_count(); ++id)
      EXPECT_EQ(by_nodes.wrap(id), by_wraps.wrap(id)) << "wrap " << id;
  }
}

}  // namespace
}  // namespace bq::ast
