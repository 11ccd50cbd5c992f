// Evaluated subscripts of jagged arrays and tensor axes, and the positions a slice selects.
// All position arithmetic is exact: a start or stop anywhere in the 64-bit range, a step of
// either sign up to 2^63, and no list longer than the list or axis it selects from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/compiler_error.h"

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

using StepCannotBeZero = diagnostics::CompilerErrorMessage::StepCannotBeZero;
StepCannotBeZero zero_slice_step();

// A slice over a list of length `len` by the rule of jagged levels: the start limited to the
// list (to len - 1 for a negative step), the stop to len; defaults run over the whole list in
// the step's direction. Precondition: the step is not 0.
SlicePositions resolve_list_slice(const JaggedSubscript::TakeImage& slice, std::uint64_t len);

// A slice over a tensor axis of length `axis_len`: the positions in order, none outside the
// axis, except that a selection whose first position already lies outside is that position
// alone (the caller reports it as out of bounds). A zero step is refused.
std::expected<std::vector<std::uint64_t>, StepCannotBeZero> axis_slice_positions(
    std::uint64_t axis_len, std::optional<std::uint64_t> start, std::optional<std::uint64_t> stop,
    std::optional<std::int64_t> step);

// The fixed positions (subscript position, index) of the single indices, and the kept
// levels (subscript position, positions selected, none for a whole level), each in subscript
// order; slices are resolved against `len`. A zero step is refused.
struct SplitSubscripts {
  std::vector<std::pair<std::size_t, std::uint64_t>> fixed;
  std::vector<std::pair<std::size_t, std::optional<std::vector<std::uint64_t>>>> remap;
};
std::expected<SplitSubscripts, StepCannotBeZero> split_subscripts(
    std::span<const JaggedSubscript> subscripts, std::uint64_t len);

}  // namespace bq::containers
