// Subscripts as the keys of the dictionaries the compiler's look-ups return: a tuple with one
// Python value per subscript item.
#pragma once

#include <Python.h>

#include "compiler/namespace/constraint/constraint_subscript.h"
#include "containers/subscript.h"

namespace bq::python {

// Numbers as int or float, texts as str, truth values as bool, tuples as tuples, arrays and
// jagged arrays as nested tuples (so the key stays hashable). A new reference, or nullptr with
// the Python error.
PyObject* constraint_subscript_to_python(const compiler::ConstraintSubscript& subscript);

// Integer keys as int, text keys as str.
PyObject* subscript_keys_to_python(const std::vector<containers::SubscriptItem>& keys);

}  // namespace bq::python
