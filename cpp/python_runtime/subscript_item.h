// A component of a subscript given from Python: a dictionary key of a fixed-variable
// assignment, or an index of a decision-variable lookup. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>

#include "containers/subscript.h"

namespace bq::python {

// An `int` (a `bool`, or an object with `__index__`) within the signed 64-bit range gives an
// integer item; otherwise a `str` (or subclass) gives a text item; anything else, a larger
// integer included, raises InvalidDictKeyValue (TE 610) naming the `__name__` of its type.
std::optional<containers::SubscriptItem> extract_subscript_item(PyObject* object);

}  // namespace bq::python
