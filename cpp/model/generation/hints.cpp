/*
 * Checks, prints and supplies defaults for the ranges that steer generated data. Size and value
 * ranges share the templates for interval text and debug output, each passing its own way to write
 * a number. Their validity tests differ: sizes are integers, so their ends are first brought to a
 * common form, while values are compared as they stand.
 */
#include "model/generation/hints.h"

#include <limits>

#include "support/debug_writer.h"
#include "support/float_text.h"

namespace bq::model {
namespace {

constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint64_t>::max();

std::string size_bound_value_text(std::uint64_t v) { return std::to_string(v); }
std::string value_bound_value_text(double v) { return support::plain_float_text(v); }

// `text` is called only for an end that is present, so the unused value of an absent one never
// shows. An absent start prints as -inf for sizes too, though they are unsigned.
template <class T, class Text>
std::string interval_text(const RangeBound<T>& start, const RangeBound<T>& end, Text text) {
  std::string out;
  switch (start.kind) {
    case BoundKind::Included:
      out.append("[").append(text(start.value)).append(", ");
      break;
    case BoundKind::Excluded:
      out.append("(").append(text(start.value)).append(", ");
      break;
    case BoundKind::Unbounded:
      out += "(-inf, ";
      break;
  }
  switch (end.kind) {
    case BoundKind::Included:
      out += text(end.value) + "]";
      break;
    case BoundKind::Excluded:
      out += text(end.value) + ")";
      break;
    case BoundKind::Unbounded:
      out += "inf)";
      break;
  }
  return out;
}

// `write` puts the number into the nested writer, which lets one template serve both integers and
// floats.
template <class T, class Write>
void debug_bound(support::DebugWriter& w, const RangeBound<T>& bound, Write write) {
  switch (bound.kind) {
    case BoundKind::Included:
      w.tuple("Included").field_with([&](support::DebugWriter& inner) {
        write(inner, bound.value);
      });
      break;
    case BoundKind::Excluded:
      w.tuple("Excluded").field_with([&](support::DebugWriter& inner) {
        write(inner, bound.value);
      });
      break;
    case BoundKind::Unbounded:
      w.unit("Unbounded");
      break;
  }
}

template <class Range, class Write>
void debug_range(support::DebugWriter& w, std::string_view name, const Range& range, Write write) {
  w.record(name)
      .field_with("start",
                  [&](support::DebugWriter& inner) { debug_bound(inner, range.start, write); })
      .field_with("end",
                  [&](support::DebugWriter& inner) { debug_bound(inner, range.end, write); });
}

}  // namespace

ValueRange default_value_range() {
  return ValueRange{RangeBound<double>::included(-5.0), RangeBound<double>::included(5.0)};
}

GenerationOptions default_generation_options() {
  return GenerationOptions{default_value_range(), std::nullopt, std::nullopt};
}

SizeRangeCheck interval_bound_value(const SizeRange& range) {
  SizeRangeCheck check;
  const auto& [start, end] = range;
  if (end.kind == BoundKind::Excluded) check.exclusive_end = end.value;
  // Adding one at the largest value would wrap to 0 and make nearly every start look inverted, so
  // `exclusive_end` stays empty there.
  if (end.kind == BoundKind::Included && end.value != kLargestSize)
    check.exclusive_end = end.value + 1;
  if (!check.exclusive_end) return check;
  // Such a start admits 0, and no exclusive end can lie below that.
  if (start.kind == BoundKind::Unbounded || (start.kind == BoundKind::Included && start.value == 0))
    return check;
  // Handled apart because `start.value + 1` below would wrap to 0 and let any end pass.
  if (start.kind == BoundKind::Excluded && start.value == kLargestSize) {
    check.valid = *check.exclusive_end == kLargestSize;
    return check;
  }
  const std::uint64_t lowest = start.kind == BoundKind::Included ? start.value : start.value + 1;
  // Equality passes, so a range that is empty but not inverted is valid: [3, 3) compares 3 with 3,
  // and (3, 3] compares 4 with 4. [5, 3] compares 4 with 5 and fails, as does (3, 3), which
  // compares 3 with 4.
  check.valid = *check.exclusive_end >= lowest;
  return check;
}

bool size_range_is_valid(const SizeRange& range) { return interval_bound_value(range).valid; }

bool value_range_is_valid(const ValueRange& range) {
  if (range.start.is_unbounded() || range.end.is_unbounded()) return true;
  // The kinds are not consulted, so (3, 3) passes here although the same size range fails. A NaN
  // at either end makes the comparison false.
  return range.end.value >= range.start.value;
}

std::string size_range_text(const SizeRange& range) {
  return interval_text(range.start, range.end, size_bound_value_text);
}

std::string value_range_text(const ValueRange& range) {
  return interval_text(range.start, range.end, value_bound_value_text);
}

void debug_fmt(support::DebugWriter& w, const SizeRange& range) {
  debug_range(w, "SizeRange", range,
              [](support::DebugWriter& inner, std::uint64_t v) { inner.write_uint(v); });
}

void debug_fmt(support::DebugWriter& w, const ValueRange& range) {
  debug_range(w, "ValueRange", range,
              [](support::DebugWriter& inner, double v) { inner.write_float(v); });
}

}  // namespace bq::model
