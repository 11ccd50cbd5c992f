/*
 * Folds the rows of a flat integer array into a least and a greatest value per column, types these
 * extremes as literals and joins them, then wraps the column types into an element type and that
 * into a list type. The scan itself makes no type, so the number of types built depends on the
 * width and not on the number of elements.
 */
#include "constraint_detection/listed_integers_type.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/interrupt.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/literals.h"
#include "typing/subtyping.h"

namespace bq::constraint_detection {

std::optional<typing::Type> listed_integers_type(std::span<const std::int64_t> values,
                                                 std::size_t width) {
  // The zero width is tested first, since a remainder by zero is undefined. Five values at width 2
  // would leave half an element, so they give none.
  if (width == 0 || values.empty() || values.size() % width != 0) return std::nullopt;
  const std::size_t count = values.size() / width;
  std::vector<std::int64_t> least(values.begin(),
                                  values.begin() + static_cast<std::ptrdiff_t>(width));
  std::vector<std::int64_t> most = least;
  support::InterruptCountdown countdown;
  // At width 2 the values 0, 5, 1, -3 end with least 0, -3 and most 1, 5: the first column joins
  // binary with binary, the second int with natural.
  for (std::size_t at = width; at < values.size(); at += width) {
    countdown.tick();
    for (std::size_t j = 0; j < width; ++j) {
      least[j] = std::min(least[j], values[at + j]);
      most[j] = std::max(most[j], values[at + j]);
    }
  }
  // One element is its own type; more are joined, as the typing of the list joins them (every
  // column through the join of its values' types, even where they are one type).
  std::vector<typing::Type> columns;
  columns.reserve(width);
  for (std::size_t j = 0; j < width; ++j) {
    typing::Type own = typing::integer_literal_type(least[j]);
    if (count == 1) {
      columns.push_back(std::move(own));
      continue;
    }
    std::optional<typing::Type> joined =
        typing::join_types(own, typing::integer_literal_type(most[j]));
    if (!joined) return std::nullopt;
    columns.push_back(std::move(*joined));
  }
  typing::Type element = [&] {
    if (width == 1) return std::move(columns.front());
    std::vector<typing::TypeRef> components;
    components.reserve(width);
    for (typing::Type& column : columns) components.push_back(typing::unlocated(std::move(column)));
    return typing::Type(typing::Type::Tuple{std::move(components)});
  }();
  return typing::list_literal_type(std::move(element), static_cast<std::int64_t>(count));
}

}  // namespace bq::constraint_detection
