// What model objects refuse: a truth value (`if`, `and`, `not`, `bool()`, chained comparisons)
// and iteration outside the decorator API (`for`, `list(...)`, unpacking, the built-in `sum`).
#pragma once

#include <Python.h>

#include "diagnostics/records/argument_error.h"
#include "diagnostics/records/syntax_error.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {

// The `__bool__` slot of a class named `TypeName`: BoolCastUnsupported (TE 611, TypeError).
template <const char* TypeName>
int refuse_truth_value(PyObject*) {
  raise_argument_error({diagnostics::ArgumentErrorMessage::BoolCastUnsupported{TypeName}});
  return -1;
}

// The `__iter__` slot: ComprehensionOutsideDecoratorApi (SE 0, SyntaxError without location).
inline PyObject* refuse_iteration(PyObject*) {
  return raise_syntax_error(
      {ast::SrcSpan::none(),
       diagnostics::SyntaxErrorMessage{
           diagnostics::SyntaxErrorMessage::ComprehensionOutsideDecoratorApi{}}});
}

}  // namespace bq::python
