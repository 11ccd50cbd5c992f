// genarray, gendict, dictionary literals and jagged list literals: containers built from
// evaluated operands. The
// generated tensor and dictionary apply their function when an element is read; a dictionary
// reads its keys once, keeping each distinct key at its first position.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ast/stream_dict.h"
#include "values/value.h"

namespace bq::values {

// Element i is the function of the position: an integer for one axis, else a tuple.
EvalResult<Value> evaluate_genarray(Value function, std::vector<std::uint64_t> shape);
// What the function of a generated array is applied to for the element at `index`.
Value genarray_position(containers::Index index);
// The keys read as a set; each item a key (a tuple gives one part per component, a string a
// text part, an integral number an integer part).
EvalResult<Value> evaluate_gendict(const ast::ToStreamDict& set_dict, Value keys, Value function);
// A dictionary literal from its evaluated entries, key 0, value 0, key 1, value 1, ...: keys
// as gendict reads them; a repeated key keeps its first position and takes the later value.
EvalResult<Value> dict_literal_value(std::vector<Value> keys_and_values);
// The items (evaluated in order by `item`) as the first level of a jagged array; items of
// differing depths give an `Error` value, a failing item the error.
EvalResult<Value> jagged_value_from_items(
    std::size_t count, const std::function<EvalResult<Value>(std::size_t)>& item);

}  // namespace bq::values
