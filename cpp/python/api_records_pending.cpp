// API records of entries whose code is being built elsewhere and is not registered yet:
// `_repr_latex_` of the classes other than `Expression`. The stubs show them as the
// API defines them. When an entry's code lands, its record moves beside it and becomes a
// `binding::describe` of its registered signature (which then gives the docstring), and its
// name leaves the pending list of tests/python/test_type_stubs.py.
#include <Python.h>

#include "binding/api_records.h"
#include "python/api_hints.h"
#include "python/items/item_objects.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_object.h"

namespace bq::python {
namespace {

using binding::ApiCallable;
using binding::describe_apart;
using binding::RegisterApiMethods;
using binding::Signature;

// --- LaTeX of the classes other than Expression

constexpr Signature kPendingReprLatex{"_repr_latex_"};
constexpr ApiCallable kPendingReprLatexRecords[] = {
    describe_apart(kPendingReprLatex, hints::kStr, nullptr)};
RegisterApiMethods named_expr_latex_pending(named_expr_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods placeholder_latex_pending(placeholder_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods decision_var_latex_pending(decision_var_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods constraint_latex_pending(constraint_class, {}, {}, kPendingReprLatexRecords);
RegisterApiMethods problem_latex_pending(problem_class, {}, {}, kPendingReprLatexRecords);

}  // namespace
}  // namespace bq::python
