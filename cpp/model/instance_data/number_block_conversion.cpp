#include "model/instance_data/number_block_conversion.h"

#include <string>
#include <utility>
#include <vector>

#include "support/debug_containers.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"

namespace bq::model {

std::optional<std::expected<ElementArray, ast::ConversionError>> convert_number_block(
    const ResolvedDtype& dtype, std::span<const std::optional<std::uint64_t>> shape,
    std::string_view target, ValueSource& source) {
  using Result = std::expected<ElementArray, ast::ConversionError>;
  if (!std::holds_alternative<ResolvedDtype::Scalar>(dtype.node) &&
      !std::holds_alternative<ResolvedDtype::RangeNat>(dtype.node))
    return std::nullopt;
  std::optional<NumberBlock> block = source.as_number_block(shape.size());
  if (!block) return std::nullopt;
  support::check_invariant(block->shape.size() == shape.size(), "number block of another rank");
  // Every list of a level has the level's length, so the outermost differing axis is met
  // before any element.
  for (std::size_t k = 0; k < shape.size(); ++k)
    if (shape[k] && *shape[k] != block->shape[k])
      return Result(std::unexpected(ast::ConversionError::CouldNotConvertValue{
          "list of length " + std::to_string(block->shape[k]),
          std::string(target) + " of shape " +
              support::debug_string(DeclaredShape(shape.begin() + k, shape.end()))}));
  std::vector<ElementValue> elements;
  elements.reserve(block->numbers.size());
  for (numbers::Number n : block->numbers) {
    auto element = *convert_number_element(dtype, n);
    if (!element) return Result(std::unexpected(std::move(element.error())));
    elements.push_back(std::move(*element));
  }
  if (block->unreadable) return Result(std::unexpected(std::move(*block->unreadable)));
  auto array = ElementArray::from_shape_vec(std::move(block->shape), std::move(elements));
  support::check_invariant(array.has_value(), "a number block does not fill its shape");
  return Result(std::move(*array));
}

}  // namespace bq::model
