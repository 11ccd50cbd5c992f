#include "python_runtime/assembly.h"

#include <set>
#include <string>
#include <utility>

#include "binding/class_description.h"
#include "binding/load_list.h"
#include "binding/module_builder.h"
#include "binding/panic.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "binding/signature_text.h"
#include "bq_settings.h"
#include "python_runtime/assembly_order.h"
#include "python_runtime/exceptions.h"
#include "python_runtime/submodules.h"
#include "support/allocator_thresholds.h"

namespace bq::python {
namespace {

using binding::Ref;

constexpr const char* kVersion = "2.9.0";

// A registration under a name the assembly does not know would be silently missing from the
// module, and a second one under a taken name would silently shadow the first; both are broken
// invariants of the build instead.
void check_registrations_have_places() {
  std::set<std::pair<std::string, std::string>> functions;
  for (auto* record = binding::function_records().head(); record != nullptr;
       record = record->next) {
    const char* name = binding::member_name(record->def.signature());
    if (!assembly::has_function_place(record->module, name)) {
      binding::abort_call(std::string("the registered function `") + name +
                          "` has no place in the module assembly (module path `" + record->module +
                          "`)");
    }
    if (!functions.emplace(record->module, name).second) {
      binding::abort_call(std::string("the function `") + name +
                          "` is registered twice (module path `" + record->module + "`)");
    }
  }
  std::set<std::string> classes;
  for (auto* record = binding::class_records().head(); record != nullptr; record = record->next) {
    if (!assembly::has_class_place(record->cls->name)) {
      binding::abort_call(std::string("the registered class `") + record->cls->name +
                          "` has no place in the module assembly");
    }
    if (!classes.emplace(record->cls->name).second) {
      binding::abort_call(std::string("the class `") + record->cls->name + "` is registered twice");
    }
  }
  for (auto* record = binding::object_records().head(); record != nullptr; record = record->next) {
    if (!assembly::has_object_place(record->module, record->name)) {
      binding::abort_call(std::string("the registered object `") + record->name +
                          "` has no place in the module assembly (module path `" + record->module +
                          "`)");
    }
  }
}

// Constant-initialised: the steps push onto it from static constructors, in any order.
constinit binding::LoadList<ClassesMadeStep> classes_made_list;
binding::LoadList<ClassesMadeStep>& classes_made_steps() { return classes_made_list; }

int run_classes_made_steps() {
  for (auto* step = classes_made_steps().head(); step != nullptr; step = step->next) {
    if (step->run() < 0) return -1;
  }
  return 0;
}

int add_exceptions(PyObject* module) {
  if (binding::add(module, "ModelingError", modeling_error_class()) < 0) return -1;
  if (binding::add(module, "TypeError", typing_error_class()) < 0) return -1;
  if (binding::add_object(module, "CompileError", Ref::new_ref(compile_error_class())) < 0)
    return -1;
  if (binding::add_object(module, "ProtobufError", Ref::new_ref(protobuf_error_class())) < 0)
    return -1;
  // The warning category is an attribute only: `__all__` lists the four exceptions and then
  // `Type`, and `from ... import *` readers of it get the warning from the package by name.
  PyObject* warning = constraint_hint_warning_class();
  if (warning == nullptr) return -1;
  return PyObject_SetAttrString(module, "ConstraintHintWarning", warning);
}

}  // namespace

std::string package_docstring_text() {
  return std::string("\n    The Brevanquist library. See [official documentation](") +
         settings::tutorial_documentation_address + ") for details.\n    ";
}

RegisterClassesMadeStep::RegisterClassesMadeStep(int (*run)()) : record_{run, nullptr} {
  classes_made_steps().push(&record_);
}

PyObject* package_docstring() {
  const std::string text = package_docstring_text();
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

int assemble_module(PyObject* module) {
  check_registrations_have_places();
  support::settle_allocator_thresholds();

  Ref version = Ref::steal(PyUnicode_FromString(kVersion));
  if (!version || binding::add(module, "__version__", version.get()) < 0) return -1;
  static const char* const kMain[] = {"__main__"};
  if (add_registered_functions(module, assembly::kMainModule, kMain, 1) < 0) return -1;
  if (add_exceptions(module) < 0) return -1;
  static const char* const kType[] = {"Type"};
  if (add_registered_classes(module, kType, 1) < 0) return -1;
  const auto functions = assembly::module_functions();
  if (add_registered_functions(module, assembly::kMainModule, functions.data(), functions.size()) <
      0)
    return -1;
  const auto classes = assembly::module_classes();
  if (add_registered_classes(module, classes.data(), classes.size()) < 0) return -1;
  if (binding::ClassDescription* named_expr = binding::find_class("NamedExpr")) {
    PyTypeObject* type = binding::class_object(*named_expr);
    if (type == nullptr ||
        binding::add(module, "DependentVar", reinterpret_cast<PyObject*>(type)) < 0)
      return -1;
  }
  if (run_classes_made_steps() < 0) return -1;
  if (add_generation_submodule(module) < 0) return -1;
  return add_core_submodule(module);
}

}  // namespace bq::python
