#include "python_runtime/assembly_order.h"

#include <algorithm>

namespace bq::python::assembly {
namespace {

constexpr const char* kModuleFunctions[] = {
    "is_same", "abs",         "ceil",          "floor",    "log2",    "log10",   "ln",
    "min",     "max",         "map",           "genarray", "gendict", "sum",     "prod",
    "cos",     "sin",         "tan",           "cosh",     "sinh",    "tanh",    "acos",
    "asin",    "atan",        "acosh",         "asinh",    "atanh",   "exp",     "roll",
    "filter",  "flat_map",    "stream",        "set",      "rows",    "indices", "enumerate",
    "unique",  "ndenumerate", "keys",          "values",   "items",   "product", "count",
    "diff",    "range",       "neg",           "sqrt",     "band",    "bor",     "xor",
    "bnot",    "to_protobuf", "from_protobuf",
};

constexpr const char* kModuleClasses[] = {
    "DataType",
    "Expression",
    "Placeholder",
    "CategoryLabel",
    "DecisionVar",
    "DecisionVarKind",
    "NamedExpr",
    "Problem",
    "ProblemSense",
    "Constraint",
    "ConstraintSense",
    "Namespace",
    "Compiler",
    "ConstraintDetectionConfig",
    "ConstraintHintName",
    "DecoratedProblem",
    "DesugaredProblemBuilder",
};

constexpr const char* kIntervalBuilders[] = {
    "at_least",    "at_most", "open",         "open_closed",
    "closed_open", "closed",  "greater_than", "less_than",
};

constexpr const char* kCoreClasses[] = {
    "DataType",    "DecisionVarKind", "ConstraintSense", "ProblemSense", "Expression",
    "Placeholder", "CategoryLabel",   "DecisionVar",     "NamedExpr",    "Constraint",
};

constexpr const char* kCoreAliases[] = {"ExpressionLike", "ExpressionFunction"};

constexpr const char* kUnexportedClasses[] = {"PyProtocol"};

bool contains(std::span<const char* const> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

}  // namespace

std::span<const char* const> module_functions() { return kModuleFunctions; }
std::span<const char* const> module_classes() { return kModuleClasses; }
std::span<const char* const> interval_builders() { return kIntervalBuilders; }
std::span<const char* const> core_classes() { return kCoreClasses; }
std::span<const char* const> core_aliases() { return kCoreAliases; }
std::span<const char* const> unexported_classes() { return kUnexportedClasses; }

bool has_function_place(std::string_view module, std::string_view name) {
  if (module == kMainModule) return name == "__main__" || contains(kModuleFunctions, name);
  if (module == kGenerationModule || module == kGenerationValueModule ||
      module == kGenerationSizeModule) {
    return contains(kIntervalBuilders, name);
  }
  return false;
}

bool has_class_place(std::string_view name) {
  return name == "Type" || contains(kModuleClasses, name) || contains(kUnexportedClasses, name);
}

bool has_object_place(std::string_view module, std::string_view name) {
  return module == kCoreModule && contains(kCoreAliases, name);
}

}  // namespace bq::python::assembly
