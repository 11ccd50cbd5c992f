/*
 * Turns evaluated values into constraint subscript items, and items back into values, by recursion
 * over their structure. The kind switch is the entry: it handles scalars and tuples itself and
 * sends tensors and jagged arrays to helpers, which call it again for each element. The first
 * element that fails ends the conversion, and its error is returned in place of an item. Going
 * back, every item alternative has a value form, so that direction has no error path.
 */
#include "compiler/namespace/constraint/value_subscript.h"

#include <memory>
#include <utility>
#include <vector>

#include "containers/jagged_transforms.h"
#include "containers/jagged_whole.h"
#include "support/internal_error.h"
#include "support/reserve_count.h"

namespace bq::compiler {

namespace {

using values::EvalResult;
using values::Value;

constexpr const char* kTarget = "SubscriptItem";

// An array of the given shape over its row-major elements.
containers::DelayedArray<SubscriptItem> array_over(const containers::Dims& shape,
                                                   std::vector<SubscriptItem> elements) {
  // The elements sit behind a shared pointer because the producer outlives this call: copies of it
  // share one buffer instead of each copying the vector.
  auto items = std::make_shared<const std::vector<SubscriptItem>>(std::move(elements));
  return containers::DelayedArray<SubscriptItem>(
      shape, containers::array_producer<SubscriptItem>([items, shape](containers::Index index) {
        // Row-major position by Horner's rule: for shape (2, 3) and index (1, 2), flat goes 0, 1,
        // then 1 * 3 + 2 = 5. Without axes the loop does not run and flat stays 0, the lone
        // element.
        std::size_t flat = 0;
        for (std::size_t axis = 0; axis < index.size() && axis < shape.size(); ++axis)
          flat = flat * shape[axis] + index[axis];
        support::check_invariant(flat < items->size(), "subscript array index out of range");
        return (*items)[flat];
      }));
}

// The elements are collected in the order of the walk, which has to be row-major since array_over
// computes its positions that way.
EvalResult<SubscriptItem> tensor_item(containers::DelayedArray<Value> array) {
  std::vector<SubscriptItem> elements;
  support::reserve_count(elements, containers::materialized_count(array.shape()));
  std::optional<values::EvalError> failure;
  array.for_each_indexed([&](containers::Index, Value element) {
    auto item = value_into_constraint_subscript_item(std::move(element));
    if (!item) {
      failure = std::move(item.error());
      // Stops the walk, so the error kept is that of the first element that fails.
      return false;
    }
    elements.push_back(std::move(*item));
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return SubscriptItem{SubscriptItem::Tensor{array_over(array.shape(), std::move(elements))}};
}

// The first leaf that does not convert (the depth of a jagged array is that of its type: a
// few levels, so recursion is safe).
std::optional<values::EvalError> first_leaf_failure(const containers::NestedVec<Value>& tree) {
  // An element is converted only to see whether it fails, and the item is dropped. Children are
  // tried in order, so the failure reported is the first one depth-first; a branch without
  // children has none.
  if (tree.is_element()) {
    auto item = value_into_constraint_subscript_item(tree.element());
    if (!item) return std::move(item.error());
    return std::nullopt;
  }
  for (const auto& child : tree.children())
    if (auto failure = first_leaf_failure(child)) return failure;
  return std::nullopt;
}

// Every leaf is checked first; the converted array then reads the source lazily, each leaf
// being known to convert.
EvalResult<SubscriptItem> jagged_item(containers::DelayedJaggedArray<Value> array) {
  // The check reads the array without moving from it, since the same array is handed to
  // map_elements below.
  if (auto failure = first_leaf_failure(containers::delayed_jagged_to_nested_vec(array)))
    return std::unexpected(std::move(*failure));
  return SubscriptItem{
      SubscriptItem::JaggedArray{containers::map_elements(std::move(array), [](Value leaf) {
        auto item = value_into_constraint_subscript_item(std::move(leaf));
        // Holds as long as a leaf reads the same the second time as it did during the check; there
        // is no way to return an error from inside the producer.
        support::check_invariant(item.has_value(), "a checked jagged leaf failed to convert");
        return std::move(*item);
      })}};
}

}  // namespace

// Consumes the value: texts, tuple elements and arrays are moved out of it, also when a later
// element fails.
EvalResult<SubscriptItem> value_into_constraint_subscript_item(Value value) {
  switch (value.kind()) {
    case Value::Kind::Constant:
      return SubscriptItem{SubscriptItem::Constant{value.as<values::Constant>().number}};
    case Value::Kind::Bool:
      return SubscriptItem{SubscriptItem::Bool{value.as<values::Bool>().value}};
    case Value::Kind::String:
      return SubscriptItem{SubscriptItem::String{std::move(value.as<values::String>().text)}};
    case Value::Kind::Tuple: {
      std::vector<SubscriptItem> items;
      auto& source = value.as<values::Tuple>().items;
      items.reserve(source.size());
      for (Value& element : source) {
        auto item = value_into_constraint_subscript_item(std::move(element));
        // Items already converted are discarded; a tuple is never returned in part.
        if (!item) return std::unexpected(std::move(item.error()));
        items.push_back(std::move(*item));
      }
      return SubscriptItem{SubscriptItem::Tuple{std::move(items)}};
    }
    case Value::Kind::Tensor:
      return tensor_item(std::move(value.as<values::Tensor>().array));
    case Value::Kind::JaggedArray:
      return jagged_item(std::move(value.as<values::JaggedArray>().array));
    case Value::Kind::Function: {
      const values::FunctionRepr& repr = value.as<values::Function>().repr;
      // A function that is a plain number becomes the same item as that number, so converting back
      // yields a number value, not a function. Any other function leaves the switch for the
      // conversion error.
      if (repr.is_constant()) return SubscriptItem{SubscriptItem::Constant{repr.number()}};
      break;
    }
    case Value::Kind::Error:
      return std::unexpected(values::clone_eval_error(*value.as<values::Error>().error));
    // These kinds are named instead of left to a default, so a compiler that checks enum switches
    // can point out a kind added later.
    case Value::Kind::Lam:
    case Value::Kind::Dict:
    case Value::Kind::Comparison:
    case Value::Kind::Slice:
    case Value::Kind::Stream:
    case Value::Kind::Option:
    case Value::Kind::Neutral:
      break;
  }
  // The value is still whole here: no case that breaks out of the switch has moved from it, so its
  // kind can be named.
  return std::unexpected(values::conversion_error(values::value_kind_name(value), kTarget));
}

Value subscript_item_into_value(const SubscriptItem& item) {
  return std::visit(
      [](const auto& v) -> Value {
        using K = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<K, SubscriptItem::Constant>) {
          return values::number_value(v.value);
        } else if constexpr (std::is_same_v<K, SubscriptItem::String>) {
          return values::string_value(v.text);
        } else if constexpr (std::is_same_v<K, SubscriptItem::Bool>) {
          return values::bool_value(v.value);
        } else if constexpr (std::is_same_v<K, SubscriptItem::Tuple>) {
          std::vector<Value> items;
          items.reserve(v.items.size());
          for (const SubscriptItem& e : v.items) items.push_back(subscript_item_into_value(e));
          return values::tuple_value(std::move(items));
        } else if constexpr (std::is_same_v<K, SubscriptItem::Tensor>) {
          return values::tensor_value(containers::map_array(
              v.array, [](const SubscriptItem& e) { return subscript_item_into_value(e); }));
        } else {
          // Reached by the one alternative not tested above, the jagged array; a new alternative
          // would also land here and needs its own branch before this one.
          return values::jagged_value(containers::map_elements(
              v.array, [](const SubscriptItem& e) { return subscript_item_into_value(e); }));
        }
      },
      item.value);
}

std::optional<Value> zero_dim_tensor_element(containers::DelayedArray<Value> array) {
  return std::move(array).into_scalar();
}

}  // namespace bq::compiler
