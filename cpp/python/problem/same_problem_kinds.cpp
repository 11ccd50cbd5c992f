// The comparisons `is_same` applies to problems and constraints: as model values, spans left
// out. A problem is read under a shared borrow, so comparing a problem with itself works.
#include "binding/class_description.h"
#include "model/declaration_equality.h"
#include "python/modeling_object_kinds.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_object.h"

namespace bq::python {
namespace {

bool is_problem(PyObject* object) {
  PyTypeObject* cls = binding::class_object(problem_class);
  if (cls == nullptr) PyErr_Clear();
  return cls != nullptr && PyObject_TypeCheck(object, cls);
}

std::optional<bool> same_problems(PyObject* a, PyObject* b) {
  if (!is_problem(a) || !is_problem(b)) return std::nullopt;
  auto lhs = borrow_problem_shared(a);
  auto rhs = lhs ? borrow_problem_shared(b) : BorrowedPayload<ProblemPayload>();
  if (!lhs || !rhs) {
    PyErr_Clear();
    return std::nullopt;
  }
  return model::same_problem(lhs->problem, rhs->problem);
}

std::optional<bool> same_constraints(PyObject* a, PyObject* b) {
  const ConstraintPayload* lhs = constraint_payload_if(a);
  const ConstraintPayload* rhs = constraint_payload_if(b);
  if (lhs == nullptr || rhs == nullptr) return std::nullopt;
  return model::same_constraint(lhs->inner, rhs->inner);
}

[[maybe_unused]] const bool comparisons_registered = [] {
  ModelingObjectKinds& kinds = modeling_object_kinds();
  kinds.problems = &same_problems;
  kinds.constraints = &same_constraints;
  return true;
}();

}  // namespace
}  // namespace bq::python
