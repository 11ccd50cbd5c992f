// Plain evaluated constants that key the instances of constraint families: numbers, texts,
// truth values, tuples, and tensors and jagged arrays of them. Their equality and hash agree
// (equal values feed the same bytes), so they serve as hash-map keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "containers/byte_hasher.h"
#include "containers/delayed_array.h"
#include "containers/delayed_jagged.h"
#include "numbers/number.h"
#include "support/debug_writer.h"

namespace bq::containers {

struct SubscriptValue {
  struct Constant {
    numbers::Number value;
  };
  struct String {
    std::string text;
  };
  struct Bool {
    bool value = false;
  };
  struct Tuple {
    std::vector<SubscriptValue> items;
  };
  struct Tensor {
    DelayedArray<SubscriptValue> array;
  };
  struct JaggedArray {
    DelayedJaggedArray<SubscriptValue> array;
  };

  std::variant<Constant, String, Bool, Tuple, Tensor, JaggedArray> value;

  static SubscriptValue integer(std::int64_t i) { return {Constant{numbers::Number::integer(i)}}; }
  static SubscriptValue floating(double f) { return {Constant{numbers::Number::floating(f)}}; }
  static SubscriptValue string(std::string s) { return {String{std::move(s)}}; }
  static SubscriptValue boolean(bool b) { return {Bool{b}}; }
};

// Kinds must match; numbers compare numerically (2 equals 2.0, -0.0 equals 0.0); texts by
// bytes; tuples item by item; tensors and jagged arrays by shape, then element by element.
bool subscript_value_eq(const SubscriptValue& a, const SubscriptValue& b);
inline bool operator==(const SubscriptValue& a, const SubscriptValue& b) {
  return subscript_value_eq(a, b);
}

// Feeds the kind (0-5), then: a number as the bits of its float value plus +0.0; text bytes
// then 0xFF; the truth byte; a tuple's count and items; a tensor's axis count, lengths and
// (unless empty) its elements in row-major order; a jagged array's materialised tree, then
// its depth.
void subscript_value_hash(const SubscriptValue& value, ByteHasher& hasher);

struct SubscriptValueHash {
  std::size_t operator()(const SubscriptValue& value) const {
    ByteHasher hasher;
    subscript_value_hash(value, hasher);
    return hasher.finish();
  }
};
struct SubscriptValueEq {
  bool operator()(const SubscriptValue& a, const SubscriptValue& b) const {
    return subscript_value_eq(a, b);
  }
};

// Constant(Integer(3)), String("a"), Bool(true), Tuple([..]), Tensor(DelayedArray(..)),
// JaggedArray(JaggedArray { data: .., dim: .. }).
void debug_fmt(support::DebugWriter& w, const SubscriptValue& value);

// The compact JSON text (see json_text.h): numbers, strings, true/false, tuples as lists,
// tensors as {"v":1,"dim":[..],"data":[..]}, jagged arrays as {"data":..,"dim":..}.
void serialize_value_json(const SubscriptValue& value, std::string& out);

}  // namespace bq::containers
