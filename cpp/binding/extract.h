// Conversions of argument values shared by the Python-facing functions. Each returns its
// value, or nothing with the Python error set (for a named parameter the caller then adds the
// "while processing" note, binding/arguments.h).
#pragma once

#include <Python.h>

#include <optional>

#include "binding/ref.h"

namespace bq::binding {

// The items of a sequence argument, as a new list or tuple to walk with PySequence_Fast_*.
// Text is never a sequence of characters: a `str` (or a subclass) is refused with the
// TypeError "Can't extract `str` to `Vec`"; an object that is no sequence with the TypeError
// "'<type>' object is not a sequence". Errors raised while the items are read pass through.
Ref sequence_items(PyObject* object);

// A boolean argument: `True`/`False` or a NumPy boolean scalar; anything else (integers
// included) is refused with the TypeError "'<type>' object is not an instance of 'bool'".
std::optional<bool> extract_bool(PyObject* object);

}  // namespace bq::binding
