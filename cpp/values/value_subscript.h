// Subscripts of tuples and dictionaries: t[0] takes one item, d[k] or d[k1, k2] looks a key
// up. A neutral operand makes the result a stuck subscript.
#pragma once

#include <cstdint>
#include <optional>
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
// The same on a dictionary read where it is (an environment slot, instance data).
EvalResult<Value> dict_entry(const containers::DelayedDict<Value>& dict,
                             std::vector<Value> subscripts);

// The key the subscripts of a dictionary form: one tuple subscript gives a part per item, any
// other list a part per subscript; a part is a string's text or an integral number.
EvalResult<containers::Subscript> subscripts_to_key(const std::vector<Value>& subscripts);

// The item kind of a subscript that drops its axis (level), e.g. `x[i]` of a vector.
inline constexpr std::uint8_t kDroppedPositionItem = 2;

// How a subscript node reads its operand, fixed when it was typed. Item kinds, one byte per
// subscript: 0 a kept position, 1 and 3 a slice, 2 a dropped position, 4 and above the whole
// axis (level).
struct SubscriptPlan {
  enum class Container : std::uint8_t { Tuple = 0, Tensor = 1, Jagged = 2, Dict = 3 };
  Container container = Container::Tuple;
  bool keeps_collection = false;
  std::vector<std::uint8_t> item_kinds;
};

EvalResult<Value> evaluate_subscript(const SubscriptPlan& plan, Value operand,
                                     std::vector<Value> subscripts);
// The same with the operand borrowed (an environment slot, instance data): a subscript that
// names one element or leaf reads it in place; any other is evaluated on a copy.
EvalResult<Value> evaluate_subscript_borrowed(const SubscriptPlan& plan, const Value& operand,
                                              std::vector<Value> subscripts);
// The same with the subscripts lent as well (a caller's list kept from one read to the next),
// copied only for a read that is not of one element or leaf in place.
EvalResult<Value> evaluate_subscript_lent(const SubscriptPlan& plan, const Value& operand,
                                          const std::vector<Value>& subscripts);

// The fast paths: when every axis (level) is fixed by a dropped position, the element (leaf)
// those positions name, or the error reading them gives; nothing when they do not apply and
// the general path must run. Positions are checked from the first axis on. Their callers skip
// them under the general-road switch (support/fast_roads.h).
std::optional<EvalResult<Value>> subscript_tensor_element(
    std::span<const std::uint8_t> item_kinds, bool keeps_collection,
    const containers::DelayedArray<Value>& array, const std::vector<Value>& subscripts);
std::optional<EvalResult<Value>> subscript_jagged_leaf(
    std::span<const std::uint8_t> item_kinds, bool keeps_collection,
    const containers::DelayedJaggedArray<Value>& array, const std::vector<Value>& subscripts);

// One subscript read against an axis of length `axis_len`; slice positions are listed by the
// containers' rule (none outside the axis but a first position, which the caller reports).
EvalResult<containers::AxisSelection> read_axis_selection(std::uint8_t kind, std::uint64_t axis_len,
                                                          Value v);
// One subscript read as a jagged level selection by its item kind.
EvalResult<containers::JaggedSubscript> read_jagged_item(std::uint8_t kind, const Value& v);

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
