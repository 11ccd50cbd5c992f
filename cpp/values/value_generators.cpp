#include "values/value_generators.h"

#include <memory>
#include <utility>

#include "containers/delayed_dict.h"
#include "diagnostics/records/compiler_error.h"
#include "values/value_conversion.h"
#include "values/value_streams.h"
#include "support/interrupt.h"

namespace bq::values {

namespace {

using containers::Subscript;
using containers::SubscriptItem;

EvalResult<SubscriptItem> generated_key_part(Value v) {
  if (v.is<String>()) return SubscriptItem::string(std::move(v.as<String>().text));
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  std::string kind = value_kind_name(v);
  auto i = value_into_i64(std::move(v));
  if (!i) return std::unexpected(conversion_error(std::move(kind), "subscript item"));
  return SubscriptItem::integer(*i);
}

EvalResult<Subscript> key_of(Value v) {
  Subscript key;
  if (v.is<Tuple>()) {
    for (Value& part : v.as<Tuple>().items) {
      auto item = generated_key_part(std::move(part));
      if (!item) return std::unexpected(std::move(item.error()));
      key.items.push_back(std::move(*item));
    }
    return key;
  }
  auto item = generated_key_part(std::move(v));
  if (!item) return std::unexpected(std::move(item.error()));
  key.items.push_back(std::move(*item));
  return key;
}

Value part_value(const SubscriptItem& part) {
  if (part.is_integer()) return integer_value(part.as_integer());
  return string_value(part.as_string());
}

Value key_value(const Subscript& key) {
  if (key.items.size() == 1) return part_value(key.items[0]);
  std::vector<Value> parts;
  parts.reserve(key.items.size());
  for (const SubscriptItem& part : key.items) parts.push_back(part_value(part));
  return tuple_value(std::move(parts));
}

// A value that is no jagged array is a leaf: a jagged part of depth 0.
containers::DelayedJaggedArray<Value> as_jagged_part(Value v) {
  if (v.is<JaggedArray>()) return std::move(v.as<JaggedArray>().array);
  return containers::DelayedJaggedArray<Value>(
      containers::value_producer<Value>(
          [leaf = std::move(v)](containers::PathView) { return leaf; }),
      containers::length_producer([](containers::PathView path) {
        return path.empty() ? containers::LengthAnswer::leaf() : containers::LengthAnswer::absent();
      }),
      0);
}

}  // namespace

EvalResult<Value> evaluate_genarray(Value function, std::vector<std::uint64_t> shape) {
  containers::Dims dims;
  for (std::uint64_t d : shape) dims.push_back(static_cast<std::size_t>(d));
  auto lam = value_into_lambda(std::move(function));
  if (!lam) return std::unexpected(std::move(lam.error()));
  return tensor_value(containers::DelayedArray<Value>(
      std::move(dims),
      containers::array_producer<Value>(
          [f = std::move(*lam)](containers::Index index) { return f(genarray_position(index)); })));
}

Value genarray_position(containers::Index index) {
  if (index.size() == 1) return integer_value(static_cast<std::int64_t>(index[0]));
  std::vector<Value> position;
  position.reserve(index.size());
  for (std::size_t i : index) position.push_back(integer_value(static_cast<std::int64_t>(i)));
  return tuple_value(std::move(position));
}

EvalResult<Value> evaluate_gendict(const ast::ToStreamDict& set_dict, Value keys, Value function) {
  auto form = coerce_value_to_type(set_dict, std::move(keys));
  if (!form) return std::unexpected(std::move(form.error()));
  auto items = stream_iter(*form);
  if (!items) return std::unexpected(std::move(items.error()));
  auto key_set = std::make_shared<containers::KeySet>();
  while (std::optional<Value> item = (*items)->next()) {
    support::poll_interrupt();
    auto key = key_of(std::move(*item));
    if (!key) return std::unexpected(std::move(key.error()));
    key_set->insert(std::move(*key));
  }
  auto lam = value_into_lambda(std::move(function));
  if (!lam) return std::unexpected(std::move(lam.error()));
  return dict_value(containers::delayed_dict_from_keys<Value>(
      std::shared_ptr<const containers::KeySet>(std::move(key_set)),
      [f = std::move(*lam)](const Subscript& key) { return f(key_value(key)); }));
}

EvalResult<Value> dict_literal_value(std::vector<Value> keys_and_values) {
  support::check_invariant(keys_and_values.size() % 2 == 0, "a dictionary entry without its value");
  auto entries = std::make_shared<containers::KeyMap<Subscript, Value>>();
  for (std::size_t i = 0; i < keys_and_values.size(); i += 2) {
    auto key = key_of(std::move(keys_and_values[i]));
    if (!key) return std::unexpected(std::move(key.error()));
    entries->insert(std::move(*key), std::move(keys_and_values[i + 1]));
  }
  return dict_value(containers::delayed_dict_from_map<Value>(
      std::shared_ptr<const containers::KeyMap<Subscript, Value>>(std::move(entries)),
      [](const Value& value) { return value; }));
}

EvalResult<Value> jagged_value_from_items(
    std::size_t count, const std::function<EvalResult<Value>(std::size_t)>& item) {
  std::vector<containers::DelayedJaggedArray<Value>> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto v = item(i);
    if (!v) return std::unexpected(std::move(v.error()));
    rows.push_back(as_jagged_part(std::move(*v)));
  }
  auto jagged = containers::jagged_from_rows(std::move(rows));
  if (!jagged)
    return error_value(eval_error(diagnostics::CompilerErrorMessage{
        diagnostics::CompilerErrorMessage::JaggedArrayError{std::move(jagged.error())}}));
  return jagged_value(std::move(*jagged));
}

}  // namespace bq::values
