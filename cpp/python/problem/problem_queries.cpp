// The queries of `Problem` that read the model without changing it: `infer`, `type_of` and
// `get_problem_schema`.
#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/panic.h"
#include "python/call_site_once.h"
#include "python/expression_like.h"
#include "python/problem/problem_object.h"
#include "python/problem/type_queries.h"

namespace bq::python {
namespace {

using binding::Parameter;
using binding::Signature;

// The same `Parameter` object appears in the signature, in the type of `bound` and as the key that
// looks the argument up, so the three must change together.
constexpr Parameter kQueriedExpr{.name = "expr", .hint = &hints::kExpressionLike};
constexpr Signature kProblemInfer{"Problem.infer", binding::kOnly<kQueriedExpr>};
constexpr Parameter kQueriedName{.name = "name", .hint = &hints::kStr};
constexpr Signature kProblemTypeOf{"Problem.type_of", binding::kOnly<kQueriedName>};
constexpr Signature kSchema{"Problem.get_problem_schema"};

// Exclusive although it only reads: a callable converted as `expr` cannot read the problem.
PyObject* problem_infer(PyObject* self,
                        const binding::Arguments<binding::kOnly<kQueriedExpr>>& bound) {
  // Taken before the argument is converted and held until the return, so a nested call on the same
  // problem from Python code is refused. Like other exclusive borrows it drops the problem's
  // detection memo, so detection asked for after an `infer` starts without it.
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  // One site serves both the conversion and the inference, so both work with the same call
  // position.
  CallSite site;
  std::optional<ExpressionTree> expr = extract_expression_like_argument(bound[kQueriedExpr], site);
  if (!expr) return nullptr;
  // Names in the expression are looked up in this problem's own namespace, which stays borrowed
  // during the inference.
  return infer_type_object(problem->problem.namespace_, *expr, site.span());
}

PyObject* problem_type_of(PyObject* self,
                          const binding::Arguments<binding::kOnly<kQueriedName>>& bound) {
  // An exclusive borrow is refused while any other borrow is held, even a shared one, so this
  // query cannot run inside another entry that is reading the problem.
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  // The call site is captured only once the borrow has succeeded.
  return type_of_object(problem->problem.namespace_, bound[kQueriedName],
                        capture_frame_call_site());
}

// Declared, not built yet: a plain NotImplementedError, which `except Exception` catches.
PyObject* problem_get_problem_schema(PyObject* self) {
  // The borrow comes first, so a problem held exclusively reports the borrow error instead of
  // `NotImplementedError`.
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  PyErr_SetString(PyExc_NotImplementedError,
                  "not yet implemented: FIXME: Implement after alpha release");
  return nullptr;
}

constexpr binding::MethodDef kQueriesMethods[] = {
    binding::method<&problem_infer, kProblemInfer>(
        "Infers the resulting type of an expression using this problem as a namespace.\n\n"
        "Mostly meant for testing, not for writing models.\n\n"
        "Example\n-------\n"
        ">>> import brevanquist as bq\n"
        ">>> p = bq.Problem(\"p\")\n"
        ">>> x = p.BinaryVar(\"x\", shape=(3,))\n"
        ">>> print(p.infer(x.sum()))\n"
        "natural!\n"
        ">>> y = p.IntegerVar(\"y\", shape=(3,), lower_bound=0, upper_bound=5)\n"
        ">>> print(p.infer(y.sum()))\n"
        "int!"),
    binding::method<&problem_type_of, kProblemTypeOf>(
        "Returns the type associated with a given name (eg. of a placeholder or decision "
        "variable).\n\n"
        "Mostly meant for testing, not for writing models.\n\n"
        "Raises\n------\n`ModelingError` if the name is not defined in this problem."),
    binding::method<&problem_get_problem_schema, kSchema>("Returns the schema of the problem."),
};
constexpr binding::MethodBlock kQueriesBlock{kQueriesMethods, {}, {}};
binding::RegisterMethodBlock problem_queries_block(problem_class, kQueriesBlock);
// Each record carries its own signature, and the order here differs from that of the method table.
// A method added there needs a record here too.
constexpr binding::ApiCallable kQueriesRecords[] = {
    binding::describe(kSchema, hints::kBareDict),
    binding::describe(kProblemTypeOf, hints::kOptionalTypeClass),
    binding::describe(kProblemInfer, hints::kTypeClass),
};
binding::RegisterApiMethods problem_queries_api(problem_class, {}, {}, kQueriesRecords);

}  // namespace
}  // namespace bq::python
