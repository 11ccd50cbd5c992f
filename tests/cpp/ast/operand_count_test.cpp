// An addition node made by the operator slots keeps the count of its operands, which the
// additions above it read instead of walking down to its leaves: sums built with those counts
// make compact trees exactly where sums built of nodes without them (decoded, rebuilt) do.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "support/debug_writer.h"
#include "support/fast_roads.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

const SrcSpan kSumAt = span_at(20), kTimesAt = span_at(21), kIndexAt = span_at(22),
              kNegationAt = span_at(23);

Ref x_at(std::int64_t i) {
  return located_expr<L>(
      build::subscript(fvar("x"), located(SubscriptItems<L>({int_lit(i)}), kIndexAt)), kIndexAt);
}

Ref times(Ref lhs, Ref rhs) {
  return located_expr<L>(build::overloaded_binary_numeric(located(BinaryNumericOp::Mul, kTimesAt),
                                                          std::move(lhs), std::move(rhs)),
                         kTimesAt);
}

// The leaves of the sums: mostly terms, now and then an element alone or a product of
// two elements (no term: a side holding one is read by no addition above it).
Ref leaf_at(std::int64_t i) {
  if (i % 23 == 22) return times(x_at(i), x_at(i + 1));
  if (i % 5 == 4) return x_at(i);
  return times(float_lit(0.5 + static_cast<double>(i)), x_at(i));
}

// `lhs op rhs` as the operator slot makes it, its count kept in the node when `counted`.
Ref slot_sum(BinaryNumericOp op, const Ref& lhs, const Ref& rhs, bool counted) {
  const Located<BinaryNumericOp> located_op = located(op, kSumAt);
  OperandCount operands;
  if (auto sum = chain_with_term(located_op, lhs, rhs, kSumAt, counted ? &operands : nullptr))
    return std::move(*sum);
  return located_expr<L>(E::OverloadedBinaryNumeric{located_op, lhs, rhs, {}, operands}, kSumAt);
}

Ref negation_of(const Ref& e) {
  return located_expr<L>(
      build::overloaded_unary_numeric(located(UnaryNumericOp::Neg, kNegationAt), e), kNegationAt);
}

// What tells two built sums apart: which of their nodes are compact trees, and of how many
// terms (they stand for the same written tree either way).
std::string compact_shape(const Ref& e) {
  if (const auto* sum = e->inner.get_if<E::TermSum>())
    return "T" + std::to_string(sum->sum->count) + "/" +
           std::to_string(static_cast<int>(sum->sum->form));
  if (const auto* bin = e->inner.get_if<E::OverloadedBinaryNumeric>())
    return "(" + compact_shape(bin->lhs) + " " + compact_shape(bin->rhs) + ")";
  if (const auto* neg = e->inner.get_if<E::OverloadedUnaryNumeric>())
    return "-" + compact_shape(neg->arg);
  return ".";
}

// Sums of `leaves` leaves grouped as a seeded sequence of choices picks (two neighbours added
// or subtracted, now and then negated or scaled, one added to itself, kept for a later
// addition too or dropped), built with counts and without them side by side.
void expect_counted_as_walked(std::uint64_t seed, std::int64_t leaves, bool pairs) {
  std::vector<Ref> counted, walked;
  for (std::int64_t i = 0; i < leaves; ++i) {
    counted.push_back(leaf_at(i));
    walked.push_back(counted.back());
  }
  std::uint64_t state = seed;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  std::size_t step = 0;
  while (counted.size() > 1) {
    // The pairs of a list level by level, or two neighbours picked anywhere.
    std::vector<Ref> next_counted, next_walked;
    const std::size_t from = pairs ? 0 : next(counted.size() - 1);
    const std::size_t to = pairs ? counted.size() - 1 : from + 1;
    for (std::size_t k = 0; k < from; ++k) {
      next_counted.push_back(counted[k]);
      next_walked.push_back(walked[k]);
    }
    std::size_t k = from;
    for (; k < to; k += 2, ++step) {
      const BinaryNumericOp op = next(3) == 0 ? BinaryNumericOp::Sub : BinaryNumericOp::Add;
      const bool alike = next(40) == 0;
      Ref c = slot_sum(op, counted[k], alike ? counted[k] : counted[k + 1], true);
      Ref w = slot_sum(op, walked[k], alike ? walked[k] : walked[k + 1], false);
      ASSERT_EQ(compact_shape(c), compact_shape(w)) << "seed " << seed << " step " << step;
      ASSERT_TRUE(*c == *w) << "seed " << seed << " step " << step;
      // An operand added again later: a tree another sum grew from, which an addition to
      // written terms keeps a node above.
      if (next(6) == 0) {
        next_counted.push_back(counted[k]);
        next_walked.push_back(walked[k]);
      }
      if (const std::uint64_t wrap = next(8); wrap == 0) {
        c = negation_of(c);
        w = negation_of(w);
      } else if (wrap == 1) {
        c = times(float_lit(2.5), c);
        w = times(float_lit(2.5), w);
      }
      // A sum dropped: a tree it grew from owns its ends again, and one kept below written
      // additions is grown in place by the next addition to them.
      if (next(8) == 0) {
        c = w = leaf_at(static_cast<std::int64_t>(next(1000)));
      }
      next_counted.push_back(std::move(c));
      next_walked.push_back(std::move(w));
    }
    for (; k < counted.size(); ++k) {
      next_counted.push_back(counted[k]);
      next_walked.push_back(walked[k]);
    }
    counted = std::move(next_counted);
    walked = std::move(next_walked);
  }
}

TEST(OperandCount, SumsBuiltWithCountsMakeTheTreesOfSumsWalkedDown) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    expect_counted_as_walked(seed, 37 + static_cast<std::int64_t>(seed) * 3, /*pairs=*/true);
    expect_counted_as_walked(seed, 60, /*pairs=*/false);
  }
}

TEST(OperandCount, TakesNoPartInANodesValue) {
  const Ref lhs = leaf_at(0), rhs = leaf_at(1);
  const Ref counted = slot_sum(BinaryNumericOp::Add, lhs, rhs, true);
  const Ref walked = slot_sum(BinaryNumericOp::Add, lhs, rhs, false);
  ASSERT_TRUE(counted->inner.get_if<E::OverloadedBinaryNumeric>()->operands.known());
  ASSERT_FALSE(walked->inner.get_if<E::OverloadedBinaryNumeric>()->operands.known());
  EXPECT_TRUE(*counted == *walked);
  EXPECT_EQ(hash_value(counted->inner), hash_value(walked->inner));
  EXPECT_EQ(support::debug_string(*counted), support::debug_string(*walked));
}

// The pairs of `leaves` summed level by level with counts, the leaves made anew: another cell
// at every node, written alike wherever the leaves are.
Ref counted_pairs(const std::vector<std::int64_t>& leaves) {
  std::vector<Ref> level;
  for (const std::int64_t i : leaves) level.push_back(leaf_at(i));
  while (level.size() > 1) {
    std::vector<Ref> next;
    for (std::size_t k = 0; k + 1 < level.size(); k += 2)
      next.push_back(slot_sum(BinaryNumericOp::Add, level[k], level[k + 1], true));
    level = std::move(next);
  }
  return level.front();
}

// Sides told apart by the leftmost terms their counts keep, without a walk down to them, are
// never sides written alike: those stay one cell (which the general evaluation doubles), sides
// that differ in any term, the leftmost one or another, two.
TEST(OperandCount, SidesWrittenAlikeStayOneCellWhateverTheirCountsKeep) {
  struct Case {
    std::vector<std::int64_t> lhs, rhs;
    bool alike;
  };
  // Leaf 4 is an element alone and 22 a product of two elements; 0 and 5 terms of two
  // coefficients.
  const std::vector<Case> cases = {
      {{0, 1, 2, 3}, {0, 1, 2, 3}, true},
      {{4, 1, 2, 3}, {4, 1, 2, 3}, true},
      {{22, 1, 2, 3}, {22, 1, 2, 3}, true},
      {{0, 1, 2, 3}, {5, 1, 2, 3}, false},
      {{0, 1, 2, 3}, {0, 1, 2, 6}, false},
      {{4, 1, 2, 3}, {0, 1, 2, 3}, false},
      {{22, 1, 2, 3}, {0, 1, 2, 3}, false},
      {{0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2, 3}, true},
      {{0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2, 7}, false},
  };
  for (const Case& c : cases) {
    const Ref sum =
        slot_sum(BinaryNumericOp::Add, counted_pairs(c.lhs), counted_pairs(c.rhs), true);
    const auto* add = sum->inner.get_if<E::OverloadedBinaryNumeric>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->lhs.get() == add->rhs.get(), c.alike) << compact_shape(sum);
  }
}

// Two plain sides (`x[i] - x[i + 1]`, `c * x[i] + x[j] * c`) are counted at once, as the walk of
// their outlines on the general road counts them: as many operands, the leftmost one's
// fingerprint; sides written alike stay one cell.
TEST(OperandCount, TwoPlainSidesAreCountedAsTheGeneralRoadCountsThem) {
  const Ref x0 = x_at(0);
  const auto right_scaled = [](Ref lhs, Ref rhs) {
    return located_expr<L>(
        build::overloaded_binary_numeric(located(BinaryNumericOp::Mul, kNegationAt), std::move(lhs),
                                         std::move(rhs)),
        kNegationAt);
  };
  const std::vector<std::pair<Ref, Ref>> sides = {
      {x_at(0), x_at(1)},
      {x0, x0},
      {x_at(3), x_at(3)},
      {times(float_lit(2.5), x_at(0)), x_at(7)},
      {times(int_lit(3), x_at(2)), times(float_lit(-0.0), x_at(2))},
      {times(float_lit(0.0), x_at(2)), times(float_lit(-0.0), x_at(2))},
      {right_scaled(x_at(4), float_lit(1.5)), times(float_lit(1.5), x_at(4))},
      {x_at(5), right_scaled(x_at(5), int_lit(2))},
      {times(x_at(0), x_at(1)), x_at(2)},
  };
  for (const BinaryNumericOp op : {BinaryNumericOp::Add, BinaryNumericOp::Sub}) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      const auto& [lhs, rhs] = sides[k];
      std::vector<OperandCount> counts;
      std::vector<bool> one_cell;
      for (const bool general : {false, true}) {
        support::fast_road_state.general_only.store(general);
        OperandCount count;
        const std::optional<Ref> sum =
            chain_with_term(located(op, kSumAt), lhs, rhs, kSumAt, &count);
        support::fast_road_state.general_only.store(false);
        counts.push_back(count);
        const auto* node = sum ? (*sum)->inner.get_if<E::OverloadedBinaryNumeric>() : nullptr;
        one_cell.push_back(node != nullptr && node->lhs.get() == node->rhs.get());
      }
      EXPECT_EQ(one_cell[0], one_cell[1]) << "case " << k;
      ASSERT_EQ(counts[0].known(), counts[1].known()) << "case " << k;
      if (!counts[0].known()) continue;
      ASSERT_EQ(counts[0].readable(), counts[1].readable()) << "case " << k;
      if (!counts[0].readable()) continue;
      EXPECT_EQ(counts[0].operands(), counts[1].operands()) << "case " << k;
      EXPECT_EQ(counts[0].first_term(), counts[1].first_term()) << "case " << k;
    }
  }
}

}  // namespace
}  // namespace bq::ast
