/*
 * Fills Python submodules from lists of names: each name is looked up in the binding registry, and
 * what is found is added to the module. A name without a registry entry is skipped silently, while
 * a failing step ends the build with -1. Each submodule gets its contents first, is then attached
 * to its parent and last entered in sys.modules, so neither route reaches it half filled.
 */
#include "python_runtime/submodules.h"

#include "binding/class_description.h"
#include "binding/module_builder.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "python_runtime/assembly_order.h"

namespace bq::python {
namespace {

using binding::Ref;

// A leaf generation module ("value" or "size") with its interval builders.
int add_interval_submodule(PyObject* parent, const char* name, const char* module_path,
                           const char* sys_key) {
  Ref module = Ref::steal(PyModule_New(name));
  if (!module) return -1;
  const auto builders = assembly::interval_builders();
  if (add_registered_functions(module.get(), module_path, builders.data(), builders.size()) < 0)
    return -1;
  if (binding::add_submodule(parent, module.get()) < 0) return -1;
  return binding::enter_in_sys_modules(sys_key, module.get());
}

}  // namespace

int add_registered_functions(PyObject* module, const char* module_path, const char* const* names,
                             std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const binding::FunctionDef* def = binding::find_function(module_path, names[i]);
    // A null lookup is no failure: of three names with the second unregistered, the first and
    // third are added and the result is 0.
    if (def != nullptr && binding::add_function(module, *def) < 0) return -1;
  }
  return 0;
}

int add_registered_classes(PyObject* module, const char* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    binding::ClassDescription* cls = binding::find_class(names[i]);
    if (cls != nullptr && binding::add_class(module, *cls) < 0) return -1;
  }
  return 0;
}

int add_generation_submodule(PyObject* parent) {
  Ref module = Ref::steal(PyModule_New("generation"));
  if (!module) return -1;
  const auto builders = assembly::interval_builders();
  if (add_registered_functions(module.get(), assembly::kGenerationModule, builders.data(),
                               builders.size()) < 0) {
    return -1;
  }
  // The || stops at the first failure, so "size" is not built when "value" fails. Both are in
  // place before their parent becomes reachable below.
  if (add_interval_submodule(module.get(), "value", assembly::kGenerationValueModule,
                             "brevanquist.generation.value") < 0 ||
      add_interval_submodule(module.get(), "size", assembly::kGenerationSizeModule,
                             "brevanquist.generation.size") < 0) {
    return -1;
  }
  if (binding::add_submodule(parent, module.get()) < 0) return -1;
  return binding::enter_in_sys_modules("brevanquist.generation", module.get());
}

int add_core_submodule(PyObject* parent) {
  Ref module = Ref::steal(PyModule_New("core"));
  if (!module) return -1;
  const auto classes = assembly::core_classes();
  if (add_registered_classes(module.get(), classes.data(), classes.size()) < 0) return -1;
  for (const char* alias : assembly::core_aliases()) {
    const binding::ObjectRecord* record = binding::find_object(assembly::kCoreModule, alias);
    // A null `available` counts as available. The test comes before build(), so an unavailable
    // object is never built.
    if (record == nullptr || (record->available != nullptr && !record->available())) continue;
    if (binding::add_object(module.get(), alias, Ref::steal(record->build())) < 0) return -1;
  }
  if (binding::add_submodule(parent, module.get()) < 0) return -1;
  // The key ends in `_core` although the module was created as "core"; a lookup in sys.modules
  // must use the key.
  return binding::enter_in_sys_modules("brevanquist._brevanquist._core", module.get());
}

}  // namespace bq::python
