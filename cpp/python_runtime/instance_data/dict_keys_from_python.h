// Keys of dictionary-shaped instance data read from Python objects: an integral number (within
// the 64-bit signed range, so that no two keys collide), a `str`, or a sequence of these as a
// tuple key (tuples do not nest). Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include "model/instance_data/value_source.h"

namespace bq::python {

// One element of a tuple key: a `str` gives a String; a number an Integer when integral and in
// range (else from "tuple element" to "dict key element"); anything else is the mismatch
// "Python object of type {}" to "dict key element".
model::SourceRead<model::DictKeyElement> dict_key_element_from_python(PyObject* object);

// A key: a number (failing the integral rule: "Python key of type {}" to "dict key"), else a
// `str`, else a sequence whose elements go through dict_key_element_from_python (their error
// unchanged); anything else is "Python key of type {}" to "dict key".
model::SourceRead<model::DictKey> dict_key_from_python(PyObject* object);

}  // namespace bq::python
