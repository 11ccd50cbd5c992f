// Conversions of argument values shared by the Python-facing functions. Each returns its
// value, or nothing with the Python error set (for a named parameter the caller then adds the
// "while processing" note, binding/arguments.h).
#pragma once

#include <Python.h>

#include <optional>
#include <string>

#include "binding/ref.h"

namespace bq::binding {

// Sets the built-in TypeError of a value that is not of the expected type:
// "'<type>' object is not an instance of '<target>'", the type by its qualified name
// ("<failed to extract type name>" when that cannot be read), or "'None' is not an instance
// of '<target>'" for None.
void set_type_mismatch(PyObject* object, const char* target);

// The `__name__` of the object's type, written out by str(); nothing with the error set.
std::optional<std::string> type_name_text(PyObject* object);

// The pending Python error as "<Type>: <message>", the type by the name the interpreter holds
// for it ("OverflowError"); the error is cleared. Nothing when no error is pending.
std::optional<std::string> take_pending_error_text();

// The UTF-8 text of a `str` (or subclass) argument; any other object is the type mismatch
// naming 'str', and a string that cannot be encoded raises the interpreter's encoding error.
std::optional<std::string> extract_text(PyObject* object);

// The items of a sequence argument, as a new list or tuple to walk with PySequence_Fast_*.
// Text is never a sequence of characters: a `str` (or a subclass) is refused with the
// TypeError "Can't extract `str` to `Vec`"; an object that is no sequence with the TypeError
// "'<type>' object is not a sequence". Errors raised while the items are read pass through.
Ref sequence_items(PyObject* object);

// A boolean argument: `True`/`False` or a NumPy boolean scalar; anything else (integers
// included) is refused with the TypeError "'<type>' object is not an instance of 'bool'".
std::optional<bool> extract_bool(PyObject* object);

}  // namespace bq::binding
