/*
 * Keeps five Python classes in process-wide cells and lends them out as borrowed references. A
 * class enters its cell either when its getter is first called or when adopt_exception_classes
 * takes it from a module. Adoption must come before the first getter call, because a filled cell
 * does not accept a different class.
 */
#include "python_runtime/exceptions.h"

#include "binding/once_cell.h"
#include "binding/panic.h"
#include "binding/ref.h"

namespace bq::python {
namespace {

using binding::ObjectCell;
using binding::Ref;

// constinit rules out dynamic initialisation, so the cells are ready before static initialisers
// elsewhere could ask for a class.
constinit ObjectCell modeling_error_cell;
constinit ObjectCell typing_error_cell;
constinit ObjectCell compile_error_cell;
constinit ObjectCell protobuf_error_cell;
constinit ObjectCell constraint_hint_warning_cell;

PyObject* exception_class(ObjectCell& cell, const char* qualified_name,
                          PyObject* base = PyExc_Exception) {
  PyObject* cls = cell.get_or_init(
      [&] { return Ref::steal(PyErr_NewExceptionWithDoc(qualified_name, "", base, nullptr)); });
  // The interpreter's error stays pending and becomes the context of the panic exception.
  if (cls == nullptr) binding::abort_call("Failed to initialize new exception type.");
  return cls;
}

int adopt(ObjectCell& cell, PyObject* module, const char* name) {
  Ref cls = Ref::steal(PyObject_GetAttrString(module, name));
  if (!cls) return -1;
  // The type check comes first because the cast to PyTypeObject is valid only for a type object.
  if (!PyType_Check(cls.get()) ||
      !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls.get()),
                        reinterpret_cast<PyTypeObject*>(PyExc_Exception))) {
    PyErr_Format(PyExc_TypeError, "%s is not an exception class", name);
    return -1;
  }
  // The cell receives its own reference, while cls keeps one for the comparison below.
  PyObject* stored = cell.store(cls.clone());
  if (stored != cls.get()) {
    PyErr_Format(PyExc_RuntimeError,
                 "the exception class %s was created before it could be adopted", name);
    return -1;
  }
  return 0;
}

}  // namespace

// Stops at the first failure without undoing earlier steps: if CompileError is missing, the cells
// for ModelingError and TypeError stay filled.
int adopt_exception_classes(PyObject* module) {
  if (adopt(modeling_error_cell, module, "ModelingError") < 0) return -1;
  if (adopt(typing_error_cell, module, "TypeError") < 0) return -1;
  if (adopt(compile_error_cell, module, "CompileError") < 0) return -1;
  if (adopt(protobuf_error_cell, module, "ProtobufError") < 0) return -1;
  return adopt(constraint_hint_warning_cell, module, "ConstraintHintWarning");
}

PyObject* modeling_error_class() {
  return exception_class(modeling_error_cell, "brevanquist._brevanquist.ModelingError");
}
PyObject* typing_error_class() {
  return exception_class(typing_error_cell, "brevanquist._brevanquist.TypeError");
}
PyObject* compile_error_class() {
  return exception_class(compile_error_cell, "brevanquist._brevanquist.CompileError");
}
PyObject* protobuf_error_class() {
  return exception_class(protobuf_error_cell, "brevanquist._brevanquist.ProtobufError");
}
PyObject* constraint_hint_warning_class() {
  return exception_class(constraint_hint_warning_cell,
                         "brevanquist._brevanquist.ConstraintHintWarning", PyExc_UserWarning);
}

}  // namespace bq::python
