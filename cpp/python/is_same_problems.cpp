// The problem and constraint kinds of `is_same`: both objects of the class, compared as model
// values (spans take no part).
#include "model/declaration_equality.h"
#include "python/modeling_object_kinds.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_object.h"

namespace bq::python {
namespace {

// Both problems are borrowed for the comparison; an object that is not a problem (or cannot be
// read now) makes the pair no pair of problems.
std::optional<bool> same_problems(PyObject* a, PyObject* b) {
  BorrowedPayload<ProblemPayload> lhs = borrow_problem_shared(a);
  if (!lhs) return std::nullopt;
  if (a == b) return true;
  BorrowedPayload<ProblemPayload> rhs = borrow_problem_shared(b);
  if (!rhs) return std::nullopt;
  return model::same_problem(lhs->problem, rhs->problem);
}

std::optional<bool> same_constraints(PyObject* a, PyObject* b) {
  const ConstraintPayload* lhs = constraint_payload_if(a);
  const ConstraintPayload* rhs = lhs != nullptr ? constraint_payload_if(b) : nullptr;
  if (rhs == nullptr) return std::nullopt;
  return model::same_constraint(lhs->inner, rhs->inner);
}

[[maybe_unused]] const bool kinds_registered = [] {
  ModelingObjectKinds& kinds = modeling_object_kinds();
  kinds.problems = &same_problems;
  kinds.constraints = &same_constraints;
  return true;
}();

}  // namespace
}  // namespace bq::python
