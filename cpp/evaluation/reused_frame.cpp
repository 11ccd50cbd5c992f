/*
 * A pattern is first reduced to one slot entry per integer, and arguments are then written through
 * those entries without looking at the pattern again. The write checks nothing, so the slots must
 * come from the frame's own arity and number no more than the integers passed.
 */
#include "evaluation/reused_frame.h"

#include "values/integer_runs.h"

namespace bq::evaluation {

std::optional<IntegerSlots> integer_slots(const typing::PatternDict& pattern, std::uint64_t arity,
                                          std::size_t count, bool tuple) {
  IntegerSlots slots;
  auto take = [&](const typing::PatternDict& part) {
    if (const auto* var = std::get_if<typing::PatternDict::WriteTo>(&part.node)) {
      if (var->var_offset >= arity) return false;
      slots.emplace_back(static_cast<std::size_t>(var->var_offset));
      return true;
    }
    if (std::holds_alternative<typing::PatternDict::Discard>(part.node)) {
      // The empty entry keeps later integers aligned: a variable at offset 0, a discard, then one
      // at offset 1 give {0, none, 1}, so integers[2] lands in slot 1.
      slots.emplace_back();
      return true;
    }
    return false;
  };
  if (!tuple) {
    if (count != 1 || !take(pattern)) return std::nullopt;
    return slots;
  }
  const auto* parts = std::get_if<typing::PatternDict::Tuple>(&pattern.node);
  if (parts == nullptr || parts->parts.size() != count) return std::nullopt;
  for (const typing::PatternDict& part : parts->parts)
    if (!take(part)) return std::nullopt;
  return slots;
}

const EvalEnv& ReusedFrame::with_integers(const IntegerSlots& slots,
                                          std::span<const std::int64_t> integers) {
  // Taken before any write, as next() may replace both the frame and env_.
  EvalFrame& frame = next();
  for (std::size_t k = 0; k < slots.size(); ++k)
    if (slots[k]) values::assign_integer_value(frame.values[*slots[k]], integers[k]);
  return env_;
}

}  // namespace bq::evaluation
