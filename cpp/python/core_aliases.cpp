// The run-time type aliases of the `core` submodule: `ExpressionLike`, the union of the Python
// types accepted where an expression is expected, and `ExpressionFunction`, the union of the
// callable types accepted as an expression function. Both are folded from the left with
// `operator.or_`.
#include <Python.h>

#include <array>
#include <vector>

#include "binding/api_records.h"
#include "binding/class_description.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "python/api_hints.h"

namespace bq::python {
namespace {

using binding::Ref;

// The package's classes among the members of ExpressionLike, in the union's order.
constexpr std::array<const char*, 5> kExpressionLikeClasses = {
    "Expression", "DecisionVar", "NamedExpr", "CategoryLabel", "Placeholder"};

// Gives an owned reference to `collections.abc.Callable`, or an empty Ref with the Python error of
// the failed import or lookup still set, which the callers pass on by returning null.
Ref import_abc_callable() {
  Ref abc = Ref::steal(PyImport_ImportModule("collections.abc"));
  if (!abc) return {};
  return Ref::steal(PyObject_GetAttrString(abc.get(), "Callable"));
}

// Looks the class up in the binding registry by name. An unregistered name sets RuntimeError and
// gives an empty Ref, so a caller has to test the result before folding it into a union.
Ref package_class(const char* name) {
  binding::ClassDescription* cls = binding::find_class(name);
  if (cls == nullptr) {
    PyErr_Format(PyExc_RuntimeError, "the class %s is not part of this build", name);
    return {};
  }
  return Ref::new_ref(reinterpret_cast<PyObject*>(binding::class_object(*cls)));
}

// Returns a reference the caller owns, or null with a Python error set. Members {A, B, C} become
// or_(or_(A, B), C); a single member comes back as it is, with no call of `or_`. The first member
// is moved out of the vector, so the vector is not to be used again afterwards.
PyObject* fold_with_or(std::vector<Ref>& members) {
  if (members.empty()) {
    PyErr_SetString(PyExc_TypeError, "union_type requires at least one type");
    return nullptr;
  }
  Ref operator_module = Ref::steal(PyImport_ImportModule("operator"));
  if (!operator_module) return nullptr;
  Ref or_ = Ref::steal(PyObject_GetAttrString(operator_module.get(), "or_"));
  if (!or_) return nullptr;
  Ref result = std::move(members[0]);
  for (std::size_t i = 1; i < members.size(); ++i) {
    // The call finishes before the assignment drops the previous partial union, so `result.get()`
    // stays valid as an argument. The trailing nullptr ends the variable argument list; an empty
    // Ref among the members would end it early.
    result = Ref::steal(
        PyObject_CallFunctionObjArgs(or_.get(), result.get(), members[i].get(), nullptr));
    if (!result) return nullptr;
  }
  return result.release();
}

// The order of the pushes is the order in which the fold joins the members: Expression, int,
// float, the four other package classes, list, tuple, Callable, dict. That makes eleven members
// and ten calls of `or_`.
PyObject* build_expression_like_union() {
  std::vector<Ref> members;
  // The Ref is pushed even when the lookup failed, so a false result obliges the caller to return
  // before the fold reads the vector.
  auto push_class = [&](const char* name) {
    members.push_back(package_class(name));
    return static_cast<bool>(members.back());
  };
  // The interpreter's built-in types exist for its whole life, so there is no failure to report;
  // the new reference balances the one the vector gives up when it is destroyed.
  auto push_builtin = [&](PyTypeObject* type) {
    members.push_back(Ref::new_ref(reinterpret_cast<PyObject*>(type)));
  };
  if (!push_class("Expression")) return nullptr;
  push_builtin(&PyLong_Type);
  push_builtin(&PyFloat_Type);
  // Together with "Expression" above, these names have to match kExpressionLikeClasses. A class
  // added here alone would not be covered by expression_like_classes_exist, and its absence would
  // surface as the RuntimeError of package_class.
  for (const char* name : {"DecisionVar", "NamedExpr", "CategoryLabel", "Placeholder"}) {
    if (!push_class(name)) return nullptr;
  }
  push_builtin(&PyList_Type);
  push_builtin(&PyTuple_Type);
  members.push_back(import_abc_callable());
  if (!members.back()) return nullptr;
  push_builtin(&PyDict_Type);
  return fold_with_or(members);
}

// Ten separately imported `Callable`s (the union collapses them into one).
PyObject* build_expression_function_union() {
  std::vector<Ref> members;
  for (int i = 0; i < 10; ++i) {
    members.push_back(import_abc_callable());
    if (!members.back()) return nullptr;
  }
  return fold_with_or(members);
}

// Answers by lookup alone and sets no Python error for an absent class, unlike package_class, so
// it can be asked as a plain question before the union is built.
bool expression_like_classes_exist() {
  for (const char* name : kExpressionLikeClasses) {
    if (binding::find_class(name) == nullptr) return false;
  }
  return true;
}

binding::RegisterObject expression_like_record("core", "ExpressionLike",
                                               &build_expression_like_union,
                                               &expression_like_classes_exist);
// No existence predicate is given here: this union is made from the standard library's Callable
// and needs none of the package's classes.
binding::RegisterObject expression_function_record("core", "ExpressionFunction",
                                                   &build_expression_function_union);

// How the stubs define the two aliases: the run-time unions above, with the parametrised forms
// a type checker reads.
using binding::ApiHint;
using binding::HintReference;
using binding::hint_forms::fixed;
using binding::hint_forms::union_of;
using hints::kCoreModulePath;
using hints::kTypingImport;

// The list, tuple and dict forms mention the alias inside its own definition, so the name is
// paired with the module that defines it.
constexpr HintReference kSelfReference[] = {{"ExpressionLike", kCoreModulePath}};
constexpr HintReference kCallableNames[] = {{"Expression", kCoreModulePath},
                                            {"ExpressionLike", kCoreModulePath}};
constexpr ApiHint kLikeList = fixed("typing.List[ExpressionLike]", kTypingImport, kSelfReference);
constexpr ApiHint kLikeTuple =
    fixed("typing.Tuple[ExpressionLike, ...]", kTypingImport, kSelfReference);
constexpr ApiHint kLikeDict =
    fixed("typing.Dict[ExpressionLike, ExpressionLike]", kTypingImport, kSelfReference);
// Each step adds one operand on the right, in the same order as build_expression_like_union. A
// member added to one of the two belongs at the same place in the other.
constexpr ApiHint kLike1 = union_of(hints::kExpression, hints::kInt);
constexpr ApiHint kLike2 = union_of(kLike1, hints::kFloat);
constexpr ApiHint kLike3 = union_of(kLike2, hints::kDecisionVar);
constexpr ApiHint kLike4 = union_of(kLike3, hints::kNamedExpr);
constexpr ApiHint kLike5 = union_of(kLike4, hints::kCategoryLabel);
constexpr ApiHint kLike6 = union_of(kLike5, hints::kPlaceholder);
constexpr ApiHint kLike7 = union_of(kLike6, kLikeList);
constexpr ApiHint kLike8 = union_of(kLike7, kLikeTuple);
constexpr ApiHint kLike9 = union_of(kLike8, hints::kExpressionFunction);
constexpr ApiHint kExpressionLikeDefinition = union_of(kLike9, kLikeDict);

// One callable per number of expression parameters, from one to ten.
#define BQ_ARGS1 "Expression"
// Each macro extends the one before by a further string literal, and adjacent literals are joined:
// BQ_ARGS3 reads "Expression, Expression, Expression".
#define BQ_ARGS2 BQ_ARGS1 ", Expression"
#define BQ_ARGS3 BQ_ARGS2 ", Expression"
#define BQ_ARGS4 BQ_ARGS3 ", Expression"
#define BQ_ARGS5 BQ_ARGS4 ", Expression"
#define BQ_ARGS6 BQ_ARGS5 ", Expression"
#define BQ_ARGS7 BQ_ARGS6 ", Expression"
#define BQ_ARGS8 BQ_ARGS7 ", Expression"
#define BQ_ARGS9 BQ_ARGS8 ", Expression"
#define BQ_ARGS10 BQ_ARGS9 ", Expression"
// BQ_CALLABLE(2) gives "typing.Callable[[Expression, Expression], ExpressionLike]". The argument
// is pasted onto BQ_ARGS as written, so it has to be a literal number and not a constant's name.
#define BQ_CALLABLE(n) \
  fixed("typing.Callable[[" BQ_ARGS##n "], ExpressionLike]", kTypingImport, kCallableNames)
// Index k holds the callable of k + 1 parameters, which is why the chain below pairs kFunction3
// with kCallables[2].
constexpr ApiHint kCallables[] = {BQ_CALLABLE(1), BQ_CALLABLE(2), BQ_CALLABLE(3), BQ_CALLABLE(4),
                                  BQ_CALLABLE(5), BQ_CALLABLE(6), BQ_CALLABLE(7), BQ_CALLABLE(8),
                                  BQ_CALLABLE(9), BQ_CALLABLE(10)};
#undef BQ_CALLABLE
#undef BQ_ARGS10
#undef BQ_ARGS9
#undef BQ_ARGS8
#undef BQ_ARGS7
#undef BQ_ARGS6
#undef BQ_ARGS5
#undef BQ_ARGS4
#undef BQ_ARGS3
#undef BQ_ARGS2
#undef BQ_ARGS1
constexpr ApiHint kFunction2 = union_of(kCallables[0], kCallables[1]);
constexpr ApiHint kFunction3 = union_of(kFunction2, kCallables[2]);
constexpr ApiHint kFunction4 = union_of(kFunction3, kCallables[3]);
constexpr ApiHint kFunction5 = union_of(kFunction4, kCallables[4]);
constexpr ApiHint kFunction6 = union_of(kFunction5, kCallables[5]);
constexpr ApiHint kFunction7 = union_of(kFunction6, kCallables[6]);
constexpr ApiHint kFunction8 = union_of(kFunction7, kCallables[7]);
constexpr ApiHint kFunction9 = union_of(kFunction8, kCallables[8]);
constexpr ApiHint kExpressionFunctionDefinition = union_of(kFunction9, kCallables[9]);

// The docstring keeps its old count of callables: five, where the definition has ten.
constexpr char kExpressionLikeDoc[] =
    "\n    Any type that can be converted to an `Expression`, including:\n"
    "    - `Expression` itself,\n"
    "    - Numeric values like `int` and `float`,\n"
    "    - `DecisionVar`, `DependentVar`, and `Placeholder`, `CategoryLabel`, and\n"
    "    - tuples, lists, and dictionaries of them.\n    ";
constexpr char kExpressionFunctionDoc[] =
    "\n    Any function that takes one or more Expressions as input and returns an Expression.\n"
    "    Due to the limitation of Python's typing system, we define overloads for up to 5 "
    "arguments here, but you can accept more if needed.\n    ";
// This registers the typed definition and the docstring under the same name as the run-time object
// registered above; renaming the alias means changing both, and the texts that mention it.
binding::RegisterApiTypeAlias expression_like_api(kCoreModulePath, "ExpressionLike",
                                                  kExpressionLikeDefinition, kExpressionLikeDoc);
binding::RegisterApiTypeAlias expression_function_api(kCoreModulePath, "ExpressionFunction",
                                                      kExpressionFunctionDefinition,
                                                      kExpressionFunctionDoc);

}  // namespace
}  // namespace bq::python
