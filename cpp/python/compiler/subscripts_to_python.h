// Subscripts as the keys of the dictionaries the compiler's look-ups return: a tuple with one
// Python value per subscript item.
#pragma once

#include <Python.h>

#include "compiler/namespace/constraint/constraint_subscript.h"
#include "containers/subscript.h"

namespace bq::python {

// Each item converted back by `index_value_to_python`. A new reference, or nullptr with the
// Python error.
PyObject* constraint_subscript_to_python(const compiler::ConstraintSubscript& subscript);

// Integer keys as int, text keys as str.
PyObject* subscript_keys_to_python(const std::vector<containers::SubscriptItem>& keys);

}  // namespace bq::python
