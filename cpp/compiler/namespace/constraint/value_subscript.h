// Evaluated values as constraint subscript items and back. Tensors and jagged arrays are
// converted element by element up front, so a domain element that fails to convert fails the
// constraint that uses it instead of surfacing later inside a lazy producer.
#pragma once

#include <optional>

#include "compiler/namespace/constraint/constraint_subscript.h"
#include "values/value.h"

namespace bq::compiler {

// A number, a text, a truth value, a tuple, tensor or jagged array of them, or a constant
// function; an `Error` value gives its error back; any other kind fails with "Could not
// convert value from {kind} to SubscriptItem".
values::EvalResult<SubscriptItem> value_into_constraint_subscript_item(values::Value value);

// The inverse; never fails.
values::Value subscript_item_into_value(const SubscriptItem& item);

// The only element of an array without axes; nothing for an array with axes.
std::optional<values::Value> zero_dim_tensor_element(containers::DelayedArray<values::Value> array);

}  // namespace bq::compiler
