/*
 * Runs one element test over a stream, a span or a delayed array, stopping at the first element
 * that fails or is not a number. With no elements the answer is true.
 */
#include "values/all_values_compare.h"

#include "numbers/number_arithmetic.h"
#include "values/value_conversion.h"
#include "support/interrupt.h"

namespace bq::values {

namespace {

// Whether one element passes; an element that is not a number is the error.
EvalResult<bool> element_passes(ast::ComparisonOp op, numbers::Number bound, Value element) {
  auto number = value_into_constant(std::move(element));
  if (!number) return std::unexpected(std::move(number).error());
  // The element is the left operand: for "less than" and bound 5, an element 3 passes.
  return numbers::compare_numbers(op, *number, bound);
}

}  // namespace

EvalResult<bool> all_values_compare(ast::ComparisonOp op, numbers::Number bound,
                                    ValueStream& items) {
  while (std::optional<Value> item = items.next()) {
    support::poll_interrupt();
    auto passes = element_passes(op, bound, std::move(*item));
    // Returns an error and a plain false alike. With "at least 0" over 3, -1 and a non-number, -1
    // gives false and the last item is never read.
    if (!passes || !*passes) return passes;
  }
  return true;
}

EvalResult<bool> all_values_compare(ast::ComparisonOp op, numbers::Number bound,
                                    std::span<const Value> items) {
  for (const Value& item : items) {
    auto passes = element_passes(op, bound, item);
    if (!passes || !*passes) return passes;
  }
  return true;
}

EvalResult<bool> instance_list_to_values(ast::ComparisonOp op, numbers::Number bound,
                                         const containers::DelayedArray<Value>& array) {
  EvalResult<bool> result = true;
  array.for_each_indexed([&](containers::Index, Value element) {
    result = element_passes(op, bound, std::move(element));
    // False stops the walk, leaving in `result` the error or the false that ended it.
    return result && *result;
  });
  return result;
}

}  // namespace bq::values
