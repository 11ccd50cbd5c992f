/*
 * Gives Python objects holding a TypeTree their text and equality, through slots reached from the
 * class description that wrap_type creates objects with. str and repr share one function, so they
 * agree.
 */
#include "python_runtime/type_object.h"

#include <string>
#include <utility>

#include "ast/printing/display.h"
#include "binding/builders.h"
#include "binding/instance.h"

namespace bq::python {
namespace {

using TypeObject = binding::ImmutableInstance<TypeTree>;

// The text must be UTF-8: the decoder returns null with a Python error otherwise.
PyObject* type_str(PyObject* self) {
  const std::string text = ast::display_type(binding::payload_of<TypeObject>(self)->inner);
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// == and != between two Type objects, span-blind; everything else is the interpreter's.
PyObject* type_richcompare(PyObject* self, PyObject* other, int op) {
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  // Checked before `other` is read as a TypeObject, whose payload another class's object lacks.
  // For such an object Python falls back to identity, so == gives False.
  if (!PyObject_TypeCheck(other, binding::class_object_or_abort(type_class)))
    Py_RETURN_NOTIMPLEMENTED;
  const bool equal =
      binding::payload_of<TypeObject>(self)->inner == binding::payload_of<TypeObject>(other)->inner;
  return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

constexpr binding::SlotDef kSlots[] = {
    binding::slot<Py_tp_str, &type_str>(),
    binding::slot<Py_tp_repr, &type_str>(),
    binding::slot<Py_tp_richcompare, &type_richcompare>(),
};
constexpr binding::MethodBlock kBlock{{}, {}, kSlots};

}  // namespace

// Initialized at compile time, so static initializers elsewhere can already use it.
constinit binding::ClassDescription type_class =
    binding::describe_class<TypeObject>("Type", "", &kBlock);

PyObject* wrap_type(TypeTree type) {
  return binding::new_object<TypeObject>(type_class, std::move(type));
}

}  // namespace bq::python
