#include "values/value_subscript.h"

#include <utility>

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

}  // namespace bq::values
