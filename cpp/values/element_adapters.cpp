/*
 * Converts between lazy arrays of values and what indexing and container code consume. Single
 * conversions return an EvalResult, and the array and producer adapters wrap them in closures that
 * run on each element as it is read.
 */
#include "values/element_adapters.h"

#include <utility>
#include <vector>

#include "values/value_binary.h"
#include "values/value_conversion.h"

namespace bq::values {

EvalResult<containers::SubscriptItem> value_into_subscript_item(Value v) {
  if (v.is<String>()) return containers::SubscriptItem::string(std::move(v.as<String>().text));
  if (v.is<Error>()) return std::unexpected(clone_eval_error(*v.as<Error>().error));
  // The kind is named before the value is moved into the integer conversion, since the failure
  // message needs it afterwards. That conversion's own error is replaced by one naming the
  // subscript item.
  std::string kind = value_kind_name(v);
  EvalResult<std::int64_t> i = value_into_i64(std::move(v));
  if (!i) return std::unexpected(conversion_error(std::move(kind), "subscript item"));
  return containers::SubscriptItem::integer(*i);
}

containers::DelayedArray<EvalResult<containers::SubscriptItem>> subscript_items(
    containers::DelayedArray<Value> array) {
  return containers::map_array(std::move(array),
                               [](Value v) { return value_into_subscript_item(std::move(v)); });
}

containers::ArrayProducerRef<Value> tensor_element_adapter(
    containers::ArrayProducerRef<containers::DelayedArray<Value>> producer) {
  return containers::compose_producer(std::move(producer), [](containers::DelayedArray<Value> a) {
    return tensor_value(std::move(a));
  });
}

Value key_path_to_value(std::span<const containers::Subscript> path) {
  if (path.size() == 1) return key_to_value(path[0]);
  std::vector<Value> keys;
  keys.reserve(path.size());
  for (const containers::Subscript& key : path) keys.push_back(key_to_value(key));
  return tuple_value(std::move(keys));
}

}  // namespace bq::values
