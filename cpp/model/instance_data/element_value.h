// One converted element of instance data (a number, a category label's value, a tuple of
// elements) and the checks that decide whether a source fits an element type, a declared
// shape or a scalar key kind.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ast/conversion_error.h"
#include "model/instance_data/number_array.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/instance_data/value_source.h"
#include "model/parameters/dict_keys.h"
#include "numbers/number.h"

namespace bq::model {

struct ElementValue {
  struct Tuple {
    std::vector<ElementValue> items;
  };
  std::variant<numbers::Number, DictKeyElement, Tuple> node;  // Number, CategoryLabel, Tuple

  static ElementValue number(numbers::Number n) { return ElementValue{n}; }
  static ElementValue label(DictKeyElement l) { return ElementValue{std::move(l)}; }
  static ElementValue tuple(std::vector<ElementValue> items) {
    return ElementValue{Tuple{std::move(items)}};
  }
};

// Numbers must be identical (same kind and payload), labels equal, tuples item by item.
bool operator==(const ElementValue& a, const ElementValue& b);

// Number(Integer(3)), CategoryLabel(String("a")), Tuple([..]).
void debug_fmt(support::DebugWriter& w, const ElementValue& value);

// Reads what the type needs from the source, then checks range, membership or length.
std::expected<ElementValue, ast::ConversionError> convert_element_value(const ResolvedDtype& dtype,
                                                                        ValueSource& source);

// The element of a numeric type (a scalar kind or a bounded natural) for a number already read
// from a source, exactly as convert_element_value would give it; nothing for other types.
std::optional<std::expected<ElementValue, ast::ConversionError>> convert_number_element(
    const ResolvedDtype& dtype, numbers::Number n);

// The elements of `numbers` appended to `out` in order, each the number convert_number_element
// gives; the first failure ends the run. Nothing for a type that is not numeric.
std::optional<std::expected<void, ast::ConversionError>> convert_number_elements(
    const ResolvedDtype& dtype, std::span<const numbers::Number> numbers,
    NumberArray::Builder& out);

// A list of sizes per axis; an absent size matches any.
using DeclaredShape = std::vector<std::optional<std::uint64_t>>;

// Same length, and every declared size present and equal in `actual`.
bool shape_matches_declared(std::span<const std::optional<std::uint64_t>> declared,
                            std::span<const std::optional<std::uint64_t>> actual);

// An integer key of the kind's range ("binary number key" otherwise); a text key is refused
// ("key `a`" to "natural key").
std::expected<void, ast::ConversionError> check_scalar_key(ScalarKeyKind kind,
                                                           const DictKeyElement& key);

}  // namespace bq::model
