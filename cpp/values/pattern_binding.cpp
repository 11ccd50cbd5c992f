/*
 * Walks a pattern and a value together and writes the pieces of the value into numbered slots.
 * `bind` chooses by the pattern's kind: a leaf stores or drops the value, a compound pattern
 * splits it into parts and sends each part back through `bind`. One slot vector is passed by
 * reference through the whole recursion. The first error stops the walk, and bind_value_to_pattern
 * then returns the error without the slots filled so far.
 */
#include "values/pattern_binding.h"

#include <utility>

#include "containers/array_axes.h"
#include "support/internal_error.h"
#include "values/value_conversion.h"

namespace bq::values {

namespace {

using typing::PatternDict;
using Slots = std::vector<Value>;

// Declared ahead because the helpers below and `bind` call each other.
EvalResult<void> bind(Value v, const PatternDict& pattern, Slots& slots);

EvalResult<void> bind_parts(std::vector<Value> parts, const std::vector<PatternDict>& patterns,
                            Slots& slots) {
  // The shorter side decides: three parts against two patterns bind two, and one part against two
  // patterns leaves the second pattern's slots as they were.
  const std::size_t n = std::min(parts.size(), patterns.size());
  for (std::size_t k = 0; k < n; ++k) {
    auto bound = bind(std::move(parts[k]), patterns[k], slots);
    if (!bound) return bound;
  }
  return {};
}

// Component k of a neutral value is its subscript by k, whatever its length will be.
EvalResult<void> bind_neutral(const Value& v, const std::vector<PatternDict>& patterns,
                              Slots& slots) {
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    // Two patterns give the subscripts 0 and 1 of `v`. Each holds its own copy of `v`, which is
    // why `v` is not moved here.
    Value part = neutral_value(NeutralTerm{NeutralTerm::Subscript{
        v, std::vector<Value>{integer_value(static_cast<std::int64_t>(k))}}});
    auto bound = bind(std::move(part), patterns[k], slots);
    if (!bound) return bound;
  }
  return {};
}

EvalResult<void> bind_tensor_rows(Value v, const std::vector<PatternDict>& patterns, Slots& slots) {
  auto tensor = value_into_tensor(std::move(v));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  // Must come before shape()[0] below, which needs a first axis.
  support::check_invariant((*tensor).ndim() > 0, "a tensor without axes cannot be destructured");
  const std::size_t n = std::min<std::size_t>((*tensor).shape()[0], patterns.size());
  // With no rows or no patterns there is nothing to bind, so the rows are not built.
  if (n == 0) return {};
  auto rows = containers::rows(std::move((*tensor)));
  std::vector<Value> parts;
  parts.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at[] = {k};
    parts.push_back(tensor_value(rows.at(at)));
  }
  return bind_parts(std::move(parts), patterns, slots);
}

EvalResult<void> bind_jagged_rows(Value v, const std::vector<PatternDict>& patterns, Slots& slots) {
  auto jagged = value_into_jagged_array(std::move(v));
  if (!jagged) return std::unexpected(std::move(jagged.error()));
  const containers::LengthAnswer root = (*jagged).node_at({});
  support::check_invariant(root.is_list(),
                           "a jagged array whose root is no list cannot be destructured");
  std::vector<Value> parts;
  // Only rows that have a pattern are read; a missing row ends the loop, and what was collected is
  // still bound.
  for (std::size_t k = 0; k < patterns.size() && k < root.len; ++k) {
    auto row = (*jagged).row_at(k);
    if (!row) break;
    parts.push_back(jagged_value(std::move(*row)));
  }
  return bind_parts(std::move(parts), patterns, slots);
}

EvalResult<void> bind(Value v, const PatternDict& pattern, Slots& slots) {
  return std::visit(
      [&](const auto& p) -> EvalResult<void> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, PatternDict::WriteTo>) {
          // Guards the write below. If two leaves name the same slot, the later one in the walk
          // wins.
          support::check_invariant(p.var_offset < slots.size(),
                                   "a pattern slot beyond the slot count");
          slots[p.var_offset] = std::move(v);
          return {};
        } else if constexpr (std::is_same_v<P, PatternDict::Discard>) {
          // The value is dropped without being converted, so a discard cannot fail.
          return {};
        } else {
          // Tested before any conversion, so the branches below see only values that are not
          // neutral.
          if (v.is<Neutral>()) return bind_neutral(v, p.parts, slots);
          if constexpr (std::is_same_v<P, PatternDict::Tensor>) {
            return bind_tensor_rows(std::move(v), p.parts, slots);
          } else if constexpr (std::is_same_v<P, PatternDict::Jagged>) {
            return bind_jagged_rows(std::move(v), p.parts, slots);
          } else {
            auto tuple = value_into_tuple(std::move(v));
            if (!tuple) return std::unexpected(std::move(tuple.error()));
            return bind_parts(std::move((*tuple)), p.parts, slots);
          }
        }
      },
      pattern.node);
}

}  // namespace

EvalResult<std::vector<Value>> bind_value_to_pattern(Value argument, std::uint64_t slot_count,
                                                     const PatternDict& pattern) {
  // A pattern that is one variable filling the only slot takes the argument whole, skipping the
  // filler value and the walk.
  if (const auto* var = std::get_if<PatternDict::WriteTo>(&pattern.node);
      var && slot_count == 1 && var->var_offset == 0) {
    Slots one;
    one.push_back(std::move(argument));
    return one;
  }
  Slots slots(slot_count, bool_value(false));
  auto bound = bind(std::move(argument), pattern, slots);
  if (!bound) return std::unexpected(std::move(bound.error()));
  return slots;
}

}  // namespace bq::values
