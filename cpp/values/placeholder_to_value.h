// Converted instance data of a placeholder as evaluated values. Containers stay lazy: an
// element is turned into a `Value` only when it is read, and the data itself is shared, not
// copied.
#pragma once

#include "model/instance_data/element_value.h"
#include "model/instance_data/placeholder_value.h"
#include "values/value.h"

namespace bq::values {

// A number becomes a `Constant`, an integer label a `Constant` integer, a text label a
// `String`, a tuple a `Tuple` of its items converted in order.
Value instance_scalar_to_value(const model::ElementValue& scalar);

// A scalar as above; an array a `Tensor`, a jagged array a `JaggedArray`, a dictionary a
// `Dict`, each converting its elements as they are read.
Value placeholder_value_to_value(const model::PlaceholderValue& value);

// The numbers behind a tensor made from a compact placeholder array, for readers that want
// them without building a `Value` per element: the tensor's element at an index is
// `number_value(numbers->at(index))`. Null for every other tensor (derived tensors included).
const model::NumberArray* compact_numbers(const containers::DelayedArray<Value>& array);

}  // namespace bq::values
