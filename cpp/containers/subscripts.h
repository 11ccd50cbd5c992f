// Evaluated subscripts of jagged arrays and tensor axes, and the positions a slice selects.
// All position arithmetic is exact: a start or stop anywhere in the 64-bit range, a step of
// either sign up to 2^63, and no list longer than the list or axis it selects from.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace bq::containers {

// The selection one subscript makes at one level of a jagged array.
struct JaggedSubscript {
  struct SingleIndex {  // picks one child and drops the level
    std::uint64_t index = 0;
  };
  struct TakeImage {  // a slice, resolved against each list's own length
    std::optional<std::uint64_t> start;
    std::optional<std::uint64_t> stop;
    std::optional<std::int64_t> step;
  };
  struct AlongStreamOfElement {  // keeps the level with the one child `index`
    std::uint64_t index = 0;
  };
  struct TakeAll {};

  std::variant<SingleIndex, TakeImage, AlongStreamOfElement, TakeAll> value;
};

// The selection of one tensor axis.
struct AxisSelection {
  struct SingleIndex {
    std::uint64_t index = 0;
  };
  struct TakeAll {};
  struct Indices {
    std::vector<std::uint64_t> positions;
  };
  std::variant<SingleIndex, TakeAll, Indices> value;
};

// The positions first, first + step, ... (count of them) that a slice selects in a list.
struct SlicePositions {
  std::uint64_t first = 0;
  std::int64_t step = 1;
  std::uint64_t count = 0;
  std::uint64_t at(std::uint64_t j) const {
    return static_cast<std::uint64_t>(static_cast<__int128>(first) +
                                      static_cast<__int128>(j) * static_cast<__int128>(step));
  }
  std::vector<std::uint64_t> to_vec() const;
};

// The refusal of a slice whose step is zero. The compiler reports it as StepCannotBeZero of a
// "slice" (zero_slice_step_error, view_plan.h), a record this layer need not see.
struct ZeroSliceStep {};

namespace slice_detail {

inline std::uint64_t magnitude(std::int64_t step) {
  return step < 0 ? static_cast<std::uint64_t>(-(step + 1)) + 1 : static_cast<std::uint64_t>(step);
}

// Positions from `start` by a positive step while below `stop`.
inline SlicePositions upward(std::uint64_t start, std::uint64_t stop, std::int64_t step) {
  if (start >= stop) return {start, step, 0};
  const std::uint64_t count = step == 1 ? stop - start : (stop - start - 1) / magnitude(step) + 1;
  return {start, step, count};
}

// Positions from `start` by a negative step while above `stop` (none: down to 0 included).
inline SlicePositions downward(std::uint64_t start, std::optional<std::uint64_t> stop,
                               std::int64_t step) {
  std::uint64_t count = 0;
  const std::uint64_t by = magnitude(step);
  if (!stop)
    count = by == 1 ? start + 1 : start / by + 1;
  else if (start > *stop)
    count = by == 1 ? start - *stop : (start - *stop - 1) / by + 1;
  return {start, step, count};
}

}  // namespace slice_detail

// A slice over a list of length `len` by the rule of jagged levels: the start limited to the
// list (to len - 1 for a negative step), the stop to len; defaults run over the whole list in
// the step's direction. Precondition: the step is not 0.
inline SlicePositions resolve_list_slice(const JaggedSubscript::TakeImage& slice,
                                         std::uint64_t len) {
  const std::int64_t step = slice.step.value_or(1);
  if (step > 0)
    return slice_detail::upward(std::min(slice.start.value_or(0), len),
                                std::min(slice.stop.value_or(len), len), step);
  if (len == 0) return {0, step, 0};
  const std::uint64_t start = std::min(slice.start.value_or(len - 1), len - 1);
  std::optional<std::uint64_t> stop;
  if (slice.stop) stop = std::min(*slice.stop, len);
  return slice_detail::downward(start, stop, step);
}

// A slice over a tensor axis of length `axis_len`: the positions in order, none outside the
// axis, except that a selection whose first position already lies outside is that position
// alone (the caller reports it as out of bounds). A zero step is refused.
std::expected<std::vector<std::uint64_t>, ZeroSliceStep> axis_slice_positions(
    std::uint64_t axis_len, std::optional<std::uint64_t> start, std::optional<std::uint64_t> stop,
    std::optional<std::int64_t> step);

// The fixed positions (subscript position, index) of the single indices, and the kept
// levels (subscript position, positions selected, none for a whole level), each in subscript
// order; slices are resolved against `len`. A zero step is refused.
struct SplitSubscripts {
  std::vector<std::pair<std::size_t, std::uint64_t>> fixed;
  std::vector<std::pair<std::size_t, std::optional<std::vector<std::uint64_t>>>> remap;
};
std::expected<SplitSubscripts, ZeroSliceStep> split_subscripts(
    std::span<const JaggedSubscript> subscripts, std::uint64_t len);

}  // namespace bq::containers
