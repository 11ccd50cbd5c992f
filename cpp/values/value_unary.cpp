/*
 * Follows the typing evidence and the operand down together: a tensor or jagged layer wraps the
 * container in a lazy map, and any other evidence converts the operand to a function and applies
 * the operator. The map's closure calls the same entry point with the inner evidence, so nested
 * layers are handled when an element is read.
 */
#include "values/value_unary.h"

#include <utility>

#include "containers/jagged_transforms.h"
#include "values/function_arith.h"
#include "values/term_array_producer.h"
#include "values/value_conversion.h"

namespace bq::values {

EvalResult<Value> evaluate_unary_on_value(const typing::UnaryNumericDict& broadcast,
                                          ast::UnaryNumericOp op, Value operand) {
  using Dict = typing::UnaryNumericDict;
  // Tested before the evidence, so a neutral operand becomes stuck whatever shape it was typed
  // with.
  if (operand.is<Neutral>())
    return neutral_value(NeutralTerm{NeutralTerm::UnaryNumeric{{operand.as<Neutral>().term, op}}});
  // The element producers own the inner case; a failing element becomes an Error value.
  auto element_op = [op](ast::Rc<Dict> inner) {
    // The closure keeps its own handle on the inner evidence, because it runs when an element is
    // read, after this call has returned.
    return [op, inner = std::move(inner)](Value element) {
      return value_or_error(evaluate_unary_on_value(*inner, op, std::move(element)));
    };
  };
  if (const auto* tensor = std::get_if<Dict::Tensor>(&broadcast.node)) {
    // An array of records stays one (the same values, read faster by sums and comparisons).
    if (op == ast::UnaryNumericOp::Neg)
      if (auto terms = negated_term_array(tensor->inner, operand))
        return tensor_value(std::move(*terms));
    // The operand is given up only here, after the negation shortcut has had its look at it.
    EvalResult<containers::DelayedArray<Value>> array = value_into_tensor(std::move(operand));
    if (!array) return std::unexpected(std::move(array.error()));
    return tensor_value(containers::map_array(std::move(*array), element_op(tensor->inner)));
  }
  if (const auto* jagged = std::get_if<Dict::Jagged>(&broadcast.node)) {
    EvalResult<containers::DelayedJaggedArray<Value>> array =
        value_into_jagged_array(std::move(operand));
    if (!array) return std::unexpected(std::move(array.error()));
    return jagged_value(containers::map_elements(std::move(*array), element_op(jagged->inner)));
  }
  EvalResult<FunctionRepr> f = value_into_ommx_function(std::move(operand));
  if (!f) return std::unexpected(std::move(f.error()));
  return function_value(function_unary(op, std::move(*f)));
}

}  // namespace bq::values
