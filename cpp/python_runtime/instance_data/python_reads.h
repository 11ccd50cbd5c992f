// Reading one Python object of instance data as a number, a category label's value or a
// sequence of items. A read that does not apply declines with CouldNotConvertValue naming the
// object's type ("Python object of type <class 'str'>") and what was wanted; errors Python
// raises during a conversion are consumed into that decline. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "binding/ref.h"
#include "model/instance_data/value_source.h"

namespace bq::python {

// The UTF-8 text of a `str` (or subclass); nothing (no error set) for other objects and for
// texts that cannot be encoded.
std::optional<std::string> python_text(PyObject* object);

// str() of the object's type: "<class 'list'>".
std::string python_type_text(PyObject* object);
// CouldNotConvertValue from "Python object of type {}" to `to`.
ast::ConversionError python_object_mismatch(PyObject* object, std::string to);

// An integer that fits 64 signed bits (through the index protocol: int, bool, NumPy integers,
// 0-d integer arrays); else a float through the float protocol (NaN refused with "the float
// `nan`"). A NumPy array with axes is no number: "Tensor with shape [2, 3]" for 64-bit integer
// and float arrays. NumPy complex scalars are refused rather than losing their imaginary part.
model::SourceRead<numbers::Number> read_python_number(PyObject* object);

// A `str` (as UTF-8), else an integer that fits 64 signed bits.
model::SourceRead<model::DictKeyElement> read_python_label(PyObject* object);

// The items of any sequence but a `str`, in order (a tuple whose iteration fails gives its
// items by index); "vector" otherwise.
model::SourceRead<std::vector<binding::Ref>> read_python_sequence(PyObject* object);

}  // namespace bq::python
