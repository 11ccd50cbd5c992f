/*
 * Reduces the depths of sibling sub-lists to one shared depth, stopping at the first conflict.
 */
#include "containers/ndarray_utils.h"

namespace bq::containers {

std::expected<std::optional<std::uint64_t>, ast::ConversionError> check_nested_depth(
    std::span<const NestedListPart> parts) {
  std::optional<std::uint64_t> fixed;
  for (const NestedListPart& part : parts) {
    // An empty sub-list is skipped even if it carries a depth: {0, 3}, {2, 1} gives 1.
    if (part.count == 0 || !part.depth) continue;
    if (!fixed)
      fixed = part.depth;
    else if (*fixed != *part.depth)
      return std::unexpected(
          ast::ConversionError{ast::ConversionError::JaggedArrayDepthUndetermined{}});
  }
  return fixed;
}

}  // namespace bq::containers
