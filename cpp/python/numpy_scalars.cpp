#include "python/numpy_scalars.h"

#include <cstdint>
#include <cstring>

#include "binding/class_description.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python_runtime/assembly.h"

namespace bq::python {
namespace {

using binding::Ref;

// numpy.generic, once NumPy is imported (it is never unloaded); nullptr before.
PyTypeObject* numpy_generic() {
  static PyTypeObject* generic = nullptr;
  if (generic != nullptr) return generic;
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  PyObject* numpy = modules != nullptr ? PyDict_GetItemString(modules, "numpy") : nullptr;
  if (numpy == nullptr) return nullptr;
  Ref found = Ref::steal(PyObject_GetAttrString(numpy, "generic"));
  if (!found || !PyType_Check(found.get())) {
    PyErr_Clear();
    return nullptr;
  }
  generic = reinterpret_cast<PyTypeObject*>(found.release());  // kept for the process
  return generic;
}

// `__array_ufunc__` on Expression, as absent as it ever was: reading it raises the
// AttributeError that the attribute missing raises, with the same text. A NumPy scalar's
// operator looks it up on the other operand's class before it gives up to the class's
// `__array_priority__`; missing, the look-up formatted its error each time (2,400 instructions
// of a `c[i] * x[i]` of 7,200), where this raises the one text made once. The class's
// `__array_priority__` is then read as before, and an array's operators keep theirs.

// Made with the class, before the attribute is set; kept for the process.
PyTypeObject* expression_type = nullptr;
PyObject* absent_name = nullptr;          // "__array_ufunc__"
PyObject* absent_on_the_class = nullptr;  // the error text of a read on the class

PyObject* absent_attribute_get(PyObject* /*self*/, PyObject* object, PyObject* type) {
  if (object != nullptr && object != Py_None) {
    // Read on an instance, as the generic look-up words it.
    return PyErr_Format(PyExc_AttributeError, "'%.50s' object has no attribute '%U'",
                        Py_TYPE(object)->tp_name, absent_name);
  }
  // Read on the class, as the class look-up words it; the class admits no subclass.
  PyTypeObject* cls = reinterpret_cast<PyTypeObject*>(type);
  if (cls != expression_type) {
    return PyErr_Format(PyExc_AttributeError, "type object '%.50s' has no attribute '%U'",
                        cls != nullptr ? cls->tp_name : "?", absent_name);
  }
  PyErr_SetObject(PyExc_AttributeError, absent_on_the_class);
  return nullptr;
}

PyType_Slot absent_attribute_slots[] = {
    {Py_tp_descr_get, reinterpret_cast<void*>(&absent_attribute_get)},
    {Py_tp_doc, const_cast<char*>("Reads as a missing attribute (AttributeError): NumPy's "
                                  "operators then go by __array_priority__.")},
    {0, nullptr},
};
PyType_Spec absent_attribute_spec = {"brevanquist._brevanquist.AbsentAttribute", 0, 0,
                                     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                     absent_attribute_slots};

int set_absent_array_ufunc() {
  expression_type = binding::class_object(expression_class);
  if (expression_type == nullptr) return -1;
  absent_name = PyUnicode_InternFromString("__array_ufunc__");
  if (absent_name == nullptr) return -1;
  absent_on_the_class = PyUnicode_FromFormat("type object '%.50s' has no attribute '%U'",
                                             expression_type->tp_name, absent_name);
  if (absent_on_the_class == nullptr) return -1;
  // The type and its one instance live as long as the class.
  Ref type = Ref::steal(PyType_FromSpec(&absent_attribute_spec));
  if (!type) return -1;
  Ref descriptor = Ref::steal(PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type.get()), 0));
  if (!descriptor) return -1;
  return PyObject_SetAttrString(reinterpret_cast<PyObject*>(expression_type), "__array_ufunc__",
                                descriptor.get());
}
RegisterClassesMadeStep absent_array_ufunc_step(&set_absent_array_ufunc);

// numpy.float64 and numpy.int64, the scalars an array of coefficients gives (`c[i]`), once one
// is met; NumPy's types live as long as the process.
PyTypeObject* float64_type = nullptr;
PyTypeObject* int64_type = nullptr;

// Whether `type` is NumPy's type of that name: a type of module numpy derived from
// numpy.generic (the name alone could be any extension's).
bool is_numpy_type(PyTypeObject* type, const char* name) {
  if (std::strcmp(type->tp_name, name) != 0) return false;
  PyTypeObject* generic = numpy_generic();
  return generic != nullptr && PyType_IsSubtype(type, generic) != 0;
}

// float64 or int64, by identity once known: the common operands that are neither (expressions,
// items) cost a comparison of their type's first characters.
bool is_float64_or_int64(PyTypeObject* type) {
  if (type == float64_type || type == int64_type) return true;
  if (std::strncmp(type->tp_name, "numpy.", 6) != 0) return false;
  if (float64_type == nullptr && is_numpy_type(type, "numpy.float64")) float64_type = type;
  if (int64_type == nullptr && is_numpy_type(type, "numpy.int64")) int64_type = type;
  return type == float64_type || type == int64_type;
}

}  // namespace

bool is_numpy_int64(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  return is_float64_or_int64(type) && type == int64_type;
}

std::optional<std::int64_t> numpy_int64_value(PyObject* object) {
  if (!is_numpy_int64(object)) return std::nullopt;
  // NumPy lays its integer scalars out as the object header and the value: read in place, the
  // value needs no Python int made by `__index__` and released. A layout of another size goes
  // the general way.
  struct Int64Scalar {
    PyObject_HEAD std::int64_t value;
  };
  if (Py_TYPE(object)->tp_basicsize != static_cast<Py_ssize_t>(sizeof(Int64Scalar)))
    return std::nullopt;
  return reinterpret_cast<const Int64Scalar*>(object)->value;
}

std::optional<ExpressionTree> numpy_scalar_literal(PyObject* object, CallSite& site) {
  if (!is_float64_or_int64(Py_TYPE(object))) return std::nullopt;
  if (std::optional<std::int64_t> integer = numpy_int64_value(object))
    return integer_literal_at(*integer, site);
  // A float64 is a float without an integer conversion and an int64 has one: the literal step
  // reads either as it reads the Python float or int of its value (a NaN gives nothing).
  return literal_from_python(object, site);
}

Ref numpy_scalar_python_value(PyObject* object) {
  // The common operands are never NumPy scalars: no look-up for them.
  if (PyLong_CheckExact(object) || PyFloat_CheckExact(object)) return {};
  PyTypeObject* generic = numpy_generic();
  if (generic == nullptr || !PyObject_TypeCheck(object, generic)) return {};
  // A float64 is a float holding its value: item() would give that float.
  if (PyFloat_Check(object) && std::strcmp(Py_TYPE(object)->tp_name, "numpy.float64") == 0) {
    if (Ref value = Ref::steal(PyFloat_FromDouble(PyFloat_AS_DOUBLE(object)))) return value;
    PyErr_Clear();
    return {};
  }
  // An int64's item() is the int of its value, which its integer conversion gives too.
  if (std::strcmp(Py_TYPE(object)->tp_name, "numpy.int64") == 0) {
    if (Ref value = Ref::steal(PyNumber_Index(object)); value && PyLong_CheckExact(value.get()))
      return value;
    PyErr_Clear();
  }
  Ref value = Ref::steal(PyObject_CallMethod(object, "item", nullptr));
  if (!value || PyObject_TypeCheck(value.get(), generic)) {
    PyErr_Clear();
    return {};  // a long double's item is itself: the operand goes the general way
  }
  return value;
}

}  // namespace bq::python
