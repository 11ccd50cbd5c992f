// The texts of a Python sequence of str (10^6 labels written into a model), interned as they
// are read: no expression of a node per label is built for them.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "support/interner.h"

namespace bq::python {

// The names of a sequence's elements, in order, when every element is a str; none, with no
// error set, for any other object or element (the caller then reads the value as before); with
// `exact_str`, for an element of a subclass of str too. A tuple or list is read item by item
// without running Python code; Ctrl-C stops a long read.
std::optional<std::vector<support::Symbol>> listed_texts(PyObject* sequence,
                                                         bool exact_str = false);

}  // namespace bq::python
