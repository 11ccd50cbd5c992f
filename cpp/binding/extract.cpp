/*
 * Converts Python argument values to C++ text, booleans and item sequences, and turns Python
 * errors into text. The converters report failure through the interpreter's pending error: an
 * empty result means one is set, so a caller can simply return. In take_pending_error_text an
 * empty result means instead that no error was pending.
 */
#include "binding/extract.h"

#include <cstring>

namespace bq::binding {
namespace {

// NumPy's boolean scalar type, recognised by name so that NumPy need not be imported.
bool is_numpy_bool(PyObject* object) {
  // A static type's `tp_name` carries its module prefix; NumPy 1 spells this one `numpy.bool_`,
  // NumPy 2 `numpy.bool`.
  const char* name = Py_TYPE(object)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

}  // namespace

void set_type_mismatch(PyObject* object, const char* target) {
  if (object == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", target);
    return;
  }
  Ref name = Ref::steal(PyType_GetQualName(Py_TYPE(object)));
  // `text` points into storage owned by `name`, which must therefore outlive the formatting below.
  const char* text = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    text = "<failed to extract type name>";
  }
  PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", text, target);
}

std::optional<std::string> type_name_text(PyObject* object) {
  Ref name =
      Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__"));
  if (!name) return std::nullopt;
  Ref text = Ref::steal(PyObject_Str(name.get()));
  if (!text) return std::nullopt;
  const char* utf8 = PyUnicode_AsUTF8(text.get());
  if (utf8 == nullptr) return std::nullopt;
  return std::string(utf8);
}

std::optional<std::string> take_pending_error_text() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return std::nullopt;
  PyErr_NormalizeException(&type, &value, &traceback);
  // Ownership is taken only after normalization, which may replace the fetched pointers.
  const Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value),
            traceback_ref = Ref::steal(traceback);
  const Ref rendered = Ref::steal(value != nullptr ? PyObject_Str(value) : nullptr);
  const char* message = rendered ? PyUnicode_AsUTF8(rendered.get()) : nullptr;
  // Rendering can itself raise, and that second error must not stay pending: a ValueError whose
  // `__str__` raises yields "ValueError: <unprintable>".
  PyErr_Clear();
  return std::string(reinterpret_cast<PyTypeObject*>(type)->tp_name) + ": " +
         (message != nullptr ? message : "<unprintable>");
}

std::optional<std::string> extract_text(PyObject* object) {
  if (!PyUnicode_Check(object)) {
    set_type_mismatch(object, "str");
    return std::nullopt;
  }
  // An ASCII text (a name written in a loop, f"c{i}") is its own UTF-8: read in place, without
  // the call that asks the object for its UTF-8 form.
  if (PyUnicode_IS_COMPACT_ASCII(object)) [[likely]]
    return std::string(static_cast<const char*>(PyUnicode_DATA(object)),
                       static_cast<std::size_t>(PyUnicode_GET_LENGTH(object)));
  Py_ssize_t size = 0;
  // The explicit size keeps embedded null characters; a lone surrogate has no UTF-8 form and fails
  // here.
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

Ref sequence_items(PyObject* object) {
  // Tested first because a `str` passes PySequence_Check: "ab" would otherwise become two items.
  if (PyUnicode_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return {};
  }
  if (!PySequence_Check(object)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not a sequence", _PyType_Name(Py_TYPE(object)));
    return {};
  }
  // A list or tuple comes back as itself with a new reference, so later changes to that list show
  // during the walk.
  return Ref::steal(PySequence_Fast(object, "expected a sequence"));
}

std::optional<bool> extract_bool(PyObject* object) {
  // `bool` has just two instances and cannot be subclassed, so identity decides.
  if (PyBool_Check(object)) return object == Py_True;
  if (is_numpy_bool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) return std::nullopt;
    return truth == 1;
  }
  PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'bool'",
               _PyType_Name(Py_TYPE(object)));
  return std::nullopt;
}

}  // namespace bq::binding
