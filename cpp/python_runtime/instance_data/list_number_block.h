// The numbers of a flat Python list or tuple as one block: each item read as a number exactly as
// reading it on its own would, without a source object per item. Call with the interpreter lock
// held.
#pragma once

#include <Python.h>

#include "binding/ref.h"
#include "model/instance_data/value_source.h"

namespace bq::python {

// Null unless `object` is a non-empty `list` or `tuple` (not a subclass, whose items may come
// from its own iteration) without NumPy arrays among its items (a jagged reading takes those
// as arrays, not as numbers). The items are taken when the block is made; later changes to the
// list do not reach it.
model::NumberBlockPtr list_number_block(PyObject* object);

}  // namespace bq::python
