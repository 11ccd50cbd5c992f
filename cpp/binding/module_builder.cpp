#include "binding/module_builder.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "binding/class_description.h"
#include "binding/panic.h"

namespace bq::binding {
namespace {

// The module's `__all__` list (new reference), created when absent.
Ref all_list(PyObject* module) {
  PyObject* dict = PyModule_GetDict(module);  // borrowed
  if (dict == nullptr) return {};
  Ref key = Ref::steal(PyUnicode_FromString("__all__"));
  if (!key) return {};
  PyObject* existing = PyDict_GetItemWithError(dict, key.get());  // borrowed
  if (existing != nullptr) {
    if (!PyList_Check(existing)) {
      PyErr_Format(PyExc_TypeError, "__all__ must be a list, not '%s'", Py_TYPE(existing)->tp_name);
      return {};
    }
    return Ref::new_ref(existing);
  }
  if (PyErr_Occurred()) return {};
  Ref list = Ref::steal(PyList_New(0));
  if (!list || PyDict_SetItemString(dict, "__all__", list.get()) < 0) return {};
  return list;
}

// The method table entry of `def`, made on first use and kept for the process, since the
// function objects made from it refer to it (calls hold the interpreter lock).
PyMethodDef* method_entry(const FunctionDef& def) {
  struct Entry {
    std::string doc;
    PyMethodDef method{};
  };
  static auto* entries = new std::unordered_map<const FunctionDef*, std::unique_ptr<Entry>>;
  std::unique_ptr<Entry>& entry = (*entries)[&def];
  if (!entry) {
    entry = std::make_unique<Entry>();
    entry->method = def.method_def(entry->doc);
  }
  return &entry->method;
}

}  // namespace

int add(PyObject* module, const char* name, PyObject* value) {
  Ref all = all_list(module);
  if (!all) return -1;
  Ref text = Ref::steal(PyUnicode_FromString(name));
  if (!text) return -1;
  if (PyList_Append(all.get(), text.get()) < 0) {
    PyErr_Clear();
    abort_call("could not append __name__ to __all__");
  }
  return PyObject_SetAttr(module, text.get(), value);
}

int add_function(PyObject* module, const FunctionDef& def) {
  // One function object per definition for the whole process (it is bound to no module), so
  // a second module object built from the same definitions holds the same functions.
  static std::unordered_map<const FunctionDef*, PyObject*> functions;
  PyObject*& cached = functions[&def];
  if (cached == nullptr) cached = PyCFunction_NewEx(method_entry(def), nullptr, nullptr);
  if (cached == nullptr) return -1;
  Ref function = Ref::new_ref(cached);
  Ref name = Ref::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (!name) return -1;
  if (!PyUnicode_Check(name.get())) {
    PyErr_Format(PyExc_TypeError, "__name__ must be a string, not '%s'",
                 Py_TYPE(name.get())->tp_name);
    return -1;
  }
  const char* text = PyUnicode_AsUTF8(name.get());
  if (text == nullptr) return -1;
  return add(module, text, function.get());
}

int add_class(PyObject* module, ClassDescription& cls) {
  PyTypeObject* type = class_object(cls);
  if (type == nullptr) return -1;
  return add(module, cls.name, reinterpret_cast<PyObject*>(type));
}

int add_object(PyObject* module, const char* name, Ref object) {
  if (!object) return -1;
  return add(module, name, object.get());
}

int add_submodule(PyObject* parent, PyObject* child) {
  const char* full_name = PyModule_GetName(child);
  if (full_name == nullptr) return -1;
  const char* last_dot = std::strrchr(full_name, '.');
  return add(parent, last_dot != nullptr ? last_dot + 1 : full_name, child);
}

int enter_in_sys_modules(const char* key, PyObject* module) {
  Ref sys = Ref::steal(PyImport_ImportModule("sys"));
  if (!sys) return -1;
  Ref modules = Ref::steal(PyObject_GetAttrString(sys.get(), "modules"));
  if (!modules) return -1;
  Ref key_text = Ref::steal(PyUnicode_FromString(key));
  if (!key_text) return -1;
  return PyObject_SetItem(modules.get(), key_text.get(), module);
}

}  // namespace bq::binding
