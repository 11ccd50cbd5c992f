// The type the typing gives a Python list of integers, or of tuples of integers, read off the
// values: a family standing for written rows is typed over such a list (a graph colouring's
// 20,000 edges at 10^5 conflicts), and typing it as written makes a typed node and a type for
// every element and every integer only to join them into this one type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "typing/type_terms.h"

namespace bq::constraint_detection {

// The type of the list literal of `values.size() / width` elements, each an integer (`width`
// 1) or a tuple of `width` integers, the k-th element's component j at `values[k * width + j]`:
// an integer literal's type is int below 0, binary for 0 and 1, natural above, so the elements'
// join in a column is that of its least and greatest values. None when the values do not fill
// whole elements, or there are none.
std::optional<typing::Type> listed_integers_type(std::span<const std::int64_t> values,
                                                 std::size_t width);

}  // namespace bq::constraint_detection
