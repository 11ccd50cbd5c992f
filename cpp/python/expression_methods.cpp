// The methods of Expression that build one node over the receiver (the same bodies as the
// module functions of the same names, with the receiver as the operand).
#include <utility>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "python/argument_converters.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/node_builders.h"

namespace bq::python {
namespace {

using ast::UnaryNumericOp;
using binding::BoundArguments;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::method;
using binding::Parameter;
using binding::Signature;

template <UnaryNumericOp Op>
PyObject* unary_method(PyObject* self) {
  CallSite site;
  return wrap_expression(build_unary_numeric(Op, expression_tree(self), site));
}

PyObject* bnot_method(PyObject* self) {
  CallSite site;
  return wrap_expression(build_bnot(expression_tree(self), site));
}

constexpr Parameter kRhs[] = {{"rhs"}};
constexpr Signature kDiff{"Expression.diff", kRhs};
PyObject* diff_method(PyObject* self, const BoundArguments& bound) {
  CallSite site;
  MaybeTree rhs = extract_expression_like_argument(bound[0], "rhs", site);
  if (!rhs) return nullptr;
  return wrap_expression(build_binary_logical(ast::BinaryLogicalOp::Diff, expression_tree(self),
                                              std::move(*rhs), site));
}

constexpr Parameter kAxis[] = {{"axis", binding::kPositionalOrKeyword, kOptional}};
template <ast::OverloadedFoldOp Op>
PyObject* fold_method(PyObject* self, const BoundArguments& bound) {
  CallSite site;
  std::optional<AxisList> axes;
  if (!extract_optional_axis(bound[0], site, axes)) return nullptr;
  return wrap_expression(build_fold(Op, expression_tree(self), std::move(axes), site));
}
constexpr Signature kSum{"Expression.sum", kAxis};
constexpr Signature kProd{"Expression.prod", kAxis};

constexpr Parameter kKeywordAxis[] = {{"axis", kKeywordOnly, kOptional}};
template <bool IsMax>
PyObject* min_max_method(PyObject* self, const BoundArguments& bound) {
  CallSite site;
  std::optional<AxisList> axes;
  if (!extract_optional_axis(bound[0], site, axes)) return nullptr;
  binding::Ref receiver = binding::Ref::steal(wrap_expression(expression_tree(self)));
  if (!receiver) return nullptr;
  std::vector<PyObject*> args{receiver.get()};
  args.insert(args.end(), bound.rest().begin(), bound.rest().end());
  return wrap_expression(build_min_max(IsMax, args, std::move(axes), site));
}
constexpr Signature kMin{"Expression.min", kKeywordAxis, "args"};
constexpr Signature kMax{"Expression.max", kKeywordAxis, "args"};

template <MaybeTree (*Build)(PyObject*, ExpressionTree, CallSite&), const char* Name>
PyObject* callable_method(PyObject* self, const BoundArguments& bound) {
  if (!check_callable_argument(bound[0], Name)) return nullptr;
  CallSite site;
  return wrap_expression(Build(bound[0], expression_tree(self), site));
}
constexpr char kFunc[] = "func";
constexpr char kPredicate[] = "predicate";
constexpr Parameter kFuncParameters[] = {{kFunc}};
constexpr Parameter kPredicateParameters[] = {{kPredicate}};
constexpr Signature kMap{"Expression.map", kFuncParameters};
constexpr Signature kFilter{"Expression.filter", kPredicateParameters};
constexpr Signature kFlatMap{"Expression.flat_map", kFuncParameters};

constexpr Parameter kRollParameters[] = {{"shift"}, {"axis", kKeywordOnly, kOptional}};
constexpr Signature kRoll{"Expression.roll", kRollParameters};
PyObject* roll_method(PyObject* self, const BoundArguments& bound) {
  std::optional<std::uint64_t> axis;
  if (!extract_optional_u64_argument(bound[1], "axis", axis)) return nullptr;
  CallSite site;
  return wrap_expression(build_roll(expression_tree(self), bound[0], axis, site));
}

template <StreamNode Kind>
PyObject* stream_method(PyObject* self) {
  CallSite site;
  return wrap_expression(build_stream_node(Kind, expression_tree(self), site));
}

template <ast::DictOpKind Op>
PyObject* dict_method(PyObject* self) {
  CallSite site;
  return wrap_expression(build_dict_op(Op, expression_tree(self), site));
}

#define BQ_NAMED_SIGNATURE(name) \
  constexpr Signature k_##name { "Expression." #name }
BQ_NAMED_SIGNATURE(abs);
BQ_NAMED_SIGNATURE(sqrt);
BQ_NAMED_SIGNATURE(sin);
BQ_NAMED_SIGNATURE(cos);
BQ_NAMED_SIGNATURE(tan);
BQ_NAMED_SIGNATURE(asin);
BQ_NAMED_SIGNATURE(acos);
BQ_NAMED_SIGNATURE(atan);
BQ_NAMED_SIGNATURE(sinh);
BQ_NAMED_SIGNATURE(cosh);
BQ_NAMED_SIGNATURE(tanh);
BQ_NAMED_SIGNATURE(asinh);
BQ_NAMED_SIGNATURE(acosh);
BQ_NAMED_SIGNATURE(atanh);
BQ_NAMED_SIGNATURE(exp);
BQ_NAMED_SIGNATURE(ln);
BQ_NAMED_SIGNATURE(log10);
BQ_NAMED_SIGNATURE(log2);
BQ_NAMED_SIGNATURE(ceil);
BQ_NAMED_SIGNATURE(floor);
BQ_NAMED_SIGNATURE(bnot);
BQ_NAMED_SIGNATURE(rows);
BQ_NAMED_SIGNATURE(indices);
BQ_NAMED_SIGNATURE(enumerate);
BQ_NAMED_SIGNATURE(unique);
BQ_NAMED_SIGNATURE(ndenumerate);
BQ_NAMED_SIGNATURE(keys);
BQ_NAMED_SIGNATURE(values);
BQ_NAMED_SIGNATURE(items);
#undef BQ_NAMED_SIGNATURE

#define BQ_UNARY_METHOD(name, Op, summary)                    \
  method<&unary_method<UnaryNumericOp::Op>, k_##name>(summary \
                                                      "\n\n"  \
                                                      "The operand must be a scalar.")

constexpr binding::MethodDef kMethods[] = {
    BQ_UNARY_METHOD(abs, Abs, "The absolute value."),
    BQ_UNARY_METHOD(sqrt, Sqrt, "The square root."),
    BQ_UNARY_METHOD(sin, Sin, "The sine."),
    BQ_UNARY_METHOD(cos, Cos, "The cosine."),
    BQ_UNARY_METHOD(tan, Tan, "The tangent."),
    BQ_UNARY_METHOD(asin, Asin, "The arcsine."),
    BQ_UNARY_METHOD(acos, Acos, "The arccosine."),
    BQ_UNARY_METHOD(atan, Atan, "The arctangent."),
    BQ_UNARY_METHOD(sinh, Sinh, "The hyperbolic sine."),
    BQ_UNARY_METHOD(cosh, Cosh, "The hyperbolic cosine."),
    BQ_UNARY_METHOD(tanh, Tanh, "The hyperbolic tangent."),
    BQ_UNARY_METHOD(asinh, Asinh, "The inverse hyperbolic sine."),
    BQ_UNARY_METHOD(acosh, Acosh, "The inverse hyperbolic cosine."),
    BQ_UNARY_METHOD(atanh, Atanh, "The inverse hyperbolic tangent."),
    BQ_UNARY_METHOD(exp, Exp, "The exponential."),
    BQ_UNARY_METHOD(ln, Ln, "The natural logarithm."),
    BQ_UNARY_METHOD(log10, Log10, "The decimal logarithm."),
    BQ_UNARY_METHOD(log2, Log2, "The binary logarithm."),
    BQ_UNARY_METHOD(ceil, Ceil, "Rounds up to a whole number."),
    method<&unary_method<UnaryNumericOp::Floor>, k_floor>(""),
    method<&bnot_method, k_bnot>(""),
    method<&diff_method, kDiff>(""),
    method<&fold_method<ast::OverloadedFoldOp::Sum>, kSum>(
        "The sum of all elements, or along the given axes.\n\n"
        "`x.sum()` adds every element of a tensor or stream; `x.sum(axis=0)` reduces the first "
        "axis only."),
    method<&fold_method<ast::OverloadedFoldOp::Prod>, kProd>(
        "The product of all elements, or along the given axes."),
    method<&min_max_method<false>, kMin>(""),
    method<&min_max_method<true>, kMax>(""),
    method<&callable_method<&build_map, kFunc>, kMap>(
        "Applies `func` to every element: `x.map(lambda i: w[i])`."),
    method<&callable_method<&build_filter, kPredicate>, kFilter>(
        "The elements for which `predicate` holds: `x.filter(lambda i: i % 2 == 0)`."),
    method<&callable_method<&build_flat_map, kFunc>, kFlatMap>(
        "Applies `func` to every element and concatenates the sequences it returns."),
    method<&roll_method, kRoll>(""),
    method<&stream_method<StreamNode::kRows>, k_rows>(
        "The stream of the rows (first axis) of an array."),
    method<&stream_method<StreamNode::kIndices>, k_indices>(
        "The stream of the indices of an array."),
    method<&stream_method<StreamNode::kEnumerate>, k_enumerate>(
        "The stream of (index, element) pairs."),
    method<&stream_method<StreamNode::kUnique>, k_unique>(
        "The stream without duplicates, first occurrences kept in order."),
    method<&stream_method<StreamNode::kNDEnumerate>, k_ndenumerate>(
        "The elements of a tensor paired with their index tuples."),
    method<&dict_method<ast::DictOpKind::Keys>, k_keys>("The keys of a dictionary."),
    method<&dict_method<ast::DictOpKind::Values>, k_values>("The values of a dictionary."),
    method<&dict_method<ast::DictOpKind::Items>, k_items>(
        "The (key, value) pairs of a dictionary."),
};
#undef BQ_UNARY_METHOD

constexpr binding::MethodBlock kBlock{kMethods, {}, {}};
binding::RegisterMethodBlock methods_record(expression_class, kBlock);

}  // namespace
}  // namespace bq::python
