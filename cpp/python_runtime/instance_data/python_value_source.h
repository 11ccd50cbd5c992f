// Python objects of instance data as a source for the placeholder-value conversion: numbers,
// labels, lists, tuples, dicts, NumPy scalars and NumPy arrays of every element type and layout.
// Call with the interpreter lock held, and destroy the source with it held.
#pragma once

#include <Python.h>

#include <memory>

#include "binding/ref.h"
#include "model/instance_data/value_source.h"

namespace bq::python {

// The source reading `object` (a new reference is taken).
std::unique_ptr<model::ValueSource> python_value_source(PyObject* object);

}  // namespace bq::python
