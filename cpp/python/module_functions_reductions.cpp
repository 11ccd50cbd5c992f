// The module functions sum, prod, min, max and roll.
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/module_functions_operands.h"
#include "python_runtime/diagnostics/raise.h"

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

constexpr Parameter kReducedOperand{"operand"};
constexpr Parameter kReductionAxis{"axis", kKeywordOnly, kOptional};

// sum(expr), sum(expr, axis=...), and sum(index_set, callable) = sum(map(callable,
// stream(index_set))).
constexpr ParameterList kFoldParameters{kReducedOperand, kReductionAxis};
template <ast::OverloadedFoldOp Op, const char* Name>
PyObject* fold_function(const Arguments<kFoldParameters>& bound) {
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[kReducedOperand], site);
  if (!operand) return nullptr;
  std::optional<AxisList> axes;
  if (!extract_optional_axis(bound[kReductionAxis], site, axes)) return nullptr;
  if (bound.rest().empty())
    return wrap_expression(build_fold(Op, std::move(*operand), std::move(axes), site));
  PyObject* func = bound.rest().front();
  if (!PyCallable_Check(func)) {
    return raise_argument_error(
        {diagnostics::ArgumentErrorMessage::UnexpectedExtraArguments{Name}});
  }
  ExpressionTree stream = build_stream_node(StreamNode::kToStream, std::move(*operand), site);
  MaybeTree mapped = build_map(func, std::move(stream), site);
  if (!mapped) return nullptr;
  return wrap_expression(build_fold(Op, std::move(*mapped), std::nullopt, site));
}
constexpr char kSumName[] = "sum";
constexpr char kProdName[] = "prod";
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

constexpr ParameterList kMinMaxParameters{kReductionAxis};
template <bool IsMax>
PyObject* min_max_function(const Arguments<kMinMaxParameters>& bound) {
  CallSite site;
  std::optional<AxisList> axes;
  if (!extract_optional_axis(bound[kReductionAxis], site, axes)) return nullptr;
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

constexpr Parameter kRollShift{"shift"};
constexpr ParameterList kRollParameters{kReducedOperand, kRollShift, kReductionAxis};
PyObject* roll_function(const Arguments<kRollParameters>& bound) {
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[kReducedOperand], site);
  if (!operand) return nullptr;
  std::optional<std::uint64_t> axis;
  if (!extract_optional_u64_argument(bound[kReductionAxis], axis)) return nullptr;
  return wrap_expression(build_roll(std::move(*operand), bound[kRollShift].object(), axis, site));
}
constexpr Signature kRoll{"roll", kRollParameters};
RegisterFunction roll_record(
    "", function<&roll_function, kRoll>("`operand` shifted cyclically by `shift` positions along "
                                        "`axis` (the first axis by default)."));

}  // namespace
}  // namespace bq::python
