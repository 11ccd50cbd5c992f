/*
 * Turns slices and subscripts into explicit position lists. Both entry points refuse a zero step,
 * reduce a slice to first, step and count, and expand that with to_vec. A jagged slice clamps its
 * start to the list, while an axis slice going down keeps an outside start visible.
 */
#include "containers/subscripts.h"

#include <algorithm>

#include "support/reserve_count.h"

namespace bq::containers {

std::vector<std::uint64_t> SlicePositions::to_vec() const {
  std::vector<std::uint64_t> out;
  support::reserve_count(out, count);
  for (std::uint64_t j = 0; j < count; ++j) out.push_back(at(j));
  return out;
}

std::expected<std::vector<std::uint64_t>, ZeroSliceStep> axis_slice_positions(
    std::uint64_t axis_len, std::optional<std::uint64_t> start, std::optional<std::uint64_t> stop,
    std::optional<std::int64_t> step) {
  const std::int64_t by = step.value_or(1);
  if (by == 0) return std::unexpected(ZeroSliceStep{});
  SlicePositions positions;
  if (by > 0) {
    positions =
        slice_detail::upward(start.value_or(0), std::min(stop.value_or(axis_len), axis_len), by);
  } else {
    // Without this return, axis_len - 1 would wrap to 2^64 - 1 and an empty axis would yield that
    // position.
    if (!start && axis_len == 0) return std::vector<std::uint64_t>{};
    positions = slice_detail::downward(start.value_or(axis_len - 1), stop, by);
  }
  // Only a negative step gets here, since going up the clamped stop leaves count 0. Length 5,
  // start 7, step -2 gives {7}, not 7, 5, 3, 1.
  if (positions.count > 0 && positions.first >= axis_len)
    return std::vector<std::uint64_t>{positions.first};
  return positions.to_vec();
}

std::expected<SplitSubscripts, ZeroSliceStep> split_subscripts(
    std::span<const JaggedSubscript> subscripts, std::uint64_t len) {
  SplitSubscripts out;
  for (std::size_t k = 0; k < subscripts.size(); ++k) {
    const auto& s = subscripts[k].value;
    if (const auto* single = std::get_if<JaggedSubscript::SingleIndex>(&s)) {
      out.fixed.emplace_back(k, single->index);
    } else if (const auto* slice = std::get_if<JaggedSubscript::TakeImage>(&s)) {
      if (slice->step == 0) return std::unexpected(ZeroSliceStep{});
      out.remap.emplace_back(k, resolve_list_slice(*slice, len).to_vec());
    } else if (const auto* along = std::get_if<JaggedSubscript::AlongStreamOfElement>(&s)) {
      std::vector<std::uint64_t> one;
      // An index past the list selects nothing here rather than failing.
      if (along->index < len) one.push_back(along->index);
      out.remap.emplace_back(k, std::move(one));
    } else {
      // nullopt keeps the whole level; an empty vector would keep none of it.
      out.remap.emplace_back(k, std::nullopt);
    }
  }
  return out;
}

}  // namespace bq::containers
