// Element-wise transforms of lazy jagged arrays into arrays of values. Each keeps the source's
// structure and computes an element only when it is read; a failing element operation becomes
// an `Error` element at that path, never a failure of the array.
#pragma once

#include <memory>
#include <utility>

#include "containers/delayed_jagged.h"
#include "model/instance_data/element_value.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/operator_dicts.h"
#include "values/value.h"

namespace bq::values {

// Converted instance data elements as values (the scalar rule of instance data).
containers::DelayedJaggedArray<Value> raw_to_values(
    containers::DelayedJaggedArray<model::ElementValue> array);

// Each (path, value) pair as the tuple ((i, j, ...), value).
containers::DelayedJaggedArray<Value> pair_to_tuple(
    containers::DelayedJaggedArray<std::pair<containers::IndexPath, Value>> array);

// `element op operand` and `operand op element` under the operation's broadcast plan.
containers::DelayedJaggedArray<Value> operate_with_right(
    containers::DelayedJaggedArray<Value> array, Value operand,
    std::shared_ptr<const typing::BinaryNumericDict> broadcast, ast::BinaryNumericOp op);
containers::DelayedJaggedArray<Value> operate_with_left(
    containers::DelayedJaggedArray<Value> array, Value operand,
    std::shared_ptr<const typing::BinaryNumericDict> broadcast, ast::BinaryNumericOp op);

// Each element (itself a collection) folded whole by `op` under the fold plan.
containers::DelayedJaggedArray<Value> fold_elements(
    containers::DelayedJaggedArray<Value> array, std::shared_ptr<const typing::TensorFoldDict> fold,
    ast::OverloadedFoldOp op);

}  // namespace bq::values
