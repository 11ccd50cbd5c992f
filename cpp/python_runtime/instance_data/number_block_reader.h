// The numbers of a numeric NumPy array read straight from its memory, in row-major order
// whatever its layout (C or Fortran order, strided views, either byte order). Each number is
// what reading that element as a Python scalar would give: integers that fit 64 signed bits as
// integers, larger unsigned ones as the nearest float, floats widened to 64 bits, booleans as
// the floats 0 and 1 (NumPy refuses them as integers); a NaN is the element's read failure.
#pragma once

#include "binding/ref.h"

#include "model/instance_data/value_source.h"
#include "python_runtime/instance_data/numpy_arrays.h"

namespace bq::python {

// The block of `array` (whose view is `view`; the block keeps the array alive); null for an
// element type outside bool, integers of 1, 2, 4 or 8 bytes and floats of 2, 4 or 8 bytes, or
// for an array without elements.
model::NumberBlockPtr numpy_number_block(binding::Ref array, NumpyArrayView view);

}  // namespace bq::python
