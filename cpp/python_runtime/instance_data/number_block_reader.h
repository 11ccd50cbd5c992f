// The numbers of a numeric NumPy array read straight from its memory, in row-major order
// whatever its layout (C or Fortran order, strided views, either byte order). Each number is
// what reading that element as a Python scalar would give: integers that fit 64 signed bits as
// integers, larger unsigned ones as the nearest float, floats widened to 64 bits, booleans as
// the floats 0 and 1 (NumPy refuses them as integers); a NaN is the element's read failure.
#pragma once

#include <optional>

#include "model/instance_data/value_source.h"
#include "python_runtime/instance_data/numpy_arrays.h"

namespace bq::python {

// Nothing for an element type outside bool, integers of 1, 2, 4 or 8 bytes and floats of 2, 4
// or 8 bytes, or for an array without elements.
std::optional<model::NumberBlock> read_number_block(const NumpyArrayView& view);

}  // namespace bq::python
