// Subscripts of tuples and dictionaries: t[0] takes one item, d[k] or d[k1, k2] looks a key
// up. A neutral operand makes the result a stuck subscript.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "containers/subscript.h"
#include "containers/subscripts.h"
#include "values/value.h"

namespace bq::values {

// The item at the position the first subscript gives (further subscripts are ignored); no
// subscript gives the operand itself.
EvalResult<Value> subscript_tuple(Value operand, std::vector<Value> subscripts);

// The value at the key the subscripts form; a key the dictionary does not hold is reported
// with the subscripts that formed it.
EvalResult<Value> subscript_dict(Value operand, std::vector<Value> subscripts);

// The key the subscripts of a dictionary form: one tuple subscript gives a part per item, any
// other list a part per subscript; a part is a string's text or an integral number.
EvalResult<containers::Subscript> subscripts_to_key(const std::vector<Value>& subscripts);

// How one subscript acts on a tensor axis: a kept position, a slice, a dropped position, or
// (4 and above) the whole axis.
enum class SubscriptItemKind : std::uint8_t { KeptIndex = 0, Slice = 1, Index = 2, Slice2 = 3 };

// One subscript read against an axis of length `axis_len`; slice positions are listed by the
// containers' rule (none outside the axis but a first position, which the caller reports).
EvalResult<containers::AxisSelection> read_axis_selection(std::uint8_t kind, std::uint64_t axis_len,
                                                          Value v);

// x[i, j], x[1:, j], x[:, ::2] on a tensor, by the item kind of each subscript; the result is
// a narrowed lazy tensor, or one element when `keeps_collection` is false. Positions beyond an
// axis are refused with the index, the axis and its length.
EvalResult<Value> subscript_tensor(std::span<const std::uint8_t> item_kinds, bool keeps_collection,
                                   Value operand, std::vector<Value> subscripts);

// a[i][j], a[i, 1:] on a jagged array, by the item kind of each subscript (a kept position
// keeps the level with that one child); the result is a lazy view, or the leaf when
// `keeps_collection` is false. Positions beyond a list are refused with the subscripts.
EvalResult<Value> subscript_jagged(std::span<const std::uint8_t> item_kinds, bool keeps_collection,
                                   Value operand, std::vector<Value> subscripts);

}  // namespace bq::values
