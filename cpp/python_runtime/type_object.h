// The `Type` class: a type of the model language shown to Python, printed in the surface
// syntax and compared span-blind. It has no constructor; the type queries create its objects.
// Described here (registration-free) so that the test-only module can make objects of it.
#pragma once

#include <Python.h>

#include "ast/type.h"
#include "binding/class_description.h"

namespace bq::python {

using TypeTree = ast::TypeRef<ast::LatexPhase>;

extern binding::ClassDescription type_class;

// A new Type object holding `type`; nullptr with the Python error set.
PyObject* wrap_type(TypeTree type);

}  // namespace bq::python
