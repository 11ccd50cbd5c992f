#include "binding/from_bytes.h"

#include <cstring>

#include "binding/ref.h"
#include "support/huge_pages.h"

namespace bq::binding {
namespace {

Ref bytes_object(std::string_view bytes) {
  Ref data = Ref::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes.size())));
  if (!data) return data;
  char* copy = PyBytes_AS_STRING(data.get());
  support::advise_huge_pages(copy, bytes.size());
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return data;
}

PyObject* call_from_bytes(const Ref& data, const char* module, const char* class_name) {
  if (!data) return nullptr;
  Ref module_name = Ref::steal(PyUnicode_FromString(module));
  if (!module_name) return nullptr;
  Ref imported = Ref::steal(PyImport_Import(module_name.get()));
  if (!imported) return nullptr;
  Ref cls = Ref::steal(PyObject_GetAttrString(imported.get(), class_name));
  if (!cls) return nullptr;
  Ref method = Ref::steal(PyObject_GetAttrString(cls.get(), "from_bytes"));
  if (!method) return nullptr;
  Ref arguments = Ref::steal(PyTuple_Pack(1, data.get()));
  if (!arguments) return nullptr;
  PyObject* result = PyObject_Call(method.get(), arguments.get(), nullptr);
  if (result == nullptr && !PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  return result;
}

}  // namespace

PyObject* object_from_bytes(std::string_view bytes, const char* module, const char* class_name) {
  const PyGILState_STATE state = PyGILState_Ensure();
  PyObject* result = call_from_bytes(bytes_object(bytes), module, class_name);
  PyGILState_Release(state);
  return result;
}

PyObject* object_from_bytes_object(PyObject* bytes, const char* module, const char* class_name) {
  const PyGILState_STATE state = PyGILState_Ensure();
  PyObject* result = call_from_bytes(Ref::steal(bytes), module, class_name);
  PyGILState_Release(state);
  return result;
}

}  // namespace bq::binding
