#include "values/value_set.h"

#include <bit>
#include <cmath>

#include "numbers/number_arithmetic.h"

namespace bq::values {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t x) {
  h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// Integers and floats of one numeric value hash alike: integral floats in range hash as the
// integer, other floats by their bits (-0.0 as 0).
std::uint64_t number_hash(numbers::Number n) {
  if (n.is_integer()) return static_cast<std::uint64_t>(n.as_integer());
  const double f = n.as_float();
  if (f == 0.0) return 0;
  if (std::trunc(f) == f && f >= -9223372036854775808.0 && f < 9223372036854775808.0)
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(f));
  return std::bit_cast<std::uint64_t>(f);
}

bool numbers_equal(numbers::Number a, numbers::Number b) {
  if (a.is_integer() && b.is_integer()) return a.as_integer() == b.as_integer();
  return a.to_f64() == b.to_f64();
}

bool optional_equal(const std::optional<Value>& a, const std::optional<Value>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || set_values_equal(*a, *b);
}

}  // namespace

bool set_values_equal(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Constant:
      return numbers_equal(a.as<Constant>().number, b.as<Constant>().number);
    case Value::Kind::Bool:
      return a.as<Bool>().value == b.as<Bool>().value;
    case Value::Kind::String:
      return a.as<String>().text == b.as<String>().text;
    case Value::Kind::Tuple: {
      const auto& x = a.as<Tuple>().items;
      const auto& y = b.as<Tuple>().items;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!set_values_equal(x[i], y[i])) return false;
      return true;
    }
    case Value::Kind::Comparison: {
      const auto& x = a.as<Comparison>();
      const auto& y = b.as<Comparison>();
      return x.op == y.op && set_values_equal(*x.lhs, *y.lhs) && set_values_equal(*x.rhs, *y.rhs);
    }
    case Value::Kind::Tensor:
      return containers::array_eq(
          a.as<Tensor>().array, b.as<Tensor>().array, 0,
          [](const Value& l, const Value& r, std::uint64_t) { return set_values_equal(l, r); });
    case Value::Kind::JaggedArray: {
      const auto& x = a.as<JaggedArray>().array;
      const auto& y = b.as<JaggedArray>().array;
      if (x.depth() != y.depth()) return false;
      auto xs = containers::leaf_stream(x);
      auto ys = containers::leaf_stream(y);
      if (!(containers::delayed_jagged_shape(x) == containers::delayed_jagged_shape(y)))
        return false;
      for (;;) {
        auto l = xs->next();
        auto r = ys->next();
        if (!l || !r) return !l && !r;
        if (!set_values_equal(*l, *r)) return false;
      }
    }
    case Value::Kind::Function:
      return function_repr_eq(a.as<Function>().repr, b.as<Function>().repr);
    case Value::Kind::Slice: {
      const auto& x = *a.as<Slice>().parts;
      const auto& y = *b.as<Slice>().parts;
      return optional_equal(x.start, y.start) && optional_equal(x.stop, y.stop) &&
             optional_equal(x.step, y.step);
    }
    case Value::Kind::Option:
      return optional_equal(*a.as<Option>().value, *b.as<Option>().value);
    case Value::Kind::Lam:
      return a.as<Lam>().fn == b.as<Lam>().fn;
    case Value::Kind::Stream:
      return a.as<Stream>().form == b.as<Stream>().form;
    case Value::Kind::Neutral:
      return a.as<Neutral>().term == b.as<Neutral>().term;
    case Value::Kind::Dict:
    case Value::Kind::Error:
      return false;
  }
  return false;
}

std::uint64_t set_value_hash(const Value& v) {
  std::uint64_t h = static_cast<std::uint64_t>(v.kind()) * 0x100000001b3ULL;
  switch (v.kind()) {
    case Value::Kind::Constant:
      return mix(h, number_hash(v.as<Constant>().number));
    case Value::Kind::Bool:
      return mix(h, v.as<Bool>().value ? 1 : 0);
    case Value::Kind::String:
      return mix(h, std::hash<std::string>{}(v.as<String>().text));
    case Value::Kind::Tuple:
      for (const Value& item : v.as<Tuple>().items) h = mix(h, set_value_hash(item));
      return h;
    case Value::Kind::Function:
      return mix(h, hash_function_repr(v.as<Function>().repr));
    case Value::Kind::Tensor:
      for (std::size_t d : v.as<Tensor>().array.shape()) h = mix(h, d);
      return h;
    case Value::Kind::Comparison:
      h = mix(h, static_cast<std::uint64_t>(v.as<Comparison>().op));
      return mix(mix(h, set_value_hash(*v.as<Comparison>().lhs)),
                 set_value_hash(*v.as<Comparison>().rhs));
    default:
      // Kinds compared by identity or element by element share a bucket per kind.
      return h;
  }
}

bool ValueSet::contains(const Value& v) const {
  auto it = buckets_.find(set_value_hash(v));
  if (it == buckets_.end()) return false;
  for (const Value& candidate : it->second)
    if (set_values_equal(candidate, v)) return true;
  return false;
}

bool ValueSet::insert(const Value& v) {
  auto& bucket = buckets_[set_value_hash(v)];
  for (const Value& candidate : bucket)
    if (set_values_equal(candidate, v)) return false;
  bucket.push_back(v);
  ++size_;
  return true;
}

}  // namespace bq::values
