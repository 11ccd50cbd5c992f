/*
 * Turns operands into located expression nodes for the Python operators, methods and module
 * functions. Operand trees come in by value and are moved into the new node, and the CallSite
 * supplies the span that the outermost node carries. Builders that are handed raw Python objects
 * convert them first and return nullopt at the first failure. build_binary_numeric, and build_fold
 * without axes, first try a compact sum and build the general node when none comes back.
 */
#include "python/node_builders.h"

#include <utility>

#include "ast/build.h"
#include "ast/term_sum_builder.h"
#include "diagnostics/records/argument_error.h"
#include "python/expression_like.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

namespace build = ast::build;
using ast::located;
using ast::located_expr;

}  // namespace

// The operator nodes take the site's span at their last use rather than a copy of it: a span's
// cell is shared by an atomic count, and the operator slots read their site no more (a later
// read captures it again).
ExpressionTree build_unary_numeric(ast::UnaryNumericOp op, ExpressionTree arg, CallSite& site) {
  // Made in its own statement: take_span() gives the site's span away, and the order in which call
  // arguments are evaluated is not fixed, so a site.span() inside the call below could be read too
  // late.
  ast::Located<ast::UnaryNumericOp> located_op = located(op, site.span());
  return ast::node_in_cell<ast::LatexPhase, ast::LatexExpr::OverloadedUnaryNumeric>(
      site.take_span(), std::move(located_op), std::move(arg), ast::LaTeXMetadata{});
}

ExpressionTree build_bnot(ExpressionTree arg, CallSite& site) {
  const ast::SrcSpan& span = site.span();
  return located_expr(
      build::overloaded_unary_logical(located(ast::UnaryLogicalOp{}, span), std::move(arg)), span);
}

ExpressionTree build_binary_numeric(ast::BinaryNumericOp op, ExpressionTree lhs, ExpressionTree rhs,
                                    CallSite& site) {
  const ast::SrcSpan& span = site.span();
  ast::Located<ast::BinaryNumericOp> located_op = located(op, span);
  // Kept in the node, so that the additions above it need not count its operands again.
  ast::OperandCount operands;
  // lhs and rhs are passed without std::move, because the general node below still needs them when
  // chain_with_term returns nothing. `operands` is handed over by address and then stored in that
  // node; with compact sums off it keeps its initial value.
  if (ast::compact_sums_enabled()) {
    if (auto sum = ast::chain_with_term(located_op, lhs, rhs, span, &operands))
      return std::move(*sum);
  }
  // Built in its cell: a loop's term makes three or four, each moved once less.
  return ast::node_in_cell<ast::LatexPhase, ast::LatexExpr::OverloadedBinaryNumeric>(
      site.take_span(),  // `span` is read no more
      std::move(located_op), std::move(lhs), std::move(rhs), ast::LaTeXMetadata{}, operands);
}

ExpressionTree build_binary_logical(ast::BinaryLogicalOp op, ExpressionTree lhs, ExpressionTree rhs,
                                    CallSite& site) {
  const ast::SrcSpan& span = site.span();
  return located_expr(
      build::overloaded_binary_logical(located(op, span), std::move(lhs), std::move(rhs)), span);
}

ExpressionTree build_power(ExpressionTree base, ExpressionTree exponent, MaybeTree modulo,
                           CallSite& site) {
  // The operator is located without a span. For pow(x, 3, 5) the Pow node of x and 3 becomes the
  // left operand of a Rem node with 5, and only that Rem node gets the site.
  ast::LatexExpr node = build::overloaded_binary_numeric(located(ast::BinaryNumericOp::Pow),
                                                         std::move(base), std::move(exponent));
  if (modulo) {
    node = build::overloaded_binary_numeric(located(ast::BinaryNumericOp::Rem),
                                            located_expr(std::move(node)), std::move(*modulo));
  }
  return located_expr(std::move(node), site.span());
}

ExpressionTree build_fold(ast::OverloadedFoldOp op, ExpressionTree operand,
                          std::optional<AxisList> axes, CallSite& site) {
  const ast::SrcSpan& span = site.span();
  // The operand is passed unmoved, since the general fold below still needs it when no compact sum
  // results.
  if (!axes && ast::compact_sums_enabled()) {
    if (auto sum = ast::list_term_sum(located(op), operand, span)) return std::move(*sum);
  }
  if (!axes)
    return located_expr(build::overloaded_numeric_fold(located(op), std::move(operand)), span);
  return located_expr(build::fold_tensor_like(located(op), std::move(operand), std::move(axes)),
                      span);
}

MaybeTree build_min_max(bool is_max, std::span<PyObject* const> args, std::optional<AxisList> axes,
                        CallSite& site) {
  const char* name = is_max ? "max" : "min";
  if (args.size() == 1) {
    MaybeTree operand = extract_expression_like(args[0], site);
    if (!operand) return std::nullopt;
    // The axes go along, so max(x) gives the numeric fold and max(x, axis=0) the tensor fold.
    return build_fold(is_max ? ast::OverloadedFoldOp::Max : ast::OverloadedFoldOp::Min,
                      std::move(*operand), std::move(axes), site);
  }
  if (args.size() == 2) {
    // Checked before either conversion, so a call with axes reports the axis error even when an
    // operand could not be converted.
    if (axes) {
      raise_argument_error({diagnostics::ArgumentErrorMessage::AxisWithBinaryFold{name}});
      return std::nullopt;
    }
    MaybeTree lhs = extract_expression_like(args[0], site);
    if (!lhs) return std::nullopt;
    MaybeTree rhs = extract_expression_like(args[1], site);
    if (!rhs) return std::nullopt;
    const auto op = is_max ? ast::BinaryNumericOp::Max : ast::BinaryNumericOp::Min;
    return located_expr(
        build::overloaded_binary_numeric(located(op), std::move(*lhs), std::move(*rhs)),
        site.span());
  }
  // Reached with no argument or with three or more, none of them converted.
  raise_argument_error({diagnostics::ArgumentErrorMessage::FoldArgumentCount{name}});
  return std::nullopt;
}

MaybeTree build_map(PyObject* func, ExpressionTree arg, CallSite& site) {
  MaybeTree lambda = extract_expression_like(func, site);
  if (!lambda) return std::nullopt;
  return located_expr(build::map(std::move(*lambda), std::move(arg)), site.span());
}

MaybeTree build_filter(PyObject* predicate, ExpressionTree operand, CallSite& site) {
  MaybeTree lambda = extract_expression_like(predicate, site);
  if (!lambda) return std::nullopt;
  return located_expr(build::filter(std::move(*lambda), std::move(operand)), site.span());
}

MaybeTree build_flat_map(PyObject* func, ExpressionTree arg, CallSite& site) {
  MaybeTree lambda = extract_expression_like(func, site);
  if (!lambda) return std::nullopt;
  return located_expr(build::flat_map(std::move(*lambda), std::move(arg)), site.span());
}

MaybeTree build_roll(ExpressionTree array, PyObject* shift, std::optional<std::uint64_t> axis,
                     CallSite& site) {
  // Only the shift is converted here; an axis of nullopt is passed on to build::roll as it is.
  MaybeTree offset = extract_expression_like(shift, site);
  if (!offset) return std::nullopt;
  return located_expr(build::roll(std::move(array), std::move(*offset), axis), site.span());
}

ExpressionTree build_stream_node(StreamNode kind, ExpressionTree operand, CallSite& site) {
  // The lambda lets one variable be initialised from a switch; operand is captured by reference
  // and moved in exactly one branch. kUnique leaves the switch and is built after it, so that
  // every path returns a value. A kind added to StreamNode needs its own case, or it would build
  // unique too.
  ast::LatexExpr node = [&] {
    switch (kind) {
      case StreamNode::kRows:
        return build::rows(std::move(operand));
      case StreamNode::kIndices:
        return build::indices(std::move(operand));
      case StreamNode::kEnumerate:
        return build::enumerate(std::move(operand));
      case StreamNode::kNDEnumerate:
        return build::nd_enumerate(std::move(operand));
      case StreamNode::kToStream:
        return build::to_stream(std::move(operand));
      case StreamNode::kUnique:
        break;
    }
    return build::unique(std::move(operand));
  }();
  return located_expr(std::move(node), site.span());
}

ExpressionTree build_dict_op(ast::DictOpKind op, ExpressionTree dict, CallSite& site) {
  return located_expr(build::dict_op(located(op), std::move(dict)), site.span());
}

}  // namespace bq::python
