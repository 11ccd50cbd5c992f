/*
 * Forwards construction's two kinds of evaluation to the evaluation entry points, dereferencing
 * the expression on the way, so the expression reference must not be null; errors are passed back
 * unchanged.
 */
#include "compiler/construction/evaluate.h"

#include "evaluation/entry_points.h"

namespace bq::compiler {

values::EvalResult<std::uint64_t> evaluate_natural(const evaluation::SharedNameResolver& resolver,
                                                   const typing::ExprRef& expr) {
  return evaluation::eval_as_natural(resolver, *expr);
}

values::EvalResult<values::Value> evaluate_value(const evaluation::SharedNameResolver& resolver,
                                                 const typing::ExprRef& expr) {
  return evaluation::lower_and_evaluate(resolver, *expr);
}

}  // namespace bq::compiler
