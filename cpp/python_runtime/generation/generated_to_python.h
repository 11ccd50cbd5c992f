// Generated instance data handed back to Python: arrays of numbers of one kind become NumPy
// arrays of 64-bit floats or integers over the drawn buffer itself (copied once only when
// something else still holds it), with no Python object per element; every other value takes
// the form placeholder_value_to_python gives it (numbers, str, lists, nested lists, dicts,
// object arrays). Returns a new reference, or nothing with the Python error set. Call with the
// interpreter lock held.
#pragma once

#include "binding/ref.h"
#include "model/instance_data/placeholder_value.h"

namespace bq::python {

binding::Ref generated_value_to_python(model::PlaceholderValue value);

}  // namespace bq::python
