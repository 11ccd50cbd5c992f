// What the refinement makes of the negations that stand as the right operand of a compact tree's
// additions and subtractions, for a tree that is a whole expression (or under a negation that
// is): the tree's records roads render those only where the outcome is sure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ast/term_tree.h"

namespace bq::latex {

enum class RightNegations : std::uint8_t {
  // No negation stands on the right of an operator (the records roads read such trees as they
  // are), or one stands where the outcome is not sure: the records roads give up on it.
  Unsure,
  // Each stands under a subtraction and holds an addition: the refinement cancels the two
  // signs (`a - -(b + c)` is `a + (b + c)`, written `a + b + c`), and nothing else it does
  // grows with the tree (a product or a quotient by a literal around a sum, `(b + c) * 1.5`,
  // stands as a left operand, where no rule reaches it).
  Cancelled,
  // The tree is one spine `t + -(t + -(... + -(t + t)))` of kKeptNegationsFrom levels or more:
  // the forms the refinement derives from such a spine double with each level, its run reaches
  // its limits, and the tree is written as it is (each negation parenthesised as the right
  // operand of its addition).
  Kept,
};

// Spines of fewer levels are left to the general road: the refinement runs out of its limits
// from 16 levels on, and rewrites each `a + -(b)` into `a - b` below that.
inline constexpr std::size_t kKeptNegationsFrom = 64;

// Trees of more records are left to the general road: the refinement cancelling the signs of
// larger trees might reach its limits, which stop growing with the expression there.
inline constexpr std::size_t kCancelledNegationsUpTo = std::size_t{1} << 17;

// The first `step_count` steps of a tree of `records` records.
RightNegations right_negations(const ast::TermSteps& steps, std::size_t step_count,
                               std::size_t records);

}  // namespace bq::latex
