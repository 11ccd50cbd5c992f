#include "containers/subscripts.h"

#include <algorithm>

namespace bq::containers {

namespace {

std::uint64_t magnitude(std::int64_t step) {
  return step < 0 ? static_cast<std::uint64_t>(-(step + 1)) + 1 : static_cast<std::uint64_t>(step);
}

// Positions from `start` by a positive step while below `stop`.
SlicePositions upward(std::uint64_t start, std::uint64_t stop, std::int64_t step) {
  const std::uint64_t count = start < stop ? (stop - start - 1) / magnitude(step) + 1 : 0;
  return {start, step, count};
}

// Positions from `start` by a negative step while above `stop` (none: down to 0 included).
SlicePositions downward(std::uint64_t start, std::optional<std::uint64_t> stop, std::int64_t step) {
  std::uint64_t count = 0;
  if (!stop)
    count = start / magnitude(step) + 1;
  else if (start > *stop)
    count = (start - *stop - 1) / magnitude(step) + 1;
  return {start, step, count};
}

}  // namespace

std::vector<std::uint64_t> SlicePositions::to_vec() const {
  std::vector<std::uint64_t> out;
  out.reserve(count);
  for (std::uint64_t j = 0; j < count; ++j) out.push_back(at(j));
  return out;
}

StepCannotBeZero zero_slice_step() { return StepCannotBeZero{"slice"}; }

SlicePositions resolve_list_slice(const JaggedSubscript::TakeImage& slice, std::uint64_t len) {
  const std::int64_t step = slice.step.value_or(1);
  if (step > 0)
    return upward(std::min(slice.start.value_or(0), len), std::min(slice.stop.value_or(len), len),
                  step);
  if (len == 0) return {0, step, 0};
  const std::uint64_t start = std::min(slice.start.value_or(len - 1), len - 1);
  std::optional<std::uint64_t> stop;
  if (slice.stop) stop = std::min(*slice.stop, len);
  return downward(start, stop, step);
}

std::expected<std::vector<std::uint64_t>, StepCannotBeZero> axis_slice_positions(
    std::uint64_t axis_len, std::optional<std::uint64_t> start, std::optional<std::uint64_t> stop,
    std::optional<std::int64_t> step) {
  const std::int64_t by = step.value_or(1);
  if (by == 0) return std::unexpected(zero_slice_step());
  SlicePositions positions;
  if (by > 0) {
    positions = upward(start.value_or(0), std::min(stop.value_or(axis_len), axis_len), by);
  } else {
    if (!start && axis_len == 0) return std::vector<std::uint64_t>{};
    positions = downward(start.value_or(axis_len - 1), stop, by);
  }
  if (positions.count > 0 && positions.first >= axis_len)
    return std::vector<std::uint64_t>{positions.first};
  return positions.to_vec();
}

std::expected<SplitSubscripts, StepCannotBeZero> split_subscripts(
    std::span<const JaggedSubscript> subscripts, std::uint64_t len) {
  SplitSubscripts out;
  for (std::size_t k = 0; k < subscripts.size(); ++k) {
    const auto& s = subscripts[k].value;
    if (const auto* single = std::get_if<JaggedSubscript::SingleIndex>(&s)) {
      out.fixed.emplace_back(k, single->index);
    } else if (const auto* slice = std::get_if<JaggedSubscript::TakeImage>(&s)) {
      if (slice->step == 0) return std::unexpected(zero_slice_step());
      out.remap.emplace_back(k, resolve_list_slice(*slice, len).to_vec());
    } else if (const auto* along = std::get_if<JaggedSubscript::AlongStreamOfElement>(&s)) {
      std::vector<std::uint64_t> one;
      if (along->index < len) one.push_back(along->index);
      out.remap.emplace_back(k, std::move(one));
    } else {
      out.remap.emplace_back(k, std::nullopt);
    }
  }
  return out;
}

}  // namespace bq::containers
