// Subscripts that name one element of a tensor or one leaf of a jagged array are read straight
// through the container's producers: no narrowed array or view is built, and a borrowed
// operand is not copied; nor is a borrowed dictionary, whose entry is looked up where it is.
#include <utility>

#include "containers/view_plan.h"
#include "diagnostics/records/compiler_error.h"
#include "support/fast_roads.h"
#include "values/value_conversion.h"
#include "values/value_errors.h"
#include "values/value_subscript.h"

namespace bq::values {

// Turns the subscripts into one position per axis, then reads the element once. For lengths {3, 4}
// and positions 1 and 2 the index becomes [1, 2]. An empty optional means the general path must
// run; an error is a final answer and is returned inside the optional.
std::optional<EvalResult<Value>> subscript_tensor_element(
    std::span<const std::uint8_t> item_kinds, bool keeps_collection,
    const containers::DelayedArray<Value>& array, const std::vector<Value>& subscripts) {
  using Selection = containers::AxisSelection;
  const containers::Dims& lengths = array.shape();
  const std::size_t n = lengths.size();
  // Fewer subscripts than axes would leave a container rather than one element, so both counts
  // must equal the rank. A rank of zero with no subscripts passes, and the array is read with an
  // empty index.
  if (keeps_collection || subscripts.size() != n || item_kinds.size() != n) return std::nullopt;
  containers::IndexBuffer index;
  for (std::size_t axis = 0; axis < n; ++axis) {
    std::uint64_t p = 0;
    if (item_kinds[axis] == kDroppedPositionItem) {  // read in place, as the axis reading would
      EvalResult<std::size_t> i = value_as_usize(subscripts[axis]);
      if (!i) return std::unexpected(std::move(i.error()));
      p = *i;
    } else {
      // The subscript is copied here, because the axis reading takes it by value and the caller's
      // list must stay whole for the general path.
      EvalResult<Selection> selection =
          read_axis_selection(item_kinds[axis], lengths[axis], subscripts[axis]);
      if (!selection) return std::unexpected(std::move(selection.error()));
      const auto* single = std::get_if<Selection::SingleIndex>(&selection->value);
      if (single == nullptr) return std::nullopt;
      p = single->index;
    }
    // Testing before the push keeps the index in range, and an axis of length 0 refuses every
    // position. Axes are taken in order, so with lengths {3, 4} a dropped position 5 followed by a
    // slice reports 5 on axis 0 before the slice is looked at.
    if (p >= lengths[axis])
      return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::IndexOutOfBound{
          static_cast<std::int64_t>(p), axis, lengths[axis]}}));
    index.push_back(p);
  }
  return array.at(index.span());
}

std::optional<EvalResult<Value>> subscript_jagged_leaf(
    std::span<const std::uint8_t> item_kinds, bool keeps_collection,
    const containers::DelayedJaggedArray<Value>& array, const std::vector<Value>& subscripts) {
  using Item = containers::JaggedSubscript;
  const std::uint64_t depth = array.depth();
  if (keeps_collection || subscripts.size() != depth || item_kinds.size() != depth)
    return std::nullopt;
  // Positions are gathered without a bound check, unlike the tensor case: the path is checked as a
  // whole when the leaf is read.
  containers::PathBuffer path;
  for (std::size_t i = 0; i < subscripts.size(); ++i) {
    if (item_kinds[i] == kDroppedPositionItem) {
      EvalResult<std::size_t> p = value_as_usize(subscripts[i]);
      if (!p) return std::unexpected(std::move(p.error()));
      path.push_back(*p);
      continue;
    }
    EvalResult<Item> item = read_jagged_item(item_kinds[i], subscripts[i]);
    if (!item) return std::unexpected(std::move(item.error()));
    const auto* single = std::get_if<Item::SingleIndex>(&item->value);
    if (single == nullptr) return std::nullopt;
    path.push_back(single->index);
  }
  // No leaf means some position lies beyond its list; the error carries all the subscripts, not
  // the level that failed.
  std::optional<Value> leaf = array.leaf_at(path.span());
  if (!leaf)
    return std::unexpected(eval_error(containers::jagged_view_error(
        containers::JaggedViewError::PositionOutOfRange, subscript_value_records(subscripts))));
  return std::move(*leaf);
}

namespace {

// A neutral subscript names no position yet, so a single one sends the whole read to the general
// path.
bool fast_subscripts(const std::vector<Value>& subscripts) {
  for (const Value& s : subscripts)
    if (s.is<Neutral>()) return false;
  // The general road evaluates every subscript on a copy of its operand.
  return !support::general_road_only();
}

// A tensor's element or a jagged array's leaf read where it lies; none for any other read.
std::optional<EvalResult<Value>> element_in_place(const SubscriptPlan& plan, const Value& operand,
                                                  const std::vector<Value>& subscripts) {
  // Stays empty when the operand's value is not the container the plan names.
  std::optional<EvalResult<Value>> fast;
  if (plan.container == SubscriptPlan::Container::Tensor && operand.is<Tensor>())
    fast = subscript_tensor_element(plan.item_kinds, plan.keeps_collection,
                                    operand.as<Tensor>().array, subscripts);
  else if (plan.container == SubscriptPlan::Container::Jagged && operand.is<JaggedArray>())
    fast = subscript_jagged_leaf(plan.item_kinds, plan.keeps_collection,
                                 operand.as<JaggedArray>().array, subscripts);
  // An error also fills the optional, so a failed read in place is counted like a successful one.
  if (fast) support::count_fast_road(support::FastRoad::kSubscriptInPlace);
  return fast;
}

}  // namespace

EvalResult<Value> evaluate_subscript_borrowed(const SubscriptPlan& plan, const Value& operand,
                                              std::vector<Value> subscripts) {
  if (fast_subscripts(subscripts)) {
    // The optional tells whether the fast path applied, the result inside it whether the read
    // succeeded; an error is returned here and not tried again on the general path.
    if (auto fast = element_in_place(plan, operand, subscripts)) return std::move(*fast);
    if (plan.container == SubscriptPlan::Container::Dict && operand.is<Dict>()) {
      support::count_fast_road(support::FastRoad::kSubscriptInPlace);
      return dict_entry(operand.as<Dict>().dict, std::move(subscripts));
    }
  }
  // Passing the borrowed operand by value makes the copy that the general path then owns.
  return evaluate_subscript(plan, operand, std::move(subscripts));
}

EvalResult<Value> evaluate_subscript_lent(const SubscriptPlan& plan, const Value& operand,
                                          const std::vector<Value>& subscripts) {
  if (fast_subscripts(subscripts))
    if (auto fast = element_in_place(plan, operand, subscripts)) return std::move(*fast);
  // The list is copied only here. A dictionary read always comes this way, since only the borrowed
  // form looks entries up; other reads repeat the fast attempt, which is empty again and so is not
  // counted twice.
  return evaluate_subscript_borrowed(plan, operand, subscripts);
}

}  // namespace bq::values
