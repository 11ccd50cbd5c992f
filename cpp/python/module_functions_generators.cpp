// The module functions range, product, count, gendict and genarray.
#include <utility>
#include <vector>

#include "ast/build.h"
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/items/item_objects.h"
#include "python/module_functions_operands.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using ast::LatexPhase;
using binding::Arguments;
using binding::BoundArguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::ParameterList;
using binding::RegisterFunction;
using binding::Signature;

// Bounds arrive as bare positional arguments because the meaning of the first one depends on how
// many follow: alone it is the stop, otherwise it is the start. The count is checked before any
// conversion, so a call with no bounds or with four fails on the count, whatever the arguments
// are.
PyObject* range_function(const BoundArguments& bound) {
  CallSite site;
  const std::size_t count = bound.rest().size();
  if (count == 0 || count > 3) {
    return raise_argument_error({diagnostics::ArgumentErrorMessage::RangeArgumentCount{}});
  }
  std::vector<ExpressionTree> bounds;
  for (PyObject* argument : bound.rest()) {
    // The first bound that fails to convert ends the call. Returning nullptr tells Python that an
    // exception is set, so nothing may clear the error on the way out.
    MaybeTree converted = extract_expression_like(argument, site);
    if (!converted) return nullptr;
    bounds.push_back(std::move(*converted));
  }
  using Spec = ast::RangeSpec<LatexPhase>;
  // The number of bounds picks the form: `range(5)` gives To{5}, `range(2, 5)` gives FromTo{2, 5}
  // and `range(2, 10, 3)` gives FromToStep{2, 10, 3}. The indexing stays within `bounds` because
  // the count is 1 to 3 here and the loop pushed one tree per argument.
  Spec spec = count == 1   ? Spec(Spec::To{bounds[0]})
              : count == 2 ? Spec(Spec::FromTo{bounds[0], bounds[1]})
                           : Spec(Spec::FromToStep{bounds[0], bounds[1], bounds[2]});
  return wrap_expression(ast::located_expr(ast::build::range(std::move(spec)), site.span()));
}
constexpr Signature kRange = Signature::varargs_only("range", "args");
// The function and its signature are template arguments, so both must be compile-time constants.
RegisterFunction range_record(
    "", function<&range_function, kRange>("The integers `range(stop)`, `range(start, stop)` or "
                                          "`range(start, stop, step)`, as in Python.\n\n"
                                          "The bounds must be integers or natural numbers that do "
                                          "not depend on decision variables."));

// Builds a node for the product and enumerates nothing: `product(A, B)` becomes the tuple (A, B)
// under a to-stream node. The number of sets is not checked here, so `product()` goes on with an
// empty tuple.
PyObject* product_function(const BoundArguments& bound) {
  CallSite site;
  std::vector<ExpressionTree> components;
  for (PyObject* argument : bound.rest()) {
    MaybeTree converted = extract_expression_like(argument, site);
    if (!converted) return nullptr;
    components.push_back(std::move(*converted));
  }
  // The components keep the order of the arguments, which fixes the position of each set within
  // the tuple.
  ExpressionTree tuple =
      ast::located_expr<LatexPhase>(ast::LatexExpr::Tuple{std::move(components), {}}, site.span());
  return wrap_expression(build_stream_node(StreamNode::kToStream, std::move(tuple), site));
}
constexpr Signature kProduct = Signature::varargs_only("product", "sets");
RegisterFunction product_record("", function<&product_function, kProduct>(
                                        "The stream of the Cartesian product of the given sets."));

// The number of labels of a CategoryLabel object (only a label: no ExpressionLike conversion).
constexpr Parameter kCountedLabel{.name = "category_label", .hint = &hints::kCategoryLabel};
// The resulting node holds the label's name alone. The number of labels is therefore not known or
// looked up at this point.
PyObject* count_function(const Arguments<kOnly<kCountedLabel>>& bound) {
  std::optional<model::CategoryLabel> label = read_category_label(bound[kCountedLabel].object());
  // The reader receives the bare object and cannot tell which parameter it came from, so the note
  // naming the parameter is added here, while the exception is still pending.
  if (!label) {
    binding::note_while_processing(bound[kCountedLabel]);
    return nullptr;
  }
  CallSite site;
  return wrap_expression(ast::located_expr<LatexPhase>(
      ast::LatexExpr::CategoryLabelCount{label->name, {}}, site.span()));
}
constexpr Signature kCount{"count", kOnly<kCountedLabel>};
RegisterFunction count_record(
    "", function<&count_function, kCount>("The number of labels of a category label."));

// Shared by gendict and genarray, so a change to its name or hint affects both functions.
constexpr Parameter kGeneratorFunc{.name = "func", .hint = &hints::kExpressionFunction};
constexpr Parameter kGenDictKeys{.name = "keys", .hint = &hints::kExpressionLike};
constexpr ParameterList kGenDictParameters{kGeneratorFunc, kGenDictKeys};
// The callable check comes first because `func` later goes through the general expression
// conversion, which is not limited to callables. Without the check, a plain value that converts to
// an expression could take the place of the function.
PyObject* gendict_function(const Arguments<kGenDictParameters>& bound) {
  if (!check_callable_argument(bound[kGeneratorFunc])) return nullptr;
  CallSite site;
  // Keys are converted before the function although `func` is the first parameter. When neither
  // converts, the error reported is the one about `keys`.
  MaybeTree keys = extract_expression_like_argument(bound[kGenDictKeys], site);
  if (!keys) return nullptr;
  MaybeTree lambda = extract_expression_like(bound[kGeneratorFunc].object(), site);
  if (!lambda) return nullptr;
  // Here the keys come first and the function second, the reverse of the Python call. Both are
  // expression trees, so the compiler would accept them swapped.
  return wrap_expression(
      ast::located_expr(ast::build::gen_dict(std::move(*keys), std::move(*lambda)), site.span()));
}
constexpr Signature kGenDict{"gendict", kGenDictParameters};
RegisterFunction gendict_record(
    "", function<&gendict_function, kGenDict>("The dictionary mapping every key of `keys` to "
                                              "`func(key)`: `gendict(lambda k: c[k], K)`."));

constexpr Parameter kGenArrayShape{.name = "shape", .hint = &hints::kExpressionOrListArgument};
constexpr ParameterList kGenArrayParameters{kGeneratorFunc, kGenArrayShape};
// Follows the same order as gendict_function: callable check, then the shape, then the function.
// The shape becomes a list of trees, not one tree, so it has its own extraction and its own note
// on failure.
PyObject* genarray_function(const Arguments<kGenArrayParameters>& bound) {
  if (!check_callable_argument(bound[kGeneratorFunc])) return nullptr;
  CallSite site;
  std::optional<std::vector<ExpressionTree>> shape =
      extract_shape(bound[kGenArrayShape].object(), site);
  if (!shape) {
    binding::note_while_processing(bound[kGenArrayShape]);
    return nullptr;
  }
  MaybeTree lambda = extract_expression_like(bound[kGeneratorFunc].object(), site);
  if (!lambda) return nullptr;
  // Unlike gen_dict, gen_array takes the function first and the shape after it.
  return wrap_expression(
      ast::located_expr(ast::build::gen_array(std::move(*lambda), std::move(*shape)), site.span()));
}
constexpr Signature kGenArray{"genarray", kGenArrayParameters};
RegisterFunction genarray_record(
    "",
    function<&genarray_function, kGenArray>(
        "The array of the given shape whose element at an index is `func` applied to the indices:\n"
        "`genarray(lambda t, i: A[t, i] * 2, (T, N))`."));

// The stubs show `range` by its two call forms (its run-time signature takes `*args`) and
// `genarray` and `gendict` also with a generator expression.
constexpr Parameter kShownRangeStop{.name = "stop", .hint = &hints::kExpressionLike};
constexpr Parameter kShownRangeStart{.name = "start", .hint = &hints::kExpressionLike};
// The default text serves the displayed signature only. At run time a call with two bounds builds
// FromTo, with no step value filled in.
constexpr Parameter kShownRangeStep{.name = "step",
                                    .kind = binding::kPositionalOrKeyword,
                                    .requirement = binding::kOptional,
                                    .default_text = "1",
                                    .hint = &hints::kExpressionLike};
// The order of this list is the order shown to the user, so start must precede stop even though
// stop is declared first above.
constexpr binding::ParameterList kShownRangeBounds{kShownRangeStart, kShownRangeStop,
                                                   kShownRangeStep};
// These four signatures describe call forms for the stubs. Calls are bound by kRange, kGenArray
// and kGenDict, so editing a form here does not change what a function accepts.
constexpr Signature kRangeToStop{"range", kOnly<kShownRangeStop>};
constexpr Signature kRangeWithStart{"range", kShownRangeBounds};
constexpr Signature kGenArrayOfGenerator{"genarray", kOnly<kShownGenerator>};
constexpr Signature kGenDictOfGenerator{"gendict", kOnly<kShownGenerator>};

using binding::describe;
using binding::overload_of;
using binding::RegisterApiFunction;
using hints::kExpression;
using hints::kMainModulePath;
RegisterApiFunction product_api(kMainModulePath, describe(kProduct, kExpression));
RegisterApiFunction count_api(kMainModulePath, describe(kCount, kExpression));
RegisterApiFunction range_api(kMainModulePath, describe(kRange, kExpression));
// An overload record passes nullptr as its module path; its first argument, the run-time
// signature, says which function the shown form belongs to.
RegisterApiFunction range_stop_api(nullptr, overload_of(kRange, kRangeToStop, kExpression));
RegisterApiFunction range_start_api(nullptr, overload_of(kRange, kRangeWithStart, kExpression));
RegisterApiFunction genarray_api(kMainModulePath, describe(kGenArray, kExpression));
RegisterApiFunction genarray_generator_api(nullptr, overload_of(kGenArray, kGenArrayOfGenerator,
                                                                kExpression));
RegisterApiFunction gendict_api(kMainModulePath, describe(kGenDict, kExpression));
RegisterApiFunction gendict_generator_api(nullptr,
                                          overload_of(kGenDict, kGenDictOfGenerator, kExpression));

}  // namespace
}  // namespace bq::python
