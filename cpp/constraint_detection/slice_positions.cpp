/*
 * Turns a slice on one axis into comparisons on a fresh index, returned as a condition list. The
 * step must be readable as a literal, since its sign picks the direction of the comparisons and
 * its size the stride. The bounds are copied in as expressions, so they may depend on data or
 * other indices. No condition restates that the index lies on the axis; the caller supplies that
 * membership.
 */
#include "constraint_detection/slice_positions.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "egraph/finite_float.h"

namespace bq::constraint_detection {

namespace {

using egraph::MathBinOp;
using Int = std::int64_t;

// An integer literal, negated or not; literals past 2^53 are left alone.
std::optional<Int> integer_literal(const DetExpr& e) {
  if (const auto* scalar = std::get_if<DetExpr::Scalar>(&e.node)) {
    const double v = scalar->value.value();
    // Infinity equals its own truncation, so the magnitude test is what keeps it from the cast
    // below.
    if (v != std::trunc(v) || std::abs(v) >= 0x1p53) return std::nullopt;
    return static_cast<Int>(v);
  }
  const auto* call = std::get_if<DetExpr::Call>(&e.node);
  if (call == nullptr || call->function != egraph::MathPrimOp::Neg || call->args.size() != 1)
    return std::nullopt;
  // Recursion unwraps nested negations, and the 2^53 limit means negating cannot overflow.
  std::optional<Int> v = integer_literal(call->args.front());
  if (!v) return std::nullopt;
  return -*v;
}

bool is_absent(const DetExpr& e) { return std::holds_alternative<DetExpr::Nothing>(e.node); }

DetExpr number(Int v) {
  return DetExpr{DetExpr::Scalar{egraph::assert_rule_float_not_nan(static_cast<double>(v))}};
}

DetExpr binary_op(DetExpr l, MathBinOp op, DetExpr r) {
  return DetExpr{DetExpr::Bin{std::move(l), op, std::move(r)}};
}

DetCondition such_that(DetExpr condition) {
  return DetCondition{DetCondition::SuchThat{std::move(condition)}};
}

}  // namespace

std::optional<std::vector<DetCondition>> slice_position_filters(const DetExpr::Slice& slice,
                                                                const DetExpr& length,
                                                                egraph::Var index) {
  const std::optional<Int> step = is_absent(*slice.step) ? 1 : integer_literal(*slice.step);
  if (!step || *step == 0) return std::nullopt;
  // An absent or computed bound yields no literal here and passes.
  for (const DetExpr* bound : {&*slice.start, &*slice.end}) {
    std::optional<Int> literal = integer_literal(*bound);
    if (literal && *literal < 0) return std::nullopt;
  }
  const DetExpr k{DetExpr::Var{index}};
  std::vector<DetCondition> conditions;
  const bool upward = *step > 0;
  // The first position, from which the stride counts: an absent start is the axis's first
  // position in the step's direction.
  DetExpr first = *slice.start;
  if (is_absent(first)) {
    // No condition is pushed for an absent start, because membership in the axis already implies
    // it.
    first = upward ? number(0) : binary_op(length, MathBinOp::Sub, number(1));
  } else {
    conditions.push_back(such_that(binary_op(k, upward ? MathBinOp::Geq : MathBinOp::Leq, first)));
  }
  if (!is_absent(*slice.end))
    conditions.push_back(
        such_that(binary_op(k, upward ? MathBinOp::Lt : MathBinOp::Gt, *slice.end)));
  const Int stride = upward ? *step : -*step;
  // A stride of 1 skips nothing, so the bounds suffice.
  if (stride > 1) {
    DetExpr from_first = upward ? binary_op(k, MathBinOp::Sub, std::move(first))
                                : binary_op(std::move(first), MathBinOp::Sub, k);
    // Subtracting in the step's direction keeps the remainder's left side non-negative: `1:8:3`
    // keeps 1, 4 and 7, and `::-2` on length 5 tests `(5 - 1 - k) % 2 == 0`, keeping 4, 2 and 0.
    conditions.push_back(
        such_that(binary_op(binary_op(std::move(from_first), MathBinOp::Rem, number(stride)),
                            MathBinOp::Eql, number(0))));
  }
  return conditions;
}

}  // namespace bq::constraint_detection
