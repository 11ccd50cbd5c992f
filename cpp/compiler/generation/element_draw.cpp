/*
 * Draws random elements for a resolved dtype in two ways: one value at a time, descending into
 * tuples, or in bulk as raw number payloads written straight into an array builder. Both ways
 * choose limits by the same rules and refuse an empty range before touching the generator, so a
 * change to one kind's draw has to be made in both. The bulk way works in chunks so that a stop
 * request is noticed, and element_cost() gives the draws and bytes an element takes.
 */
#include "compiler/generation/element_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "ast/printing/display.h"
#include "diagnostics/records/instance_generation_error.h"
#include "support/saturating.h"

namespace bq::compiler {
namespace {

using model::ElementValue;
using model::ResolvedDtype;
using numbers::Number;
using ScalarKind = ast::ScalarKind;

constexpr std::uint64_t kLargest32 = 0xFFFFFFFF;

// The bound's expression is quoted only when the dtype kept its source; otherwise the error
// carries none.
GenerationError empty_range_nat_error(const ResolvedDtype::RangeNat& range_nat) {
  std::optional<std::string> expression;
  if (range_nat.upper_bound_source)
    expression = ast::display_expr_in_message(range_nat.upper_bound_source->expr()->inner);
  return GenerationError{
      GenerationError::EmptyRangeNatTypeInRandomGeneration{std::move(expression)}};
}

// Keeps the bits and changes only the reading: naturals up to 2^63 - 1 stay the same, larger ones
// read as negative.
std::int64_t as_integer_bits(std::uint64_t x) { return std::bit_cast<std::int64_t>(x); }
// A binary draw is 1 when the natural drawn reads as a positive signed integer.
std::int64_t binary_of(std::uint64_t x) { return as_integer_bits(x) > 0 ? 1 : 0; }

// The count must not be 0, or `count - 1` would wrap; the caller refuses empty label lists first.
// The switch looks at the count, not the highest index, so 2^32 labels already take the wide draw
// although their last index fits 32 bits.
std::uint64_t label_index(RandomGenerator& g, std::uint64_t count) {
  if (count <= kLargest32) return uniform_u64_inclusive(g, 0, count - 1);
  return uniform_u64_inclusive_wide(g, 0, count - 1);
}

std::expected<Number, GenerationError> draw_scalar_kind(const model::ValueRange& range,
                                                        RandomGenerator& g,
                                                        const ResolvedDtype& dtype,
                                                        ScalarKind kind) {
  switch (kind) {
    case ScalarKind::Binary: {
      auto limits = natural_limits(range);
      if (!limits) return std::unexpected(empty_value_range_error(range, dtype));
      // The draw covers the whole range and is only then reduced to a bit: limits 0 to 9 give 1
      // nine times out of ten, not half the time.
      return Number::integer(binary_of(uniform_u64_inclusive(g, limits->lo, limits->hi)));
    }
    case ScalarKind::Natural: {
      // Uses the signed limits, unlike the binary case, because the drawn bits are stored as a
      // signed integer and keep their value.
      auto limits = signed_natural_limits(range);
      if (!limits) return std::unexpected(empty_value_range_error(range, dtype));
      return Number::integer(as_integer_bits(uniform_u64_inclusive(g, limits->lo, limits->hi)));
    }
    case ScalarKind::Integer:
      // An integer is a real draw cut down to an integer, so it is the real range that has to be
      // non-empty.
      if (real_range_is_empty(range)) return std::unexpected(empty_value_range_error(range, dtype));
      return Number::integer(truncate_to_integer(sample_uniform_in_range(g, range)));
    case ScalarKind::Float: {
      if (real_range_is_empty(range)) return std::unexpected(empty_value_range_error(range, dtype));
      // A real drawn from a valid range can still be refused as a model number, which is a
      // generation error and not an internal one.
      auto checked = ast::checked_model_number(sample_uniform_in_range(g, range));
      if (!checked)
        return std::unexpected(
            GenerationError{GenerationError::GeneratedInvalidValue{std::move(checked.error())}});
      return Number::floating(*checked);
    }
  }
  // Each case above returns, so this is reached only by a kind outside the enumeration.
  support::throw_internal_error("a scalar kind without a draw");
}

}  // namespace

// `range` matters only to scalar kinds: range naturals and labels draw from their own bounds. A
// tuple passes the same range to each component, draws them in order and stops at the first
// failure, whose error then names the component's dtype and not the tuple's.
std::expected<ElementValue, GenerationError> generate_random_scalar(const model::ValueRange& range,
                                                                    RandomGenerator& g,
                                                                    const ResolvedDtype& dtype) {
  return std::visit(
      [&](const auto& d) -> std::expected<ElementValue, GenerationError> {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, ResolvedDtype::Scalar>) {
          auto n = draw_scalar_kind(range, g, dtype, d.kind);
          if (!n) return std::unexpected(std::move(n.error()));
          return ElementValue::number(*n);
        } else if constexpr (std::is_same_v<D, ResolvedDtype::RangeNat>) {
          // Tested first because `upper_bound - 1` would wrap to the largest 64-bit value and turn
          // an empty type into the widest one.
          if (d.upper_bound == 0) return std::unexpected(empty_range_nat_error(d));
          return ElementValue::number(Number::integer(
              as_integer_bits(uniform_u64_inclusive_wide(g, 0, d.upper_bound - 1))));
        } else if constexpr (std::is_same_v<D, ResolvedDtype::CategoryLabel>) {
          const model::CategoryLabelValues& labels = *d.label.labels;
          if (labels.empty())
            return std::unexpected(
                GenerationError{GenerationError::EmptyCategoryLabelTypeInRandomGeneration{
                    std::string(d.label.name.text())}});
          return ElementValue::label(labels[label_index(g, labels.size())]);
        } else {
          std::vector<ElementValue> items;
          items.reserve(d.components.size());
          for (const ResolvedDtype& component : d.components) {
            auto item = generate_random_scalar(range, g, component);
            if (!item) return item;
            items.push_back(std::move(*item));
          }
          return ElementValue::tuple(std::move(items));
        }
      },
      dtype.node);
}

// Turns a failure into an evaluation error with a step naming the element's dtype. draw_numbers()
// adds no such step to its own errors.
values::EvalResult<ElementValue> generate_random_scalar_value(const model::ValueRange& range,
                                                              RandomGenerator& g,
                                                              const ResolvedDtype& dtype) {
  auto element = generate_random_scalar(range, g, dtype);
  if (element) return std::move(*element);
  return std::unexpected(generation_eval_error(std::move(element.error()))
                             .push(generation_step(GenerationItem{
                                 GenerationItem::GenerateElement{held_element_type(dtype)}})));
}

// For a tuple of a number and a label this gives 2 draws, and the bytes of three records, one
// list, one number, one label and two slots. Sums saturate, so a huge nested dtype stays at the
// maximum instead of wrapping to a small cost.
ElementCost element_cost(const ResolvedDtype& dtype, const RepresentationCost& representation) {
  constexpr std::uint64_t kRecord = sizeof(model::ElementValue);
  if (std::holds_alternative<ResolvedDtype::CategoryLabel>(dtype.node))
    return {1, kRecord + representation.label};
  const auto* tuple = std::get_if<ResolvedDtype::Tuple>(&dtype.node);
  if (tuple == nullptr) return {1, kRecord + representation.number};
  // Draws start at 0 because the tuple itself draws nothing; its own record and list are still
  // paid for.
  ElementCost cost{0, kRecord + representation.list};
  for (const ResolvedDtype& component : tuple->components) {
    const ElementCost part = element_cost(component, representation);
    cost.draws = support::saturating_add(cost.draws, part.draws);
    cost.bytes = support::saturating_add(cost.bytes,
                                         support::saturating_add(part.bytes, representation.slot));
  }
  cost.draws = std::max<std::uint64_t>(cost.draws, 1);  // an empty tuple is still a step
  return cost;
}

// Tells which dtypes draw_numbers() accepts. A tuple is refused even if all its components are
// numbers.
bool draws_numbers(const ResolvedDtype& dtype) {
  return std::holds_alternative<ResolvedDtype::Scalar>(dtype.node) ||
         std::holds_alternative<ResolvedDtype::RangeNat>(dtype.node);
}

namespace {

// Writes `count` payloads of one kind a chunk at a time: `fill(payloads, n)` writes n and
// returns how many it wrote before a failure (all n when none failed).
template <class Fill>
GenerationResult<std::uint64_t> fill_in_chunks(DrawContext& context, std::uint64_t count,
                                               Number::Kind kind, model::NumberArray::Builder& out,
                                               Fill&& fill) {
  // A chunk is as long as the poll interval, so each full chunk triggers a poll. A count of 150000
  // runs as 65536, 65536 and 18928, and the last part stays pending in the context towards the
  // next poll.
  constexpr std::uint64_t kChunk = DrawContext::kPollInterval;
  std::uint64_t done = 0;
  while (done < count) {
    const std::size_t n = static_cast<std::size_t>(std::min(kChunk, count - done));
    std::uint64_t* payloads = out.reserve(n);
    const std::size_t written = fill(payloads, n);
    // Only the payloads really written are committed, so after a failure the builder holds the
    // values before it and none of the unwritten space.
    out.commit(written, kind);
    done += written;
    // A short chunk is not an error here: the caller sees a total below `count` and decides what
    // it means.
    if (written < n) return done;
    if (context.should_stop(n)) return std::unexpected(GenerationStopped{});
  }
  return done;
}

// The natural draws of one kind; `map` turns each drawn natural into its payload.
template <class Map>
GenerationResult<void> fill_naturals(DrawContext& context, NaturalLimits limits,
                                     std::uint64_t count, model::NumberArray::Builder& out, Map map,
                                     bool wide) {
  auto filled = fill_in_chunks(
      context, count, Number::Kind::Integer, out, [&](std::uint64_t* payloads, std::size_t n) {
        // Naturals are drawn into the builder's own space and mapped in place, so no second buffer
        // is needed. `wide` selects the draw in the same way as the single-value path: true for
        // range naturals, false for scalar kinds.
        fill_uniform_u64(context.generator, limits.lo, limits.hi, wide, payloads, n);
        for (std::size_t i = 0; i < n; ++i) payloads[i] = map(payloads[i]);
        return n;
      });
  if (!filled) return std::unexpected(std::move(filled.error()));
  return {};
}

}  // namespace

// The dtype must be one that draws_numbers() accepts, since std::get below throws for labels and
// tuples. On failure or stop, `out` may already hold earlier chunks, so the caller must not treat
// it as a finished array.
GenerationResult<void> draw_numbers(DrawContext& context, const model::ValueRange& range,
                                    const ResolvedDtype& dtype, std::uint64_t count,
                                    model::NumberArray::Builder& out) {
  // Comes before the range checks, so zero elements succeed even over an empty range.
  if (count == 0) return {};
  auto failed = [&](GenerationError error) -> GenerationResult<void> {
    return std::unexpected(generation_eval_error(std::move(error)));
  };
  RandomGenerator& g = context.generator;
  // Needs no conversion, as the payload is the natural's own 64 bits.
  const auto identity = [](std::uint64_t x) { return x; };
  if (const auto* range_nat = std::get_if<ResolvedDtype::RangeNat>(&dtype.node)) {
    if (range_nat->upper_bound == 0) return failed(empty_range_nat_error(*range_nat));
    return fill_naturals(context, NaturalLimits{0, range_nat->upper_bound - 1}, count, out,
                         identity, true);
  }
  switch (std::get<ResolvedDtype::Scalar>(dtype.node).kind) {
    case ScalarKind::Binary: {
      auto limits = natural_limits(range);
      if (!limits) return failed(empty_value_range_error(range, dtype));
      return fill_naturals(
          context, *limits, count, out,
          [](std::uint64_t x) { return static_cast<std::uint64_t>(binary_of(x)); }, false);
    }
    case ScalarKind::Natural: {
      auto limits = signed_natural_limits(range);
      if (!limits) return failed(empty_value_range_error(range, dtype));
      return fill_naturals(context, *limits, count, out, identity, false);
    }
    case ScalarKind::Integer: {
      if (real_range_is_empty(range)) return failed(empty_value_range_error(range, dtype));
      auto filled = fill_in_chunks(context, count, Number::Kind::Integer, out,
                                   [&](std::uint64_t* payloads, std::size_t n) {
                                     fill_truncated_integers(g, range, payloads, n);
                                     return n;
                                   });
      if (!filled) return std::unexpected(std::move(filled.error()));
      return {};
    }
    case ScalarKind::Float: {
      if (real_range_is_empty(range)) return failed(empty_value_range_error(range, dtype));
      auto filled = fill_in_chunks(context, count, Number::Kind::Float, out,
                                   [&](std::uint64_t* payloads, std::size_t n) {
                                     return fill_uniform_reals(g, range, payloads, n);
                                   });
      if (!filled) return std::unexpected(std::move(filled.error()));
      // Only the float fill can come up short, at a value it could not accept. That value is not
      // handed back, so the error is made by checking a NaN, and reading `invalid.error()` relies
      // on that check refusing it.
      if (*filled < count) {
        auto invalid = ast::checked_model_number(std::numeric_limits<double>::quiet_NaN());
        return failed(
            GenerationError{GenerationError::GeneratedInvalidValue{std::move(invalid.error())}});
      }
      return {};
    }
  }
  support::throw_internal_error("a scalar kind without a draw");
}

}  // namespace bq::compiler
