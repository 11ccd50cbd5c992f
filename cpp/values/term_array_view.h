// x[f], x[:, j], x[2:, ::2] of an array whose producer gives records (simple_term_source.h):
// the narrowed array reads its source in place and gives records too, so that sums over a row
// or a column of a variable family or a data array stay runs of records.
#pragma once

#include <optional>
#include <span>

#include "containers/delayed_array.h"
#include "containers/subscripts.h"
#include "values/value.h"

namespace bq::values {

// The view of `array` that the selections give, one per leading axis (an axis without one is
// kept whole), each checked against its axis already: a dropped axis for a single index, the
// listed positions otherwise. Nothing when the array is no record source or a list of
// positions is not evenly spaced; the caller then narrows the array generally.
std::optional<containers::DelayedArray<Value>> term_array_view(
    const containers::DelayedArray<Value>& array,
    std::span<const containers::AxisSelection> selections);

}  // namespace bq::values
