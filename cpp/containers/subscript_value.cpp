/*
 * Implements equality, hashing, debug output and JSON for SubscriptValue, each as one std::visit
 * over the alternative held. Tuples and arrays apply the same operation to their elements, so
 * nested values are handled by recursion. Equality and hash have to change together, since values
 * that compare equal must feed the hasher the same sequence. The last else of each visitor takes
 * the jagged array, so a new alternative needs its own branch before it.
 */
#include "containers/subscript_value.h"

#include <cstring>

#include "containers/array_text.h"
#include "containers/jagged_whole.h"
#include "containers/json_text.h"
#include "containers/nested_vec.h"

namespace bq::containers {

bool subscript_value_eq(const SubscriptValue& a, const SubscriptValue& b) {
  // Values of different alternatives are never equal, so a Bool true differs from a Constant 1.
  // This check also guarantees that the std::get below finds the same alternative on both sides.
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& left) -> bool {
        using K = std::decay_t<decltype(left)>;
        const K& right = std::get<K>(b.value);
        if constexpr (std::is_same_v<K, SubscriptValue::Constant>) {
          return left.value == right.value;
        } else if constexpr (std::is_same_v<K, SubscriptValue::String>) {
          return left.text == right.text;
        } else if constexpr (std::is_same_v<K, SubscriptValue::Bool>) {
          return left.value == right.value;
        } else if constexpr (std::is_same_v<K, SubscriptValue::Tuple>) {
          return left.items == right.items;
        } else {
          // The array comparisons pass a nesting level to their callback; element equality does
          // not depend on it, so it is ignored and 0 is passed in.
          const auto eq = [](const SubscriptValue& x, const SubscriptValue& y, std::uint64_t) {
            return subscript_value_eq(x, y);
          };
          if constexpr (std::is_same_v<K, SubscriptValue::Tensor>)
            return array_eq(left.array, right.array, 0, eq);
          else
            return jagged_eq(left.array, right.array, 0, eq);
        }
      },
      a.value);
}

void subscript_value_hash(const SubscriptValue& value, ByteHasher& hasher) {
  // The alternative's index goes first, so that values of different kinds with the same payload
  // feed different input.
  hasher.write_u64(value.value.index());
  std::visit(
      [&](const auto& v) {
        using K = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<K, SubscriptValue::Constant>) {
          hasher.write_u64(numbers::number_hash_bits(v.value));
        } else if constexpr (std::is_same_v<K, SubscriptValue::String>) {
          hasher.write(v.text);
          // 0xFF cannot occur in UTF-8 text, so it marks where the string ends and keeps it apart
          // from whatever is hashed next.
          hasher.write_u8(0xFF);
        } else if constexpr (std::is_same_v<K, SubscriptValue::Bool>) {
          hasher.write_u8(v.value ? 1 : 0);
        } else if constexpr (std::is_same_v<K, SubscriptValue::Tuple>) {
          hasher.write_u64(v.items.size());
          for (const SubscriptValue& item : v.items) subscript_value_hash(item, hasher);
        } else if constexpr (std::is_same_v<K, SubscriptValue::Tensor>) {
          // Rank and extents come before the elements, so a 2x3 and a 3x2 tensor with the same
          // elements in the same order hash different input.
          hasher.write_u64(v.array.ndim());
          for (std::size_t d : v.array.shape()) hasher.write_u64(d);
          v.array.for_each_indexed([&](Index, const SubscriptValue& element) {
            subscript_value_hash(element, hasher);
            return true;
          });
        } else {
          hash_nested_vec(
              delayed_jagged_to_nested_vec(v.array), hasher,
              [](ByteHasher& h, const SubscriptValue& e) { subscript_value_hash(e, h); });
          // The tree alone does not always reveal the depth: an empty root list looks the same at
          // depth 1 and depth 2, yet jagged_eq tells those arrays apart.
          hasher.write_u64(v.array.depth());
        }
      },
      value.value);
}

void debug_fmt(support::DebugWriter& w, const SubscriptValue& value) {
  std::visit(
      [&](const auto& v) {
        using K = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<K, SubscriptValue::Constant>) {
          w.tuple("Constant").field(v.value);
        } else if constexpr (std::is_same_v<K, SubscriptValue::String>) {
          w.tuple("String").field(v.text);
        } else if constexpr (std::is_same_v<K, SubscriptValue::Bool>) {
          w.tuple("Bool").field(v.value);
        } else if constexpr (std::is_same_v<K, SubscriptValue::Tuple>) {
          w.tuple("Tuple").field(v.items);
        } else if constexpr (std::is_same_v<K, SubscriptValue::Tensor>) {
          w.tuple("Tensor").field_with([&](support::DebugWriter& w) {
            write_delayed_array(
                w, v.array, [](support::DebugWriter& w, const SubscriptValue& e) { w.value(e); });
          });
        } else {
          w.tuple("JaggedArray").field(v.array);
        }
      },
      value.value);
}

void serialize_value_json(const SubscriptValue& value, std::string& out) {
  std::visit(
      [&](const auto& v) {
        using K = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<K, SubscriptValue::Constant>) {
          // Integers and floats stay distinguishable in the text: integer 3 is written as 3, float
          // 3 as 3.0. A float that is not finite becomes null.
          if (v.value.is_integer())
            write_json_integer(out, v.value.as_integer());
          else
            write_json_float(out, v.value.as_float());
        } else if constexpr (std::is_same_v<K, SubscriptValue::String>) {
          json_escape_str(out, v.text);
        } else if constexpr (std::is_same_v<K, SubscriptValue::Bool>) {
          out += v.value ? "true" : "false";
        } else if constexpr (std::is_same_v<K, SubscriptValue::Tuple>) {
          out += '[';
          for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += ',';
            serialize_value_json(v.items[i], out);
          }
          out += ']';
        } else if constexpr (std::is_same_v<K, SubscriptValue::Tensor>) {
          // The elements are collected once up front, because the record writer asks for them by
          // position and needs their count.
          const std::vector<SubscriptValue> elements = v.array.to_vec();
          write_json_array_record(out, v.array.shape(), elements.size(),
                                  [&](std::string& out, std::size_t i) {
                                    serialize_value_json(elements[i], out);
                                    // Writing an element has no failure path here, so the callback
                                    // reports success each time and the record's result can be
                                    // ignored.
                                    return true;
                                  });
        } else {
          // Rows [1,2] and [3] at depth 2 give {"data":[[1,2],[3]],"dim":2}. The depth is written
          // separately because empty lists would not show it.
          out += "{\"data\":";
          write_json_nested_vec(out, delayed_jagged_to_nested_vec(v.array),
                                [](std::string& out, const SubscriptValue& e) {
                                  serialize_value_json(e, out);
                                  return true;
                                });
          out += ",\"dim\":";
          write_json_unsigned(out, v.array.depth());
          out += '}';
        }
      },
      value.value);
}

}  // namespace bq::containers
