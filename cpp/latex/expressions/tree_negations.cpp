// The refinement rewrites a negation on the right of an addition or a subtraction (`a + -b` is
// `a - b`, `a - -b` is `a + b`) and moves a subtraction out of a right operand (`a + (x - y)` is
// `(a + x) - y`, `a - (x - y)` is `(a - x) + y`); no rule reaches a left operand or a negation
// itself. A tree whose negations all stand under subtractions and hold additions, with no
// subtraction as anything's right operand, meets the first rule once per negation and the
// others never: its run settles, and the cheapest form writes each such pair of signs as an
// addition of the sum. A spine of negated sums instead meets the first rule, then the moved
// subtraction, then the first again a level down: every level doubles the forms.
#include "latex/expressions/tree_negations.h"

#include <vector>

#include "support/interrupt.h"
#include "support/internal_error.h"

namespace bq::latex {

namespace {

enum class OperandKind : std::uint8_t { Term, Addition, Subtraction, Negation, Other };

// What the walk of the steps holds of each operand.
struct NegationsOperand {
  OperandKind kind = OperandKind::Term;
  bool leads_with_minus = false;
  // A negation's: whether it holds an addition that leads with no minus sign.
  bool holds_addition = false;
  // Whether it is a spine `t + -(...)` down to `t + t` (or the negation of one), and its levels.
  bool spine = false;
  std::uint32_t levels = 0;
};

}  // namespace

RightNegations right_negations(const ast::TermSteps& steps, std::size_t step_count,
                               std::size_t records) {
  if (steps.wrap_count() == 0) return RightNegations::Unsure;  // no negation at all
  std::vector<NegationsOperand> operands;
  bool cancels = records <= kCancelledNegationsUpTo;
  std::size_t cancelled = 0;
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < step_count; ++k) {
    countdown.tick();
    const ast::TermSteps::Decoded step = steps.step(k);
    switch (step.kind) {
      case ast::TermSteps::Kind::Term:
        operands.push_back({});
        continue;
      case ast::TermSteps::Kind::Wrap: {
        if (operands.empty()) support::throw_internal_error("latex: a tree's wrap around nothing");
        NegationsOperand& operand = operands.back();
        const bool sum =
            operand.kind == OperandKind::Addition || operand.kind == OperandKind::Subtraction;
        // A product or a quotient by a literal around a sum (`(e + t) * 1.5`) is a node the
        // rules of the negations do not reach from outside: the negations inside it cancel as
        // anywhere, and as a right operand it is unsure, as any other node.
        const bool negated = steps.wrap(step.id).form == ast::WrapForm::Negated;
        if (!negated || !sum) {
          if (!sum) cancels = false;
          operand = {OperandKind::Other};
          continue;
        }
        operand.holds_addition = operand.kind == OperandKind::Addition && !operand.leads_with_minus;
        operand.kind = OperandKind::Negation;
        operand.leads_with_minus = true;
        continue;
      }
      case ast::TermSteps::Kind::Addition:
        break;
    }
    if (operands.size() < 2) support::throw_internal_error("latex: a tree's addition unfed");
    const NegationsOperand right = operands.back();
    operands.pop_back();
    NegationsOperand& left = operands.back();
    const bool adds = steps.addition(step.id).op.inner == ast::BinaryNumericOp::Add;
    switch (right.kind) {
      case OperandKind::Term:
      case OperandKind::Addition:
        break;
      case OperandKind::Negation:
        if (!adds && right.holds_addition)
          ++cancelled;
        else
          cancels = false;
        break;
      case OperandKind::Subtraction:
      case OperandKind::Other:
        cancels = false;
        break;
    }
    // `t + t` starts a spine, `t + -(spine)` is one more level of it.
    const bool spine_level =
        adds && left.kind == OperandKind::Term &&
        (right.kind == OperandKind::Term || (right.kind == OperandKind::Negation && right.spine));
    left = {adds ? OperandKind::Addition : OperandKind::Subtraction, left.leads_with_minus, false,
            spine_level, right.kind == OperandKind::Negation ? right.levels + 1 : 0};
  }
  if (operands.size() != 1) support::throw_internal_error("latex: a tree's steps are no tree");
  const NegationsOperand& tree = operands.back();
  if (tree.kind == OperandKind::Addition && tree.spine && tree.levels + 1 >= kKeptNegationsFrom)
    return RightNegations::Kept;
  return cancels && cancelled > 0 ? RightNegations::Cancelled : RightNegations::Unsure;
}

}  // namespace bq::latex
