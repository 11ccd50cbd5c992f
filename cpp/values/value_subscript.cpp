#include "values/value_subscript.h"

#include <utility>

#include "containers/array_axes.h"

#include "numbers/number_conversion.h"
#include "support/internal_error.h"
#include "values/value_conversion.h"
#include "values/value_debug.h"

namespace bq::values {
namespace {

Value stuck_subscript(Value operand, std::vector<Value> subscripts) {
  return neutral_value(
      NeutralTerm{NeutralTerm::Subscript{std::move(operand), std::move(subscripts)}});
}

// A string's text, or the integer of a value that reads as one; an Error value gives the
// error it carries.
EvalResult<containers::SubscriptItem> key_part(const Value& v) {
  if (v.is<String>()) return containers::SubscriptItem::string(v.as<String>().text);
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  if (EvalResult<std::int64_t> i = value_into_i64(v)) return containers::SubscriptItem::integer(*i);
  return std::unexpected(conversion_error(value_kind_name(v), "subscript item"));
}

}  // namespace

EvalResult<Value> subscript_tuple(Value operand, std::vector<Value> subscripts) {
  if (subscripts.empty()) return operand;
  EvalResult<numbers::Number> n = value_into_constant(subscripts.front());
  if (!n) return std::unexpected(std::move(n.error()));
  const auto position = numbers::number_to_usize(*n);
  if (!position) return std::unexpected(conversion_error(position.error()));
  if (operand.is<Neutral>())
    return stuck_subscript(std::move(operand),
                           {integer_value(static_cast<std::int64_t>(*position))});
  EvalResult<std::vector<Value>> items = value_into_tuple(std::move(operand));
  if (!items) return std::unexpected(std::move(items.error()));
  support::check_invariant(*position < items->size(), "tuple position beyond the tuple");
  return std::move((*items)[*position]);
}

EvalResult<containers::Subscript> subscripts_to_key(const std::vector<Value>& subscripts) {
  const std::vector<Value>* parts = &subscripts;
  if (subscripts.size() == 1 && subscripts.front().is<Tuple>())
    parts = &subscripts.front().as<Tuple>().items;
  containers::Subscript key;
  key.items.reserve(parts->size());
  for (const Value& part : *parts) {
    EvalResult<containers::SubscriptItem> item = key_part(part);
    if (!item) return std::unexpected(std::move(item.error()));
    key.items.push_back(std::move(*item));
  }
  return key;
}

EvalResult<Value> subscript_dict(Value operand, std::vector<Value> subscripts) {
  if (operand.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  EvalResult<containers::Subscript> key = subscripts_to_key(subscripts);
  if (!key) return std::unexpected(std::move(key.error()));
  EvalResult<containers::DelayedDict<Value>> dict = value_into_dict(std::move(operand));
  if (!dict) return std::unexpected(std::move(dict.error()));
  if (dict->contains(*key)) return dict->get(*key);
  const Value shown =
      subscripts.size() == 1 ? subscripts.front() : tuple_value(std::move(subscripts));
  return std::unexpected(
      eval_error({diagnostics::CompilerErrorMessage::InvalidDictKey{value_debug_text(shown)}}));
}

EvalResult<containers::AxisSelection> read_axis_selection(std::uint8_t kind, std::uint64_t axis_len,
                                                          Value v) {
  using Selection = containers::AxisSelection;
  if (kind >= 4) return Selection{Selection::TakeAll{}};
  if (kind == 0 || kind == 2) {
    EvalResult<std::size_t> i = value_into_usize(std::move(v));
    if (!i) return std::unexpected(std::move(i.error()));
    if (kind == 2) return Selection{Selection::SingleIndex{*i}};
    return Selection{Selection::Indices{{*i}}};
  }
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  if (!v.is<Slice>())
    return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::TypeError{
        diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::Impossible{
            "Inconsistent types! Operator accepts a slice, but got " + value_kind_name(v)}}}}));
  const SliceParts& parts = *v.as<Slice>().parts;
  if (!parts.start && !parts.stop && !parts.step) return Selection{Selection::TakeAll{}};
  std::optional<std::int64_t> step;
  std::optional<std::uint64_t> start, stop;
  if (parts.step) {
    EvalResult<std::int64_t> s = value_into_i64(*parts.step);
    if (!s) return std::unexpected(std::move(s.error()));
    step = *s;
  }
  for (auto [part, out] : {std::pair{&parts.start, &start}, std::pair{&parts.stop, &stop}}) {
    if (!*part) continue;
    EvalResult<std::size_t> p = value_into_usize(**part);
    if (!p) return std::unexpected(std::move(p.error()));
    *out = *p;
  }
  auto positions = containers::axis_slice_positions(axis_len, start, stop, step);
  if (!positions)
    return std::unexpected(eval_error(diagnostics::CompilerErrorMessage{positions.error()}));
  return Selection{Selection::Indices{std::move(*positions)}};
}

EvalResult<Value> subscript_tensor(std::span<const std::uint8_t> item_kinds, bool keeps_collection,
                                   Value operand, std::vector<Value> subscripts) {
  using Selection = containers::AxisSelection;
  for (const Value& s : subscripts)
    if (s.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  if (operand.is<Neutral>()) return stuck_subscript(std::move(operand), std::move(subscripts));
  EvalResult<containers::DelayedArray<Value>> source = value_into_tensor(std::move(operand));
  if (!source) return std::unexpected(std::move(source.error()));
  containers::DelayedArray<Value> array = std::move(*source);
  const containers::Dims lengths = array.shape();
  const std::size_t slots = std::min(item_kinds.size(), lengths.size());
  if (subscripts.size() > slots)
    return std::unexpected(eval_error({diagnostics::CompilerErrorMessage::Impossible{
        "Overflowed subscript: " + value_debug_text(subscripts.back()) + " exceeds " +
        std::to_string(lengths.size())}}));
  auto out_of_bound = [&](std::uint64_t p, std::size_t axis) {
    return eval_error({diagnostics::CompilerErrorMessage::IndexOutOfBound{
        static_cast<std::int64_t>(p), axis, lengths[axis]}});
  };
  std::vector<std::size_t> dropped;
  for (std::size_t axis = subscripts.size(); axis-- > 0;) {
    EvalResult<Selection> selection =
        read_axis_selection(item_kinds[axis], lengths[axis], subscripts[axis]);
    if (!selection) return std::unexpected(std::move(selection.error()));
    if (const auto* single = std::get_if<Selection::SingleIndex>(&selection->value)) {
      if (single->index >= lengths[axis]) return std::unexpected(out_of_bound(single->index, axis));
      dropped.push_back(axis);
      array = containers::take(array, axis, {single->index});
    } else if (const auto* listed = std::get_if<Selection::Indices>(&selection->value)) {
      for (std::uint64_t p : listed->positions)
        if (p >= lengths[axis]) return std::unexpected(out_of_bound(p, axis));
      array = containers::take(
          array, axis,
          std::vector<std::size_t>(listed->positions.begin(), listed->positions.end()));
    }
  }
  // Highest axis first, so the lower axis numbers stay valid.
  for (std::size_t axis : dropped) array = containers::remove_axis(std::move(array), axis);
  if (keeps_collection) return tensor_value(std::move(array));
  std::optional<Value> element = std::move(array).into_scalar();
  support::check_invariant(element.has_value(), "a subscript that fixes every axis left axes");
  return std::move(*element);
}

}  // namespace bq::values
