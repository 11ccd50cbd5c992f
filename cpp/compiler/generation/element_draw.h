// Drawing elements of a placeholder's element type: one at a time (any type), or a run of
// numbers straight into a compact number buffer (the scalar kinds and natural ranges), each
// number drawn exactly as the one-at-a-time draw would draw it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "compiler/generation/draw_context.h"
#include "compiler/generation/generation_errors.h"
#include "model/instance_data/element_value.h"
#include "model/instance_data/number_array.h"

namespace bq::compiler {

// One element: a number within the value range for the scalar kinds, a natural below the
// bound for RangeNat, a label of the set for a category label, components in order for a
// tuple. A failure has an empty call stack.
std::expected<model::ElementValue, GenerationError> generate_random_scalar(
    const model::ValueRange& range, RandomGenerator& g, const model::ResolvedDtype& dtype);

// The same, with a failure carried as a compiler error whose call stack holds the
// GenerateElement step (dictionary entries and scalars report it).
values::EvalResult<model::ElementValue> generate_random_scalar_value(
    const model::ValueRange& range, RandomGenerator& g, const model::ResolvedDtype& dtype);

// What one element of the type costs to draw and hold: its scalar draws (a tuple's components
// together, at least one step for the empty tuple) and its bytes (its record, a tuple's component
// records, and what `representation` builds of each), saturating. A draw loop polls by draws and is
// bounded by bytes, so that a tuple of many components is neither deaf to the stop check nor larger
// than its count says.
struct ElementCost {
  std::uint64_t draws = 1;
  std::uint64_t bytes = sizeof(model::ElementValue);
};
ElementCost element_cost(const model::ResolvedDtype& dtype,
                         const RepresentationCost& representation);

// Whether elements of the type are numbers that a compact buffer holds.
bool draws_numbers(const model::ResolvedDtype& dtype);

// `count` elements of a numeric type (draws_numbers) appended to `out` in order, polling the
// context's stop check; the first failure ends the run (a nonzero count of a type without
// values fails at once).
GenerationResult<void> draw_numbers(DrawContext& context, const model::ValueRange& range,
                                    const model::ResolvedDtype& dtype, std::uint64_t count,
                                    model::NumberArray::Builder& out);

}  // namespace bq::compiler
