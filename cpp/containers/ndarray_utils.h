// Utilities on the support library's n-dimensional array used when instance data becomes
// nested data: stacking converted sub-arrays and the one-depth rule of nested lists.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ast/conversion_error.h"
#include "support/ndarray.h"

namespace bq::containers {

// Converts each item into an array (`convert(item)` returns expected<NdArray<V>,
// ConversionError>; the first failure is returned), then stacks them along a new first axis.
// A stacking failure is ShapeError with the array library's description ("unsupported
// operation" for no items, "incompatible shapes", "arithmetic overflow").
template <class V, class Items, class Convert>
std::expected<support::NdArray<V>, ast::ConversionError> stack_converted_arrays(
    const Items& items, const Convert& convert) {
  std::vector<support::NdArray<V>> arrays;
  for (const auto& item : items) {
    auto converted = convert(item);
    if (!converted) return std::unexpected(std::move(converted).error());
    arrays.push_back(std::move(*converted));
  }
  auto stacked = support::stack<V>(arrays);
  if (!stacked)
    return std::unexpected(
        ast::conversion_error_from_shape_error(support::shape_error_display(stacked.error())));
  return std::move(*stacked);
}

// One sub-list of a nested list: its element count and its depth (none for a leaf).
struct NestedListPart {
  std::uint64_t count = 0;
  std::optional<std::uint64_t> depth;
};

// The depth the non-empty sub-lists agree on (none when no sub-list fixes one); a later
// non-empty sub-list of another depth fails with JaggedArrayDepthUndetermined.
std::expected<std::optional<std::uint64_t>, ast::ConversionError> check_nested_depth(
    std::span<const NestedListPart> parts);

}  // namespace bq::containers
