/*
 * Reads one element or a narrowed part out of a tuple, an array, a jagged array or a dictionary.
 * `evaluate_subscript` picks the path from the plan's container. A neutral operand, or on the
 * array paths a neutral subscript, leaves the whole subscript standing as a neutral term. The
 * array and jagged paths first try a short cut to a single element, and otherwise turn the
 * subscripts into selections by their kind codes. Ordinary failures come back as error results,
 * while a broken internal rule goes to the invariant checks.
 */
#include "values/value_subscript.h"

#include <utility>

#include "containers/array_axes.h"
#include "containers/jagged_transforms.h"
#include "containers/view_plan.h"

#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/type_error.h"
#include "numbers/number_conversion.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "values/term_array_view.h"
#include "values/value_conversion.h"
#include "values/value_debug.h"
#include "values/value_errors.h"

namespace bq::values {
namespace {

Value stuck_subscript(Value operand, std::vector<Value> subscripts) {
  return neutral_value(
      NeutralTerm{NeutralTerm::Subscript{std::move(operand), std::move(subscripts)}});
}

// A string's text, or the integer of a value that reads as one; an Error value gives the
// error it carries.
EvalResult<containers::SubscriptItem> subscript_key_part(const Value& v) {
  if (v.is<String>()) return containers::SubscriptItem::string(v.as<String>().text);
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  // The reason the integer read failed is dropped; the error below names the value's kind and the
  // subscript item it should have been.
  if (EvalResult<std::int64_t> i = value_into_i64(v)) return containers::SubscriptItem::integer(*i);
  return std::unexpected(conversion_error(value_kind_name(v), "subscript item"));
}

// The bounds of a slice value: start and stop as unsigned positions, the step as a signed
// integer, each when present. A value that is not a slice contradicts its typing.
EvalResult<containers::JaggedSubscript::TakeImage> read_slice_bounds(const Value& v) {
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  if (!v.is<Slice>())
    return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::TypeError{
        diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::Impossible{
            "Inconsistent types! Operator accepts a slice, but got " + value_kind_name(v)}}}}));
  const SliceParts& parts = *v.as<Slice>().parts;
  containers::JaggedSubscript::TakeImage bounds;
  // Start and stop go through the same steps, start first, so its error wins when both are
  // unreadable.
  for (auto [part, out] :
       {std::pair{&parts.start, &bounds.start}, std::pair{&parts.stop, &bounds.stop}}) {
    // An absent part leaves its bound unset, which the users of the bounds can tell apart from a
    // 0.
    if (!*part) continue;
    EvalResult<std::size_t> p = value_into_usize(**part);
    if (!p) return std::unexpected(std::move(p.error()));
    *out = *p;
  }
  if (parts.step) {
    EvalResult<std::int64_t> step = value_into_i64(*parts.step);
    if (!step) return std::unexpected(std::move(step.error()));
    bounds.step = *step;
  }
  return bounds;
}

}  // namespace

// Kinds 0 and 2 read the value as an unsigned position, 1 and 3 read it as a slice, and from 4 on
// the value is not looked at. Tensor axes follow the same codes in `read_axis_selection`.
EvalResult<containers::JaggedSubscript> read_jagged_item(std::uint8_t kind, const Value& v) {
  using Item = containers::JaggedSubscript;
  if (kind >= 4) return Item{Item::TakeAll{}};
  if (kind == 0 || kind == 2) {
    EvalResult<std::size_t> i = value_into_usize(v);
    if (!i) return std::unexpected(std::move(i.error()));
    if (kind == 2) return Item{Item::SingleIndex{*i}};
    return Item{Item::AlongStreamOfElement{*i}};
  }
  EvalResult<Item::TakeImage> slice = read_slice_bounds(v);
  if (!slice) return std::unexpected(std::move(slice.error()));
  return Item{*slice};
}

EvalResult<Value> subscript_tuple(Value operand, std::vector<Value> subscripts) {
  // With no subscript the tuple itself is the result, and this also makes `front()` below valid.
  if (subscripts.empty()) return operand;
  // The position is read before the operand is examined, so a bad position is reported even for a
  // neutral operand. Subscripts after the first are not read.
  EvalResult<numbers::Number> n = value_into_constant(subscripts.front());
  if (!n) return std::unexpected(std::move(n.error()));
  const auto position = numbers::number_to_usize(*n);
  if (!position) return std::unexpected(conversion_error(position.error()));
  // The neutral term holds the position as a plain integer, not the subscript value it was read
  // from.
  if (operand.is<Neutral>())
    return stuck_subscript(std::move(operand),
                           {integer_value(static_cast<std::int64_t>(*position))});
  EvalResult<std::vector<Value>> items = value_into_tuple(std::move(operand));
  if (!items) return std::unexpected(std::move(items.error()));
  // A position past the end counts as a broken internal rule and not as an evaluation error. For
  // two components, 1 passes and 2 does not.
  support::check_invariant(*position < items->size(), "tuple position beyond the tuple");
  return std::move((*items)[*position]);
}

EvalResult<containers::Subscript> subscripts_to_key(const std::vector<Value>& subscripts) {
  const std::vector<Value>* parts = &subscripts;
  // A lone tuple is spread into its items, so the one subscript (1, "a") and the two subscripts 1
  // and "a" form the same key. `parts` merely points into the caller's values, which must outlive
  // the loop.
  if (subscripts.size() == 1 && subscripts.front().is<Tuple>())
    parts = &subscripts.front().as<Tuple>().items;
  containers::Subscript key;
  key.items.reserve(parts->size());
  for (const Value& part : *parts) {
    EvalResult<containers::SubscriptItem> item = subscript_key_part(part);
    if (!item) return std::unexpected(std::move(item.error()));
    key.items.push_back(std::move(*item));
  }
  return key;
}

EvalResult<Value> subscript_dict(Value operand, std::vector<Value> subscripts) {
  if (operand.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  if (operand.is<Dict>()) return dict_entry(operand.as<Dict>().dict, std::move(subscripts));
  // Not a dictionary: a key that cannot be formed is reported first, as for a dictionary.
  EvalResult<containers::Subscript> key = subscripts_to_key(subscripts);
  if (!key) return std::unexpected(std::move(key.error()));
  // The conversion is called for its error alone, as the operand is known not to be a dictionary
  // here.
  return std::unexpected(std::move(value_into_dict(std::move(operand)).error()));
}

EvalResult<Value> dict_entry(const containers::DelayedDict<Value>& dict,
                             std::vector<Value> subscripts) {
  EvalResult<containers::Subscript> key = subscripts_to_key(subscripts);
  if (!key) return std::unexpected(std::move(key.error()));
  // Membership is tested first, so a missing key is reported below and `get` is not asked for it.
  if (dict.contains(*key)) return dict.get(*key);
  // The error shows the key as it was written: one subscript as itself, several as a tuple. The
  // subscripts can be moved here because the key has already been built from them.
  const Value shown =
      subscripts.size() == 1 ? subscripts.front() : tuple_value(std::move(subscripts));
  return std::unexpected(invalid_dict_key_error(shown));
}

EvalResult<containers::AxisSelection> read_axis_selection(std::uint8_t kind, std::uint64_t axis_len,
                                                          Value v) {
  using Selection = containers::AxisSelection;
  if (kind >= 4) return Selection{Selection::TakeAll{}};
  if (kind == 0 || kind == 2) {
    EvalResult<std::size_t> i = value_into_usize(std::move(v));
    if (!i) return std::unexpected(std::move(i.error()));
    if (kind == 2) return Selection{Selection::SingleIndex{*i}};
    // A list of one position keeps the axis at length 1, whereas the `SingleIndex` above makes
    // `narrowed_array` remove the axis.
    return Selection{Selection::Indices{{*i}}};
  }
  EvalResult<containers::JaggedSubscript::TakeImage> bounds = read_slice_bounds(v);
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  // A slice with no bounds selects the whole axis, so its positions need not be listed.
  if (!bounds->start && !bounds->stop && !bounds->step) return Selection{Selection::TakeAll{}};
  auto positions =
      containers::axis_slice_positions(axis_len, bounds->start, bounds->stop, bounds->step);
  // A missing result is reported as a step of zero.
  if (!positions) return std::unexpected(eval_error(containers::zero_slice_step_error()));
  return Selection{Selection::Indices{std::move(*positions)}};
}

namespace {

// The array narrowed by checked selections, one per leading axis.
containers::DelayedArray<Value> narrowed_array(
    containers::DelayedArray<Value> array,
    const std::vector<containers::AxisSelection>& selections) {
  using Selection = containers::AxisSelection;
  // Axes to remove once all selections are applied. Until then such an axis stays at length 1, so
  // axis numbers do not shift. Shape (2, 3, 4) with index 1 on axis 0 and positions 0 and 2 on
  // axis 1 becomes (1, 2, 4), and then (2, 4) when axis 0 is removed.
  std::vector<std::size_t> dropped;
  for (std::size_t axis = selections.size(); axis-- > 0;) {
    if (const auto* single = std::get_if<Selection::SingleIndex>(&selections[axis].value)) {
      dropped.push_back(axis);
      array = containers::take(array, axis, {single->index});
    } else if (const auto* listed = std::get_if<Selection::Indices>(&selections[axis].value)) {
      array = containers::take(
          array, axis,
          std::vector<std::size_t>(listed->positions.begin(), listed->positions.end()));
    }
  }
  // Highest axis first, so the lower axis numbers stay valid.
  for (std::size_t axis : dropped) array = containers::remove_axis(std::move(array), axis);
  return array;
}

}  // namespace

EvalResult<Value> subscript_tensor(std::span<const std::uint8_t> item_kinds, bool keeps_collection,
                                   Value operand, std::vector<Value> subscripts) {
  using Selection = containers::AxisSelection;
  // One neutral subscript is enough to leave the whole subscript unevaluated, even when the
  // operand is a known array.
  for (const Value& s : subscripts)
    if (s.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  if (operand.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  EvalResult<containers::DelayedArray<Value>> source = value_into_tensor(std::move(operand));
  if (!source) return std::unexpected(std::move(source.error()));
  containers::DelayedArray<Value> array = std::move(*source);
  if (!support::general_road_only())
    if (auto element = subscript_tensor_element(item_kinds, keeps_collection, array, subscripts)) {
      support::count_fast_road(support::FastRoad::kSubscriptInPlace);
      return std::move(*element);
    }
  const containers::Dims lengths = array.shape();
  // A subscript needs both a kind code and an axis. With 2 codes and 3 axes there are 2 slots, so
  // a third subscript is refused below; this also keeps the later reads of `item_kinds[axis]` and
  // `lengths[axis]` in range.
  const std::size_t slots = std::min(item_kinds.size(), lengths.size());
  if (subscripts.size() > slots)
    return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::Impossible{
        "Overflowed subscript: " + value_debug_text(subscripts.back()) + " exceeds " +
        std::to_string(lengths.size())}}));
  auto out_of_bound = [&](std::uint64_t p, std::size_t axis) {
    return eval_error({diagnostics::CompilerErrorMessage::IndexOutOfBound{
        static_cast<std::int64_t>(p), axis, lengths[axis]}});
  };
  // Every selection is read and checked (last axis first) before the array is narrowed.
  std::vector<Selection> selections(subscripts.size(), Selection{Selection::TakeAll{}});
  // Runs from the last subscript down to 0, so when two of them are bad the error of the later one
  // is returned.
  for (std::size_t axis = subscripts.size(); axis-- > 0;) {
    EvalResult<Selection> selection =
        read_axis_selection(item_kinds[axis], lengths[axis], subscripts[axis]);
    if (!selection) return std::unexpected(std::move(selection.error()));
    if (const auto* single = std::get_if<Selection::SingleIndex>(&selection->value)) {
      // Positions count from 0, so an axis of length 3 accepts 0 to 2 and refuses 3.
      if (single->index >= lengths[axis]) return std::unexpected(out_of_bound(single->index, axis));
    } else if (const auto* listed = std::get_if<Selection::Indices>(&selection->value)) {
      for (std::uint64_t p : listed->positions)
        if (p >= lengths[axis]) return std::unexpected(out_of_bound(p, axis));
    }
    selections[axis] = std::move(*selection);
  }
  // The view is tried first; when there is none, the array is narrowed axis by axis. Axes without
  // a subscript stay whole.
  if (auto view = term_array_view(array, selections))
    array = std::move(*view);
  else
    array = narrowed_array(std::move(array), selections);
  if (keeps_collection) return tensor_value(std::move(array));
  // Without `keeps_collection` the subscripts must have removed every axis, since one element can
  // be taken only from an array with no axes left.
  std::optional<Value> element = std::move(array).into_scalar();
  support::check_invariant(element.has_value(), "a subscript that fixes every axis left axes");
  return std::move(*element);
}

EvalResult<Value> subscript_jagged(std::span<const std::uint8_t> item_kinds, bool keeps_collection,
                                   Value operand, std::vector<Value> subscripts) {
  for (const Value& s : subscripts)
    if (s.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  if (operand.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  EvalResult<containers::DelayedJaggedArray<Value>> array =
      value_into_jagged_array(std::move(operand));
  if (!array) return std::unexpected(std::move(array.error()));
  if (!support::general_road_only())
    if (auto leaf = subscript_jagged_leaf(item_kinds, keeps_collection, *array, subscripts)) {
      support::count_fast_road(support::FastRoad::kSubscriptInPlace);
      return std::move(*leaf);
    }
  std::vector<containers::JaggedSubscript> items;
  // The larger count is used so that both kinds of surplus are met: a level without a subscript is
  // taken whole, and a subscript without a kind code is an error. Three codes and one subscript
  // give that subscript's item and two `TakeAll` items.
  const std::size_t n = std::max(item_kinds.size(), subscripts.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= subscripts.size()) {
      items.push_back({containers::JaggedSubscript::TakeAll{}});
      continue;
    }
    if (i >= item_kinds.size())
      return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::Impossible{
          "Overflowed subscript: " + value_debug_text(subscripts[i]) + " exceeds " +
          std::to_string(array->depth())}}));
    // Items are read from first to last, so the first bad subscript is the one reported, unlike on
    // the tensor path. Whether a position lies within its level is left to `subscript_view`.
    EvalResult<containers::JaggedSubscript> item = read_jagged_item(item_kinds[i], subscripts[i]);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  // The array is moved into the view, but the subscripts stay intact because the error reports
  // below still describe them.
  auto view = containers::subscript_view(std::move(*array), items);
  if (!view)
    return std::unexpected(eval_error(
        containers::jagged_view_error(view.error(), subscript_value_records(subscripts))));
  if (keeps_collection) return jagged_value(std::move(*view));
  // A subscript list that fixes every level names one leaf; anything else is reported as an
  // out-of-bound subscript rather than read.
  std::optional<Value> leaf = view->into_scalar();
  if (!leaf)
    return std::unexpected(eval_error(containers::jagged_view_error(
        containers::JaggedViewError::PositionOutOfRange, subscript_value_records(subscripts))));
  return std::move(*leaf);
}

// The subscript kinds and `keeps_collection` matter to the tensor and jagged paths alone; tuples
// and dictionaries are read without them.
EvalResult<Value> evaluate_subscript(const SubscriptPlan& plan, Value operand,
                                     std::vector<Value> subscripts) {
  switch (plan.container) {
    case SubscriptPlan::Container::Tuple:
      return subscript_tuple(std::move(operand), std::move(subscripts));
    case SubscriptPlan::Container::Tensor:
      return subscript_tensor(plan.item_kinds, plan.keeps_collection, std::move(operand),
                              std::move(subscripts));
    case SubscriptPlan::Container::Jagged:
      return subscript_jagged(plan.item_kinds, plan.keeps_collection, std::move(operand),
                              std::move(subscripts));
    case SubscriptPlan::Container::Dict:
      return subscript_dict(std::move(operand), std::move(subscripts));
  }
  support::throw_internal_error("subscript container out of range");
}

}  // namespace bq::values
