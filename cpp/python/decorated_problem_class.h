// The class `DecoratedProblem`, a typing facade of the decorator API: it holds nothing but a
// borrow flag, has no constructor and is never instantiated. Its base is the internal class
// `PyProtocol` (no module, subclassable, exported by no module). The decorator API registers
// the facade's members as method blocks on `decorated_problem_class`.
#pragma once

#include "binding/class_description.h"
#include "binding/instance.h"

namespace bq::python {

// The object layout of both classes: nothing but the borrow flag.
using DecoratedProblemObject = binding::MutableInstance<binding::NoPayload>;

extern binding::ClassDescription py_protocol_class;
extern binding::ClassDescription decorated_problem_class;

}  // namespace bq::python
