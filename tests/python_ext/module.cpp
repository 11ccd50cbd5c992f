// The test-only extension module `_bq_testing`: probes that reach C++ internals from pytest.
// It is never installed; pytest finds it in <build>/testing_ext.
//
// Adding probes: put a .cpp file in tests/python_ext/ and register its functions and classes
// with bq::testing::RegisterProbe / RegisterProbeClass (probe_registry.h). The module adds
// them all, in name order, when it is imported. The module also offers `PanicException`, the
// class its own boundary raises for broken invariants.
//
// Probes link against the layer libraries, the binding kernel and the extension's
// infrastructure without its registrations (bq_python_runtime). At import the exception getters
// adopt the exception classes of `brevanquist._brevanquist`, so errors raised through probes
// are the very classes users catch.
#include <Python.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "binding/class_description.h"
#include "binding/builders.h"
#include "binding/module_builder.h"
#include "binding/panic.h"
#include "binding/ref.h"
#include "binding/signature_text.h"
#include "probe_registry.h"
#include "python_runtime/exceptions.h"

namespace bq::testing {
namespace {

using binding::Ref;

constinit binding::LoadList<ProbeFunction> function_list;
constinit binding::LoadList<ProbeClass> class_list;

int module_exec(PyObject* module) {
  Ref extension = Ref::steal(PyImport_ImportModule("brevanquist._brevanquist"));
  if (!extension) return -1;
  if (python::adopt_exception_classes(extension.get()) < 0) return -1;

  std::vector<const binding::FunctionDef*> functions;
  for (ProbeFunction* node = function_list.head(); node != nullptr; node = node->next)
    functions.push_back(&node->def);
  auto name_of = [](const binding::FunctionDef* def) {
    return binding::member_name(def->signature());
  };
  std::sort(functions.begin(), functions.end(),
            [&](auto* a, auto* b) { return std::strcmp(name_of(a), name_of(b)) < 0; });
  for (const binding::FunctionDef* def : functions) {
    if (PyObject_HasAttrString(module, name_of(def))) {
      PyErr_Format(PyExc_ImportError, "two probes are named %s", name_of(def));
      return -1;
    }
    if (binding::add_function(module, *def) < 0) return -1;
  }

  std::vector<binding::ClassDescription*> classes;
  for (ProbeClass* node = class_list.head(); node != nullptr; node = node->next)
    classes.push_back(node->cls);
  std::sort(classes.begin(), classes.end(),
            [](auto* a, auto* b) { return std::strcmp(a->name, b->name) < 0; });
  for (binding::ClassDescription* cls : classes) {
    if (PyObject_HasAttrString(module, cls->name)) {
      PyErr_Format(PyExc_ImportError, "two probes are named %s", cls->name);
      return -1;
    }
    if (binding::add_class(module, *cls) < 0) return -1;
  }
  PyObject* panic = binding::panic_exception_class();
  if (panic == nullptr) return -1;
  return binding::add(module, "PanicException", panic);
}

PyModuleDef_Slot module_slots[] = {
    binding::module_exec<&module_exec>(),
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_bq_testing",
    "Test-only probes of brevanquist's C++ internals.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

binding::LoadList<ProbeFunction>& probe_functions() { return function_list; }
binding::LoadList<ProbeClass>& probe_classes() { return class_list; }

}  // namespace bq::testing

extern "C" PyMODINIT_FUNC PyInit__bq_testing() {
  return PyModuleDef_Init(&bq::testing::module_def);
}
