/*
 * Builds each transform by handing `map_elements` a closure that runs when an element is read,
 * which may be after the call has returned. The closures therefore own their operand and share
 * ownership of the plan. Results of operations that can fail pass through `value_or_error`, so a
 * failure stays with its element.
 */
#include "values/jagged_value_transforms.h"

#include <vector>

#include "containers/jagged_transforms.h"
#include "values/placeholder_to_value.h"
#include "values/value_conversion.h"
#include "values/value_binary.h"
#include "values/value_folds.h"

namespace bq::values {
namespace {

using JaggedValues = containers::DelayedJaggedArray<Value>;

}  // namespace

JaggedValues raw_to_values(containers::DelayedJaggedArray<model::ElementValue> array) {
  return containers::map_elements(std::move(array), [](const model::ElementValue& element) {
    return instance_scalar_to_value(element);
  });
}

JaggedValues pair_to_tuple(
    containers::DelayedJaggedArray<std::pair<containers::IndexPath, Value>> array) {
  // An element x at path (2, 0) becomes ((2, 0), x).
  return containers::map_elements(
      std::move(array), [](std::pair<containers::IndexPath, Value> pair) {
        std::vector<Value> path;
        path.reserve(pair.first.size());
        for (std::uint64_t i : pair.first)
          path.push_back(integer_value(static_cast<std::int64_t>(i)));
        return tuple_value({tuple_value(std::move(path)), std::move(pair.second)});
      });
}

JaggedValues operate_with_right(JaggedValues array, Value operand,
                                std::shared_ptr<const typing::BinaryNumericDict> broadcast,
                                ast::BinaryNumericOp op) {
  return containers::map_elements(
      std::move(array),
      [operand = std::move(operand), broadcast = std::move(broadcast), op](Value s) {
        // `operand` is not moved, since one closure serves all elements; `s` belongs to this call
        // alone.
        return value_or_error(evaluate_binary_on_values(*broadcast, op, std::move(s), operand));
      });
}

JaggedValues operate_with_left(JaggedValues array, Value operand,
                               std::shared_ptr<const typing::BinaryNumericDict> broadcast,
                               ast::BinaryNumericOp op) {
  return containers::map_elements(
      std::move(array),
      [operand = std::move(operand), broadcast = std::move(broadcast), op](Value s) {
        // The operand goes first, which matters when the operation is not commutative: subtraction
        // with element 5 and operand 2 gives -3 here and 3 in `operate_with_right`.
        return value_or_error(evaluate_binary_on_values(*broadcast, op, operand, std::move(s)));
      });
}

JaggedValues fold_elements(JaggedValues array, std::shared_ptr<const typing::TensorFoldDict> fold,
                           ast::OverloadedFoldOp op) {
  return containers::map_elements(std::move(array), [fold = std::move(fold), op](Value s) {
    // Reading one result element runs one whole fold over `s`.
    return value_or_error(eval_op_monoid_fold(*fold, op, std::move(s)));
  });
}

}  // namespace bq::values
