/*
 * Converts a dense block of numbers in one pass, or returns nothing so that the caller reads level
 * by level. The shape is settled before any number is read; the block then feeds chunks to a
 * callback that converts them into the builder and stops the read at the first failure.
 */
#include "model/instance_data/number_block_conversion.h"

#include <string>
#include <utility>
#include <vector>

#include "support/debug_containers.h"
#include "support/debug_writer.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"

namespace bq::model {

std::optional<std::expected<NumberArray, ast::ConversionError>> convert_number_block(
    const ResolvedDtype& dtype, std::span<const std::optional<std::uint64_t>> shape,
    std::string_view target, ValueSource& source) {
  using Result = std::expected<NumberArray, ast::ConversionError>;
  if (!std::holds_alternative<ResolvedDtype::Scalar>(dtype.node) &&
      !std::holds_alternative<ResolvedDtype::RangeNat>(dtype.node))
    return std::nullopt;
  if (support::general_road_only()) return std::nullopt;
  // Asked for only after the type is known to be numeric, which the dereference in the callback
  // below relies on.
  NumberBlockPtr block = source.as_number_block(shape);
  if (!block) return std::nullopt;
  support::count_fast_road(support::FastRoad::kNumberBlocks);
  const std::vector<std::size_t>& actual = block->shape();
  support::check_invariant(actual.size() == shape.size(), "number block of another rank");
  // Every list of a level has the level's length, so the outermost differing axis is met
  // before any element.
  std::size_t count = 1;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    // Declared (2, 3) against an actual (2, 4) passes axis 0 and fails at axis 1, with "list of
    // length 4" and the declared shape from there on, just the 3.
    if (shape[k] && *shape[k] != actual[k])
      return Result(std::unexpected(ast::ConversionError::CouldNotConvertValue{
          "list of length " + std::to_string(actual[k]),
          std::string(target) + " of shape " +
              support::debug_string(DeclaredShape(shape.begin() + k, shape.end()))}));
    count *= actual[k];
  }
  NumberArray::Builder elements(count);
  std::optional<ast::ConversionError> failure;
  std::optional<ast::ConversionError> unreadable =
      block->read([&](std::span<const numbers::Number> numbers) {
        auto converted = *convert_number_elements(dtype, numbers, elements);
        if (converted) return true;
        failure = std::move(converted.error());
        return false;
      });
  // The conversion failure comes from numbers handed over before the read ended, so it is reported
  // ahead of the read's own error.
  if (failure) return Result(std::unexpected(std::move(*failure)));
  if (unreadable) return Result(std::unexpected(std::move(*unreadable)));
  support::check_invariant(elements.size() == count, "a number block does not fill its shape");
  return Result(std::move(elements).finish(actual));
}

}  // namespace bq::model
