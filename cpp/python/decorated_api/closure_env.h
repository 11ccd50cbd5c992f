// The scopes a decorated function sees when it is decorated, and what a called name denotes in
// them. The rewrite works on the parsed source and cannot evaluate a callee, so `bq.sum(...)`,
// `problem.Placeholder(...)` or `bq.gendict(...)` are recognised by resolving the callee's
// dotted name against these tables. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "binding/ref.h"

namespace bq::python {

struct ClosureEnv {
  binding::Ref caller_globals;  // dicts from str to object, copied when decorating
  binding::Ref caller_locals;
  binding::Ref closure_globals;
  binding::Ref closure_nonlocals;
  binding::Ref closure_builtins;
  std::unordered_set<std::string> closure_unbound;
  std::string problem_parameter;  // the decorated function's first parameter
};

// What a callee denotes; the numbers are the classes' codes.
enum class CalleeClass : unsigned char {
  kParameterBuilder = 0,      // problem.Placeholder, Natural, ... Graph, Edges
  kDecisionVarBuilder = 1,    // problem.BinaryVar, ... DecisionVar
  kNamedExprBuilder = 2,      // problem.NamedExpr
  kDependentVarBuilder = 3,   // problem.DependentVar
  kCategoryLabelBuilder = 4,  // problem.CategoryLabel
  kTotalDictBuilder = 5,      // problem.TotalDict
  kPartialDictBuilder = 6,    // problem.PartialDict
  kPackageModule = 7,         // a name bound to the package module
  kProblemParameter = 9,      // the problem parameter itself
  kReduction = 11,            // bq.sum, prod, min, max, stream, set
  kConstraintBuilder = 12,    // problem.Constraint
  kArrayGenerator = 13,       // bq.genarray
  kDictionaryGenerator = 14,  // bq.gendict
};

// The builders, whose calls the naming rule names after their variable.
bool is_builder(CalleeClass callee);
// The builders that take their definition positionally (NamedExpr, DependentVar).
bool is_named_builder(CalleeClass callee);

// The class of a callee given by its dotted path (`bq.sum` is {"bq", "sum"}); nullopt when the
// tables do not resolve it to the package or the problem parameter. Looking at user objects
// never fails: a failure there gives nullopt.
std::optional<CalleeClass> classify_callee(const ClosureEnv& env,
                                           std::span<const std::string> path);

// The package and name of a module object; nullopt for any other object (or when looking at it
// fails). A `__package__` that cannot be read as str counts as empty.
struct ModuleIdentity {
  std::string package, name;
};
std::optional<ModuleIdentity> module_identity(PyObject* object);

}  // namespace bq::python
