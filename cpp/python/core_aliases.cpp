// The run-time type aliases of the `core` submodule: `ExpressionLike`, the union of the Python
// types accepted where an expression is expected, and `ExpressionFunction`, the union of the
// callable types accepted as an expression function. Both are folded from the left with
// `operator.or_`.
#include <Python.h>

#include <array>
#include <vector>

#include "binding/class_description.h"
#include "binding/ref.h"
#include "binding/registry.h"

namespace bq::python {
namespace {

using binding::Ref;

// The package's classes among the members of ExpressionLike, in the union's order.
constexpr std::array<const char*, 5> kExpressionLikeClasses = {
    "Expression", "DecisionVar", "NamedExpr", "CategoryLabel", "Placeholder"};

Ref import_abc_callable() {
  Ref abc = Ref::steal(PyImport_ImportModule("collections.abc"));
  if (!abc) return {};
  return Ref::steal(PyObject_GetAttrString(abc.get(), "Callable"));
}

Ref package_class(const char* name) {
  binding::ClassDescription* cls = binding::find_class(name);
  if (cls == nullptr) {
    PyErr_Format(PyExc_RuntimeError, "the class %s is not part of this build", name);
    return {};
  }
  return Ref::new_ref(reinterpret_cast<PyObject*>(binding::class_object(*cls)));
}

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
    result = Ref::steal(
        PyObject_CallFunctionObjArgs(or_.get(), result.get(), members[i].get(), nullptr));
    if (!result) return nullptr;
  }
  return result.release();
}

PyObject* build_expression_like_union() {
  std::vector<Ref> members;
  auto push_class = [&](const char* name) {
    members.push_back(package_class(name));
    return static_cast<bool>(members.back());
  };
  auto push_builtin = [&](PyTypeObject* type) {
    members.push_back(Ref::new_ref(reinterpret_cast<PyObject*>(type)));
  };
  if (!push_class("Expression")) return nullptr;
  push_builtin(&PyLong_Type);
  push_builtin(&PyFloat_Type);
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

bool expression_like_classes_exist() {
  for (const char* name : kExpressionLikeClasses) {
    if (binding::find_class(name) == nullptr) return false;
  }
  return true;
}

binding::RegisterObject expression_like_record("core", "ExpressionLike",
                                               &build_expression_like_union,
                                               &expression_like_classes_exist);
binding::RegisterObject expression_function_record("core", "ExpressionFunction",
                                                   &build_expression_function_union);

}  // namespace
}  // namespace bq::python
