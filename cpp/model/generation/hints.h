// The hints that steer random instance data: ranges of sizes (lengths and counts, unsigned
// 64-bit) and of values (64-bit floats), each end included, excluded or absent, and the
// options of one parameter. With the validity checks the hint readers apply, the interval text
// messages show and the debug forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bq::support {
class DebugWriter;
}

namespace bq::model {

enum class BoundKind : std::uint8_t { Included, Excluded, Unbounded };

template <class T>
struct RangeBound {
  BoundKind kind = BoundKind::Unbounded;
  T value{};  // read only when the end is included or excluded

  static constexpr RangeBound included(T v) { return {BoundKind::Included, v}; }
  static constexpr RangeBound excluded(T v) { return {BoundKind::Excluded, v}; }
  static constexpr RangeBound unbounded() { return {}; }
  bool is_unbounded() const { return kind == BoundKind::Unbounded; }
};

// Compared by kind and value, so that a NaN end never equals itself; an absent end equals any
// absent end whatever its unused value.
template <class T>
bool operator==(const RangeBound<T>& a, const RangeBound<T>& b) {
  return a.kind == b.kind && (a.kind == BoundKind::Unbounded || a.value == b.value);
}

struct SizeRange {
  RangeBound<std::uint64_t> start, end;
  friend bool operator==(const SizeRange&, const SizeRange&) = default;
};

struct ValueRange {
  RangeBound<double> start, end;
  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// The options of one parameter: every drawn number lies in `value`; every length or count that
// the declaration leaves open is drawn from `size` (1 to 5 without one); `keys` lists the
// labels of a category label, or the keys of a partial dictionary.
struct GenerationOptions {
  ValueRange value;
  std::optional<SizeRange> size;
  std::optional<std::vector<std::string>> keys;
};

// Options by parameter name (placeholder or category label), ordered by bytes.
using GenerationOptionsMap = std::map<std::string, GenerationOptions>;

// The closed range from -5 to 5.
ValueRange default_value_range();
// That value range, no size, no keys: what an options dictionary without entries means.
GenerationOptions default_generation_options();

// The inverted-range test of a size range: with `lowest` the smallest size the start admits,
// the range is valid when its end (made exclusive) is absent or not below `lowest`. An end
// included at the largest value counts as absent; an excluded start at the largest value
// admits nothing, so it is valid only beside an absent end or an exclusive end at that value.
// The exclusive end is reported beside the verdict.
struct SizeRangeCheck {
  bool valid = true;
  std::optional<std::uint64_t> exclusive_end;  // none when the end counts as absent
};
SizeRangeCheck interval_bound_value(const SizeRange& range);
bool size_range_is_valid(const SizeRange& range);

// Valid when an end is absent, or when the end is not below the start (false for a NaN end).
// Equal ends are valid whatever their kinds, even when the range holds no number.
bool value_range_is_valid(const ValueRange& range);

// Interval texts: "[0, 10)", "(-inf, 2.5]", "[1, inf)", values in their shortest decimal form
// without exponent ("1", "-5", "0.5", "NaN", "inf").
std::string size_range_text(const SizeRange& range);
std::string value_range_text(const ValueRange& range);

// SizeRange { start: Included(2), end: Excluded(10) };
// ValueRange { start: Unbounded, end: Included(1.5) }.
void debug_fmt(support::DebugWriter& w, const SizeRange& range);
void debug_fmt(support::DebugWriter& w, const ValueRange& range);

}  // namespace bq::model
