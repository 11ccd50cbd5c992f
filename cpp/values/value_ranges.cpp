/*
 * Turns three evaluated bounds into a stream over a one-axis array of integers. The bounds are
 * converted in the order start, stop, step, and the first failure is returned.
 */
#include "values/value_ranges.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "diagnostics/records/compiler_error.h"
#include "numbers/number_conversion.h"
#include "values/integer_progression.h"
#include "values/value_conversion.h"

namespace bq::values {

namespace {

// Fails in two ways: the value is not a constant, or its number does not convert to a signed
// 64-bit integer.
EvalResult<std::int64_t> read_i64(Value v) {
  auto constant = value_into_constant(std::move(v));
  if (!constant) return std::unexpected(std::move(constant.error()));
  auto i = numbers::number_to_i64((*constant));
  if (!i) return std::unexpected(conversion_error(std::move(i.error())));
  return *i;
}

}  // namespace

EvalResult<Value> evaluate_range(Value start, Value stop, Value step) {
  auto a = read_i64(std::move(start));
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = read_i64(std::move(stop));
  if (!b) return std::unexpected(std::move(b.error()));
  auto s = read_i64(std::move(step));
  if (!s) return std::unexpected(std::move(s.error()));
  // A step of zero would never move from start towards stop, so it is refused before the
  // progression is worked out.
  if ((*s) == 0)
    return std::unexpected(eval_error(diagnostics::CompilerErrorMessage{
        diagnostics::CompilerErrorMessage::StepCannotBeZero{"range"}}));
  const IntegerProgression p = integer_progression((*a), (*b), (*s));
  // The progression's count is the array's only extent, and the producer supplies the integers, so
  // no list of them is built here.
  containers::DelayedArray<Value> integers(containers::Dims{static_cast<std::size_t>(p.count)},
                                           std::make_shared<const IntegerProgressionProducer>(p));
  return stream_value(StreamForm{StreamForm::FromTensor{std::move(integers)}});
}

}  // namespace bq::values
