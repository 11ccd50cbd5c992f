// The failure value of an argument conversion after the note naming the argument
// ("while processing '<name>'") has been added to the pending error.
#pragma once

#include <Python.h>

#include "binding/arguments.h"

namespace bq::python {

inline bool noted(const char* parameter) {
  binding::note_while_processing(parameter);
  return false;
}

inline PyObject* noted_null(const char* parameter) {
  binding::note_while_processing(parameter);
  return nullptr;
}

}  // namespace bq::python
