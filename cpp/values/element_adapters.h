// Readers that turn the elements of lazy containers into what a consumer needs, keeping every
// failure in an error channel: an `Error` element read here surfaces as the error it carries
// (its call stack included), so the reading step reports it instead of aborting or reading a
// wrong item.
#pragma once

#include <span>

#include "containers/delayed_array.h"
#include "containers/subscript.h"
#include "values/value.h"

namespace bq::values {

// A string as a string item, anything else read as a signed 64-bit integer; a value that is
// neither fails with "Could not convert value from {kind} to subscript item", an `Error` value
// with the error it carries.
EvalResult<containers::SubscriptItem> value_into_subscript_item(Value v);

// The same array with each element read as a subscript item when it is asked for.
containers::DelayedArray<EvalResult<containers::SubscriptItem>> subscript_items(
    containers::DelayedArray<Value> array);

// The producer of arrays read as `Tensor` values, each wrapped when it is read.
containers::ArrayProducerRef<Value> tensor_element_adapter(
    containers::ArrayProducerRef<containers::DelayedArray<Value>> producer);

// A path of one key as that key's value; any other length as the tuple of its keys' values.
Value key_path_to_value(std::span<const containers::Subscript> path);

}  // namespace bq::values
