// The fast path of array and jagged-array conversion: a source that holds its numbers densely
// (a numeric array) hands them over in one block, and the block is checked and converted here
// with exactly the values and the first error that reading level by level, element by element
// would give, into the compact form of a numeric array.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "ast/conversion_error.h"
#include "model/instance_data/placeholder_value.h"

namespace bq::model {

// Nothing when the path does not apply (the element type is not numeric, or the source has no
// block of `shape.size()` axes, or the general-road switch is on); the caller then reads level
// by level. A declared size that differs is reported at the outermost such axis k as the
// level-by-level reading reports it: from "list of length {n}" to "{target} of shape {declared
// entries from k}".
std::optional<std::expected<NumberArray, ast::ConversionError>> convert_number_block(
    const ResolvedDtype& dtype, std::span<const std::optional<std::uint64_t>> shape,
    std::string_view target, ValueSource& source);

}  // namespace bq::model
