#include "python/exceptions.h"

namespace bq::py {
namespace {

// Created under the interpreter lock; a failed creation leaves the cell empty so that the
// next request tries again and reports its own error.
PyObject* exception_class(PyObject*& cell, const char* qualified_name) {
  if (cell == nullptr) cell = PyErr_NewExceptionWithDoc(qualified_name, "", PyExc_Exception, nullptr);
  return cell;
}

}  // namespace

PyObject* modeling_error_class() {
  static PyObject* cell = nullptr;
  return exception_class(cell, "brevanquist._brevanquist.ModelingError");
}
PyObject* typing_error_class() {
  static PyObject* cell = nullptr;
  return exception_class(cell, "brevanquist._brevanquist.TypeError");
}
PyObject* compile_error_class() {
  static PyObject* cell = nullptr;
  return exception_class(cell, "brevanquist._brevanquist.CompileError");
}
PyObject* protobuf_error_class() {
  static PyObject* cell = nullptr;
  return exception_class(cell, "brevanquist._brevanquist.ProtobufError");
}

}  // namespace bq::py
