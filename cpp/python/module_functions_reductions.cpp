// The module functions sum, prod, min, max and roll.
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "diagnostics/records/argument_error.h"
#include "python/api_hints.h"
#include "python/module_functions_operands.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/interrupt_scope.h"

namespace bq::python {
namespace {

using binding::Arguments;
using binding::function;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::RegisterFunction;
using binding::Signature;

// Used by sum, prod and roll; min and max take their operands from the variadic arguments instead.
constexpr Parameter kReducedOperand{.name = "operand", .hint = &hints::kExpressionLike};
// Keyword-only, so that a second positional argument is never taken for an axis: in `sum(N, f)`
// the function f lands in the variadic rest, where fold_function looks for it.
constexpr Parameter kReductionAxis{
    .name = "axis", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalInt};

// sum(expr), sum(expr, axis=...), and sum(index_set, callable) = sum(map(callable,
// stream(index_set))).
constexpr ParameterList kFoldParameters{kReducedOperand, kReductionAxis};
// `Name` is used only in the error message for unexpected arguments. It must match the Python name
// in the signature, since nothing ties the two together.
template <ast::OverloadedFoldOp Op, const char* Name>
PyObject* fold_function(const Arguments<kFoldParameters>& bound) {
  // Converting a Python list of 10^6 labels is long native work that Ctrl-C stops.
  const InterruptScope interruptible;
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[kReducedOperand], site);
  if (!operand) return nullptr;
  // An empty optional means that no axis was given. Failure is signalled separately by the false
  // return, so the two cases cannot be confused.
  std::optional<AxisList> axes;
  if (!extract_optional_axis(bound[kReductionAxis], site, axes)) return nullptr;
  // With nothing after the operand this is the plain form, and the axes, if given, go to the fold
  // as they are.
  if (bound.rest().empty())
    return wrap_expression(build_fold(Op, std::move(*operand), std::move(axes), site));
  PyObject* func = bound.rest().front();
  // A second positional argument has a meaning only as the term function. So `sum(a, b)` with b a
  // number is refused with a message naming the function, and is not read as a sum of two values.
  if (!PyCallable_Check(func)) {
    return raise_argument_error(
        {diagnostics::ArgumentErrorMessage::UnexpectedExtraArguments{Name}});
  }
  // The index set must be a stream node before it can be mapped, and it is moved into that node,
  // so `operand` must not be used after this line.
  ExpressionTree stream = build_stream_node(StreamNode::kToStream, std::move(*operand), site);
  // Mapping starts from a raw Python callable and can fail, unlike the stream step before it,
  // hence the check that follows.
  MaybeTree mapped = build_map(func, std::move(stream), site);
  if (!mapped) return nullptr;
  return wrap_expression(build_fold(Op, std::move(*mapped), std::nullopt, site));
}
// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kSumName[] = "sum";
constexpr char kProdName[] = "prod";
// The third argument names the variadic parameter, whose values fold_function reads through
// `bound.rest()`.
constexpr Signature kSum{"sum", kFoldParameters, "args"};
constexpr Signature kProd{"prod", kFoldParameters, "args"};
RegisterFunction sum_record(
    "", function<&fold_function<ast::OverloadedFoldOp::Sum, kSumName>, kSum>(
            "The sum of an expression's elements, in one of three forms:\n\n"
            "- `sum(expr)`: all elements of a tensor or stream;\n"
            "- `sum(expr, axis=...)`: along the given axes of a tensor;\n"
            "- `sum(index_set, callable)`: the sum of `callable(i)` for every `i` of `index_set`,\n"
            "  as in `sum(N, lambda i: w[i] * x[i])`."));
RegisterFunction prod_record(
    "", function<&fold_function<ast::OverloadedFoldOp::Prod, kProdName>, kProd>(
            "The product of an expression's elements: `prod(expr)`, `prod(expr, axis=...)` or\n"
            "`prod(index_set, callable)`."));

// Only the axis is a declared parameter. All operands are variadic, so `min(a)` and `min(a, b)`
// are bound the same way and differ only in the length of the rest.
constexpr ParameterList kMinMaxParameters{kReductionAxis};
template <bool IsMax>
PyObject* min_max_function(const Arguments<kMinMaxParameters>& bound) {
  CallSite site;
  std::optional<AxisList> axes;
  // The axis is read before the operands are handed on, the opposite order to fold_function, so a
  // bad axis is reported first.
  if (!extract_optional_axis(bound[kReductionAxis], site, axes)) return nullptr;
  // The operands go on as raw Python objects, and their number is not checked here: `min()` passes
  // an empty list to the builder.
  return wrap_expression(build_min_max(IsMax, bound.rest(), std::move(axes), site));
}
constexpr Signature kMin{"min", kMinMaxParameters, "args"};
constexpr Signature kMax{"max", kMinMaxParameters, "args"};
RegisterFunction min_record("", function<&min_max_function<false>, kMin>(
                                    "The minimum: `min(expr)` over all elements, `min(expr, "
                                    "axis=...)` along axes, or `min(a, b)`\n"
                                    "elementwise."));
RegisterFunction max_record(
    "", function<&min_max_function<true>, kMax>("The maximum: `max(expr)` over all elements, "
                                                "`max(expr, axis=...)` along axes, or `max(a, b)`\n"
                                                "elementwise."));

// The hint accepts any object because the shift is not converted here; roll_function passes it on
// untouched.
constexpr Parameter kRollShift{.name = "shift", .hint = &hints::kAny};
constexpr ParameterList kRollParameters{kReducedOperand, kRollShift, kReductionAxis};
// Rolls along one axis, so it reads a single integer where the folds read a list of axes.
PyObject* roll_function(const Arguments<kRollParameters>& bound) {
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[kReducedOperand], site);
  if (!operand) return nullptr;
  // Stays empty when no axis is given, leaving the builder to apply the default. The type is
  // unsigned, so a negative axis has no representation here.
  std::optional<std::uint64_t> axis;
  if (!extract_optional_u64_argument(bound[kReductionAxis], axis)) return nullptr;
  // The shift is passed last and as a Python object, so errors in the operand or the axis come
  // before any error in the shift.
  return wrap_expression(build_roll(std::move(*operand), bound[kRollShift].object(), axis, site));
}
// No variadic name is given, so roll takes its declared parameters only.
constexpr Signature kRoll{"roll", kRollParameters};
RegisterFunction roll_record(
    "", function<&roll_function, kRoll>("`operand` shifted cyclically by `shift` positions along "
                                        "`axis` (the first axis by default)."));

// The stubs show `sum`, `prod`, `min` and `max`, whose run-time signatures take `*args`, by
// their call forms only.
constexpr Parameter kShownReduced{.name = "operand", .hint = &hints::kExpressionLike};
// A separate constant from kReductionAxis: changing this one alters the displayed form, not how a
// call is bound.
constexpr Parameter kShownReductionAxis{.name = "axis",
                                        .kind = binding::kPositionalOrKeyword,
                                        .requirement = kOptional,
                                        .hint = &hints::kOptionalExpressionLike};
constexpr Parameter kShownIndexSet{.name = "index", .hint = &hints::kExpressionLike};
constexpr Parameter kShownTermFunction{.name = "operand", .hint = &hints::kExpressionFunction};
constexpr Parameter kShownLhs{.name = "lhs", .hint = &hints::kExpressionLike};
constexpr Parameter kShownRhs{.name = "rhs", .hint = &hints::kExpressionLike};
constexpr ParameterList kShownAlongAxes{kShownReduced, kShownReductionAxis};
// The displayed form of the index-set call. At run time the index set is bound to `operand` and
// the function arrives in the variadic rest.
constexpr ParameterList kShownOverIndices{kShownIndexSet, kShownTermFunction};
constexpr ParameterList kShownPair{kShownLhs, kShownRhs};
constexpr Signature kSumOfGenerator{"sum", binding::kOnly<kShownGenerator>};
constexpr Signature kSumAlongAxes{"sum", kShownAlongAxes};
constexpr Signature kSumOverIndices{"sum", kShownOverIndices};
constexpr Signature kProdOfGenerator{"prod", binding::kOnly<kShownGenerator>};
constexpr Signature kProdAlongAxes{"prod", kShownAlongAxes};
constexpr Signature kProdOverIndices{"prod", kShownOverIndices};
// min and max show a pair form where sum and prod show an index-set form, as min_max_function
// gives a callable no special treatment.
constexpr Signature kMinOfPair{"min", kShownPair};
constexpr Signature kMinAlongAxes{"min", kShownAlongAxes};
constexpr Signature kMinOfGenerator{"min", binding::kOnly<kShownGenerator>};
constexpr Signature kMaxOfPair{"max", kShownPair};
constexpr Signature kMaxAlongAxes{"max", kShownAlongAxes};
constexpr Signature kMaxOfGenerator{"max", binding::kOnly<kShownGenerator>};

using binding::overload_of;
using binding::RegisterApiFunction;
using hints::kExpression;
// Roll has a single call form that matches its run-time signature, so it is described directly
// under the module path and needs no overload records.
RegisterApiFunction roll_api(hints::kMainModulePath, binding::describe(kRoll, kExpression));
// Each overload names its run-time signature first and the shown form second. A new call form
// needs both a signature above and a record here to appear in the stubs.
RegisterApiFunction sum_generator_api(nullptr, overload_of(kSum, kSumOfGenerator, kExpression));
RegisterApiFunction sum_axes_api(nullptr, overload_of(kSum, kSumAlongAxes, kExpression));
RegisterApiFunction sum_indices_api(nullptr, overload_of(kSum, kSumOverIndices, kExpression));
RegisterApiFunction prod_generator_api(nullptr, overload_of(kProd, kProdOfGenerator, kExpression));
RegisterApiFunction prod_axes_api(nullptr, overload_of(kProd, kProdAlongAxes, kExpression));
RegisterApiFunction prod_indices_api(nullptr, overload_of(kProd, kProdOverIndices, kExpression));
RegisterApiFunction min_pair_api(nullptr, overload_of(kMin, kMinOfPair, kExpression));
RegisterApiFunction min_axes_api(nullptr, overload_of(kMin, kMinAlongAxes, kExpression));
RegisterApiFunction min_generator_api(nullptr, overload_of(kMin, kMinOfGenerator, kExpression));
RegisterApiFunction max_pair_api(nullptr, overload_of(kMax, kMaxOfPair, kExpression));
RegisterApiFunction max_axes_api(nullptr, overload_of(kMax, kMaxAlongAxes, kExpression));
RegisterApiFunction max_generator_api(nullptr, overload_of(kMax, kMaxOfGenerator, kExpression));

}  // namespace
}  // namespace bq::python
