/*
 * Converts source values into elements of a resolved type, either one at a time or as a run of
 * numbers appended to an array builder. Both ways meet in the single-number conversion, which
 * decides the ranges and words the errors; the run takes the plain cases itself and hands over the
 * rest. Tuples recurse component by component, and a misfit travels back as a value rather than an
 * exception. Equality, debug output and the shape and scalar key checks stand beside these and
 * share no state with them.
 */
#include "model/instance_data/element_value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "numbers/number_conversion.h"
#include "support/debug_containers.h"

namespace bq::model {
namespace {

using ast::ConversionError;
using ast::could_not_convert;
using ConvertedElement = std::expected<ElementValue, ConversionError>;

constexpr std::uint64_t kNaturalLimit = std::uint64_t{1} << 63;
// Every integer of at most this magnitude is a float exactly.
constexpr double kExactFloatLimit = 9007199254740992.0;  // 2^53

// A natural as the 64-bit signed integer a Number holds; 2^63 and above cannot be held.
ConvertedElement natural_element(std::uint64_t u) {
  if (u >= kNaturalLimit)
    return std::unexpected(ConversionError::ValueOutOfRange{
        std::to_string(u), "natural number less than " + std::to_string(kNaturalLimit)});
  return ElementValue::number(numbers::Number::integer(static_cast<std::int64_t>(u)));
}

// Binary and Natural both pass through the unsigned reading and then the signed limit. Float
// converts nothing, so an integer given for a Float type stays an integer Number.
ConvertedElement convert_scalar(ast::ScalarKind kind, numbers::Number n) {
  switch (kind) {
    case ast::ScalarKind::Binary: {
      auto u = numbers::number_to_u64(n);
      if (!u) return std::unexpected(std::move(u.error()));
      if (*u > 1)
        return std::unexpected(
            could_not_convert("unsigned integer " + std::to_string(*u), "binary value"));
      return natural_element(*u);
    }
    case ast::ScalarKind::Natural: {
      auto u = numbers::number_to_u64(n);
      if (!u) return std::unexpected(std::move(u.error()));
      return natural_element(*u);
    }
    case ast::ScalarKind::Integer: {
      auto i = numbers::number_to_i64(n);
      if (!i) return std::unexpected(std::move(i.error()));
      return ElementValue::number(numbers::Number::integer(*i));
    }
    case ast::ScalarKind::Float:
      return ElementValue::number(n);
  }
  support::throw_internal_error("internal error: entered unreachable code");
}

// The bound is exclusive: for 5, 4 passes and 5 is refused, and a bound of 0 refuses every number.
// A number below the bound still goes through natural_element, because the bound itself may exceed
// 2^63.
ConvertedElement convert_range_nat(const ResolvedDtype::RangeNat& range, numbers::Number n) {
  auto u = numbers::number_to_u64(n);
  if (!u) return std::unexpected(std::move(u.error()));
  if (*u >= range.upper_bound)
    return std::unexpected(ConversionError::ValueOutOfRange{
        std::to_string(*u), "natural number less than " + std::to_string(range.upper_bound)});
  return natural_element(*u);
}

// "{Integer(1), String(\"a\")}": the values in their order, each in its debug form.
std::string label_values_text(const CategoryLabelValues& values) {
  std::string out;
  support::StringSink sink(out);
  support::DebugWriter w(sink);
  w.set().entries(values);
  return out;
}

}  // namespace

// The variant positions are compared first, so the later std::get calls find the same alternative
// in b. Comparing tuple items comes back here for each pair.
bool operator==(const ElementValue& a, const ElementValue& b) {
  if (a.node.index() != b.node.index()) return false;
  if (const auto* n = std::get_if<numbers::Number>(&a.node))
    return numbers::identical(*n, std::get<numbers::Number>(b.node));
  if (const auto* l = std::get_if<DictKeyElement>(&a.node)) return *l == std::get<1>(b.node);
  return std::get<2>(a.node).items == std::get<2>(b.node).items;
}

void debug_fmt(support::DebugWriter& w, const ElementValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, numbers::Number>)
          w.tuple("Number").field(v);
        else if constexpr (std::is_same_v<V, DictKeyElement>)
          w.tuple("CategoryLabel").field(v);
        else
          w.tuple("Tuple").field(v.items);
      },
      value.node);
}

ConvertedElement convert_element_value(const ResolvedDtype& dtype, ValueSource& source) {
  return std::visit(
      [&](const auto& d) -> ConvertedElement {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, ResolvedDtype::Scalar> ||
                      std::is_same_v<D, ResolvedDtype::RangeNat>) {
          auto n = source.as_number();
          if (!n) return std::unexpected(std::move(n.error()));
          // The outer optional is filled for both types of this branch, so it can be dereferenced;
          // the expected inside may still carry an error.
          return *convert_number_element(dtype, *n);
        } else if constexpr (std::is_same_v<D, ResolvedDtype::CategoryLabel>) {
          auto label = source.as_category_label();
          if (!label) return std::unexpected(std::move(label.error()));
          if (!label_set_contains(*d.label.labels, *label))
            return std::unexpected(ConversionError::ValueOutOfRange{
                support::debug_string(*label), "one of " + label_values_text(*d.label.labels)});
          return ElementValue::label(std::move(*label));
        } else {
          auto items = source.as_sequence();
          if (!items) return std::unexpected(std::move(items.error()));
          // The lengths must agree before the loop, which indexes the components by the item's
          // position.
          if (items->size() != d.components.size())
            return std::unexpected(
                could_not_convert("tuple of length " + std::to_string(items->size()),
                                  "tuple of length " + std::to_string(d.components.size())));
          std::vector<ElementValue> converted;
          converted.reserve(items->size());
          for (std::size_t i = 0; i < items->size(); ++i) {
            auto item = convert_element_value(d.components[i], *(*items)[i]);
            // The first failing item ends the tuple with its own error, and the items converted so
            // far are dropped.
            if (!item) return item;
            converted.push_back(std::move(*item));
          }
          return ElementValue::tuple(std::move(converted));
        }
      },
      dtype.node);
}

std::optional<ConvertedElement> convert_number_element(const ResolvedDtype& dtype,
                                                       numbers::Number n) {
  if (const auto* scalar = std::get_if<ResolvedDtype::Scalar>(&dtype.node))
    return convert_scalar(scalar->kind, n);
  if (const auto* range = std::get_if<ResolvedDtype::RangeNat>(&dtype.node))
    return convert_range_nat(*range, n);
  return std::nullopt;
}

// Alternates between two ways: a fast run writes payloads into reserved room until a number does
// not fit, then that one number takes the general way and the next run begins. On failure the
// elements before it stay in the builder.
std::optional<std::expected<void, ConversionError>> convert_number_elements(
    const ResolvedDtype& dtype, std::span<const numbers::Number> numbers,
    NumberArray::Builder& out) {
  using Kind = numbers::Number::Kind;
  const std::size_t n = numbers.size();
  // Integers inside the type's range are taken as they are; everything else goes the general
  // way, which also words the errors.
  std::int64_t low = 0, high = std::numeric_limits<std::int64_t>::max();
  if (const auto* scalar = std::get_if<ResolvedDtype::Scalar>(&dtype.node)) {
    if (scalar->kind == ast::ScalarKind::Float) {
      // Floats keep every number as read, in runs of one kind.
      for (std::size_t i = 0; i < n;) {
        std::uint64_t* run = out.reserve(n - i);
        const Kind kind = numbers[i].kind();
        std::size_t written = 0;
        // A run is committed with one kind, so it ends where the kind changes: 1, 2, 2.5 makes a
        // run of two integers and a run of one float.
        for (; i < n && numbers[i].kind() == kind; ++i)
          run[written++] = NumberArray::payload_of(numbers[i]);
        out.commit(written, kind);
      }
      return std::expected<void, ConversionError>();
    }
    if (scalar->kind == ast::ScalarKind::Integer) low = std::numeric_limits<std::int64_t>::min();
    if (scalar->kind == ast::ScalarKind::Binary) high = 1;
  } else if (const auto* range = std::get_if<ResolvedDtype::RangeNat>(&dtype.node)) {
    // A bound of 0 admits nothing, so high goes below low; subtracting 1 from it would wrap to the
    // largest unsigned value and leave the range wide open. A bound of 5 gives high 4, and one of
    // 2^63 or more leaves high at the signed maximum.
    if (range->upper_bound == 0)
      high = -1;
    else if (range->upper_bound - 1 < static_cast<std::uint64_t>(high))
      high = static_cast<std::int64_t>(range->upper_bound - 1);
  } else {
    return std::nullopt;
  }
  // Integral floats of the range (NumPy booleans read as 0.0 and 1.0) become integers; only
  // those small enough to convert exactly are taken here. Booleans take the shortest way: no
  // conversion, and the same branch for both values.
  const double low_float = std::max(static_cast<double>(low), -kExactFloatLimit);
  // The signed maximum rounds up to 2^63 as a double, but the limit of 2^53 is smaller and wins,
  // so the cast to an integer below cannot overflow.
  const double high_float = std::min(static_cast<double>(high), kExactFloatLimit);
  // False for a bound of 0 or 1. With a bound of 1, high is 0, so 1.0 fails both this shortcut and
  // the range test and is left to the general way.
  const bool zero_and_one_fit = low <= 0 && high >= 1;
  for (std::size_t i = 0; i < n;) {
    std::uint64_t* run = out.reserve(n - i);
    std::size_t written = 0;
    for (; i < n; ++i) {
      const numbers::Number number = numbers[i];
      std::int64_t value;
      if (number.is_integer()) {
        value = number.as_integer();
        if (value < low || value > high) break;
      } else if (const double x = number.as_float(); zero_and_one_fit & ((x == 0.0) | (x == 1.0))) {
        value = static_cast<std::int64_t>(x == 1.0);
      } else if (x >= low_float && x <= high_float) {
        value = static_cast<std::int64_t>(x);
        // The round trip finds fractions: 2.5 casts to 2, which differs, so the number leaves the
        // run. NaN satisfies neither float test and ends in the last branch.
        if (static_cast<double>(value) != x) break;
      } else {
        break;
      }
      run[written++] = std::bit_cast<std::uint64_t>(value);
    }
    // Committed before the number that stopped the run is handled, so the elements keep the order
    // of the input.
    out.commit(written, Kind::Integer);
    if (i == n) break;
    // Stepping past the number here makes each round consume at least one, so the loop ends. The
    // dereference holds because types that are not numeric returned earlier.
    auto element = *convert_number_element(dtype, numbers[i++]);
    if (!element) return std::unexpected(std::move(element.error()));
    out.push(std::get<numbers::Number>(element->node));
  }
  return std::expected<void, ConversionError>();
}

// With [absent, 3] declared, [7, 3] matches and [7, 4] does not. A declared size facing an absent
// actual one compares unequal and fails.
bool shape_matches_declared(std::span<const std::optional<std::uint64_t>> declared,
                            std::span<const std::optional<std::uint64_t>> actual) {
  if (declared.size() != actual.size()) return false;
  for (std::size_t i = 0; i < declared.size(); ++i)
    if (declared[i] && declared[i] != actual[i]) return false;
  return true;
}

// A text key fails first, before the key is read as an integer. Natural accepts 0 and up, and
// Integer takes every integer; the key 2 against Binary fails with the value "2" and the range
// "binary number key".
std::expected<void, ConversionError> check_scalar_key(ScalarKeyKind kind,
                                                      const DictKeyElement& key) {
  const char* name = kind == ScalarKeyKind::Binary    ? "binary"
                     : kind == ScalarKeyKind::Natural ? "natural"
                                                      : "integer";
  if (!key.is_integer())
    return std::unexpected(
        could_not_convert("key `" + key_plain_text(key) + "`", std::string(name) + " key"));
  const std::int64_t n = key.as_integer();
  const bool fits = kind == ScalarKeyKind::Binary    ? (n == 0 || n == 1)
                    : kind == ScalarKeyKind::Natural ? n >= 0
                                                     : true;
  if (!fits)
    return std::unexpected(
        ConversionError::ValueOutOfRange{std::to_string(n), std::string(name) + " number key"});
  return {};
}

}  // namespace bq::model
