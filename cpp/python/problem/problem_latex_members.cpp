// `_repr_latex_` of Problem and Constraint: the whole problem as one display (its objective,
// constraints and the declarations of its items), and one constraint with its name.
#include <string>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "latex/problem/constraint_latex.h"
#include "latex/problem/problem_latex.h"
#include "python/api_hints.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_object.h"
#include "python/shown_text_scope.h"
#include "python_runtime/chunked_text_object.h"

namespace bq::python {
namespace {

constexpr binding::Signature kProblemReprLatex{"Problem._repr_latex_"};
PyObject* problem_repr_latex(PyObject* self) {
  // The borrow has to outlive the rendering, because `model` below is a reference into the payload
  // it guards. A refused borrow returns null with the error already set.
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  const model::Problem& model = problem->problem;
  // The scope opens before the environment is built and closes after the text object exists, so it
  // covers both steps of the rendering.
  const ShownTextScope shown(ShownText::Latex, "Problem");  // each expression refined
  return new_chunked_text(
      latex::problem_latex_wrapper(model, latex::build_problem_latex_env(model)));
}

constexpr binding::Signature kConstraintReprLatex{"Constraint._repr_latex_"};
PyObject* constraint_repr_latex(PyObject* self) {
  // A constraint is read straight from its payload, with no borrow flag to take, unlike the
  // problem above.
  const ConstraintPayload* constraint = constraint_payload_if(self);
  const ShownTextScope shown(ShownText::Latex, "Constraint");
  // A lone constraint has no problem to build an environment from, so it starts from a default
  // `LatexContext`.
  return new_chunked_text(latex::constraint_repr_latex(
      constraint->inner, egraph::latex_conversion_env_new(egraph::LatexContext{})));
}

constexpr binding::MethodDef kProblemLatexMethods[] = {
    binding::method<&problem_repr_latex, kProblemReprLatex>(""),
};
constexpr binding::MethodDef kConstraintLatexMethods[] = {
    binding::method<&constraint_repr_latex, kConstraintReprLatex>(""),
};
constexpr binding::MethodBlock kProblemLatexBlock{kProblemLatexMethods, {}, {}};
constexpr binding::MethodBlock kConstraintLatexBlock{kConstraintLatexMethods, {}, {}};
// The tables above are constexpr, so they are ready before these namespace-scope objects are
// constructed at load time and hand them to the two classes.
binding::RegisterMethodBlock problem_latex_block(problem_class, kProblemLatexBlock);
binding::RegisterMethodBlock constraint_latex_block(constraint_class, kConstraintLatexBlock);

// Each record reuses the signature of its method entry, so the name is written once for both.
constexpr binding::ApiCallable kProblemLatexRecords[] = {
    binding::describe(kProblemReprLatex, hints::kStr)};
constexpr binding::ApiCallable kConstraintLatexRecords[] = {
    binding::describe(kConstraintReprLatex, hints::kStr)};
binding::RegisterApiMethods problem_latex_api(problem_class, {}, {}, kProblemLatexRecords);
binding::RegisterApiMethods constraint_latex_api(constraint_class, {}, {}, kConstraintLatexRecords);

}  // namespace
}  // namespace bq::python
