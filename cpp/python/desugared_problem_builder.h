// The class `DesugaredProblemBuilder`: what `Problem.update` leaves in place of the function it
// applied. It holds the function's name; calling it (with no arguments) raises
// `DesugaredFunctionCalled` as ValueError, since the function already ran.
#pragma once

#include <Python.h>

#include <string>

#include "binding/class_description.h"
#include "binding/instance.h"

namespace bq::python {

// The object layout: the decorated function's name behind a borrow flag.
using DesugaredProblemBuilderObject = binding::MutableInstance<std::string>;

extern binding::ClassDescription desugared_problem_builder_class;

// A new object holding `function_name` (new reference), or nullptr with the allocation error.
PyObject* new_desugared_problem_builder_object(std::string function_name);

}  // namespace bq::python
