#include "compiler/construction/evaluate.h"

namespace bq::compiler {
namespace {

// Until the expression evaluator is linked in, construction fails visibly on any model
// expression it would have to evaluate.
values::EvalError evaluator_missing() {
  return values::eval_error(
      diagnostics::CompilerErrorMessage{diagnostics::CompilerErrorMessage::Impossible{
          "not yet implemented: evaluating model expressions during compiler construction"}});
}

}  // namespace

values::EvalResult<std::uint64_t> evaluate_natural(const evaluation::SharedNameResolver&,
                                                   const typing::ExprRef&) {
  return std::unexpected(evaluator_missing());
}

values::EvalResult<values::Value> evaluate_value(const evaluation::SharedNameResolver&,
                                                 const typing::ExprRef&) {
  return std::unexpected(evaluator_missing());
}

}  // namespace bq::compiler
