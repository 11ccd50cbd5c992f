/*
 * Forwards to `rule_bin_expr`, moving both operand terms so that neither is copied here.
 */
#include "egraph/programs/program_steps.h"

#include "egraph/rule_builders.h"

namespace bq::egraph::program_steps {

eqsat::Expr bin_of(MathBinOp op, eqsat::Expr l, eqsat::Expr r) {
  return rule_bin_expr(op, std::move(l), std::move(r));
}

}  // namespace bq::egraph::program_steps
