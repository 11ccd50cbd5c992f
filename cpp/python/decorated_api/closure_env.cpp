#include "python/decorated_api/closure_env.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "binding/extract.h"

namespace bq::python {
namespace {

using binding::Ref;

constexpr std::array<std::pair<std::string_view, CalleeClass>, 20> kProblemMembers{{
    {"Placeholder", CalleeClass::kParameterBuilder},
    {"Natural", CalleeClass::kParameterBuilder},
    {"Integer", CalleeClass::kParameterBuilder},
    {"Float", CalleeClass::kParameterBuilder},
    {"Binary", CalleeClass::kParameterBuilder},
    {"Length", CalleeClass::kParameterBuilder},
    {"Dim", CalleeClass::kParameterBuilder},
    {"Graph", CalleeClass::kParameterBuilder},
    {"Edges", CalleeClass::kParameterBuilder},
    {"BinaryVar", CalleeClass::kDecisionVarBuilder},
    {"IntegerVar", CalleeClass::kDecisionVarBuilder},
    {"ContinuousVar", CalleeClass::kDecisionVarBuilder},
    {"SemiIntegerVar", CalleeClass::kDecisionVarBuilder},
    {"SemiContinuousVar", CalleeClass::kDecisionVarBuilder},
    {"DecisionVar", CalleeClass::kDecisionVarBuilder},
    {"NamedExpr", CalleeClass::kNamedExprBuilder},
    {"DependentVar", CalleeClass::kDependentVarBuilder},
    {"CategoryLabel", CalleeClass::kCategoryLabelBuilder},
    {"TotalDict", CalleeClass::kTotalDictBuilder},
    {"PartialDict", CalleeClass::kPartialDictBuilder},
}};

constexpr std::array<std::pair<std::string_view, CalleeClass>, 8> kPackageMembers{{
    {"sum", CalleeClass::kReduction},
    {"prod", CalleeClass::kReduction},
    {"min", CalleeClass::kReduction},
    {"max", CalleeClass::kReduction},
    {"stream", CalleeClass::kReduction},
    {"set", CalleeClass::kReduction},
    {"genarray", CalleeClass::kArrayGenerator},
    {"gendict", CalleeClass::kDictionaryGenerator},
}};

template <std::size_t N>
std::optional<CalleeClass> member_class(
    const std::array<std::pair<std::string_view, CalleeClass>, N>& table, std::string_view name) {
  for (const auto& [member, cls] : table) {
    if (member == name) return cls;
  }
  return std::nullopt;
}

// The object `name` denotes: the closure globals first, then the caller's locals and globals.
PyObject* resolve_name(const ClosureEnv& env, const std::string& name) {
  for (const Ref* table : {&env.closure_globals, &env.caller_locals, &env.caller_globals}) {
    PyObject* found = PyDict_GetItemString(table->get(), name.c_str());
    if (found != nullptr) return found;
  }
  return nullptr;
}

// The `__name__` of a function as a str. An object that passes for a function (its
// `__class__` may say so) can have any name or none: that is looked at like any failing user
// object, and gives none.
std::optional<std::string> function_name(PyObject* object) {
  Ref name = Ref::steal(PyObject_GetAttrString(object, "__name__"));
  std::optional<std::string> text = name ? binding::extract_text(name.get()) : std::nullopt;
  if (!text) PyErr_Clear();
  return text;
}

// A failure, the import of `inspect` included (a user object's `__class__` may have removed it
// from sys.modules), gives false, as module_identity's does.
bool is_python_function(PyObject* object) {
  Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
  Ref result =
      inspect ? Ref::steal(PyObject_CallMethod(inspect.get(), "isfunction", "O", object)) : Ref();
  if (!result) {
    PyErr_Clear();
    return false;
  }
  return result.get() == Py_True;
}

// The state after the first element of a path.
std::optional<CalleeClass> classify_first(const ClosureEnv& env, const std::string& name) {
  if (name == env.problem_parameter) return CalleeClass::kProblemParameter;
  PyObject* object = resolve_name(env, name);
  if (object == nullptr) return std::nullopt;
  const Ref held = Ref::new_ref(object);  // user code run below may drop the table's reference
  if (std::optional<ModuleIdentity> module = module_identity(object)) {
    if (module->package == "brevanquist" && module->name == "brevanquist")
      return CalleeClass::kPackageModule;
    return std::nullopt;
  }
  // A Python function named `sum` stands for the package's reduction when nothing binds `sum`.
  if (!is_python_function(object) || function_name(object) != "sum") return std::nullopt;
  if (resolve_name(env, "sum") != nullptr) return std::nullopt;
  return CalleeClass::kReduction;
}

}  // namespace

bool is_builder(CalleeClass callee) {
  return static_cast<unsigned char>(callee) <=
         static_cast<unsigned char>(CalleeClass::kPartialDictBuilder);
}

bool is_named_builder(CalleeClass callee) {
  return callee == CalleeClass::kNamedExprBuilder || callee == CalleeClass::kDependentVarBuilder;
}

std::optional<CalleeClass> classify_callee(const ClosureEnv& env,
                                           std::span<const std::string> path) {
  if (path.empty()) return std::nullopt;
  std::optional<CalleeClass> state = classify_first(env, path.front());
  for (const std::string& element : path.subspan(1)) {
    if (!state) return std::nullopt;
    switch (*state) {
      case CalleeClass::kPackageModule:
        state = member_class(kPackageMembers, element);
        break;
      case CalleeClass::kProblemParameter:
        state = element == "Constraint" ? std::optional(CalleeClass::kConstraintBuilder)
                                        : member_class(kProblemMembers, element);
        break;
      case CalleeClass::kParameterBuilder:
      case CalleeClass::kDecisionVarBuilder:
      case CalleeClass::kNamedExprBuilder:
      case CalleeClass::kDependentVarBuilder:
      case CalleeClass::kCategoryLabelBuilder:
      case CalleeClass::kTotalDictBuilder:
      case CalleeClass::kPartialDictBuilder:
      case CalleeClass::kReduction:
      case CalleeClass::kConstraintBuilder:
      case CalleeClass::kArrayGenerator:
      case CalleeClass::kDictionaryGenerator:
        return std::nullopt;
    }
  }
  return state;
}

std::optional<ModuleIdentity> module_identity(PyObject* object) {
  Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
  Ref is_module =
      inspect ? Ref::steal(PyObject_CallMethod(inspect.get(), "ismodule", "O", object)) : Ref();
  if (!is_module || !PyBool_Check(is_module.get())) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (is_module.get() != Py_True) return std::nullopt;
  ModuleIdentity identity;
  Ref package = Ref::steal(PyObject_GetAttrString(object, "__package__"));
  std::optional<std::string> package_text = package && PyUnicode_Check(package.get())
                                                ? binding::extract_text(package.get())
                                                : std::nullopt;
  PyErr_Clear();
  identity.package = package_text.value_or("");
  // A module whose name cannot be read as str is looked at like any failing user object.
  Ref name = Ref::steal(PyObject_GetAttrString(object, "__name__"));
  std::optional<std::string> name_text = name ? binding::extract_text(name.get()) : std::nullopt;
  if (!name_text) {
    PyErr_Clear();
    return std::nullopt;
  }
  identity.name = std::move(*name_text);
  return identity;
}

}  // namespace bq::python
