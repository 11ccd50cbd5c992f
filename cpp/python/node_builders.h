// The shared bodies of the expression API: one builder per Python name, used alike by the
// methods of Expression, the operator slots and the module functions. Each takes its operands
// as trees (shared, never copied), builds one node with empty LaTeX metadata located at the
// call site, and returns it; builders that convert Python objects themselves return nullopt
// with the Python error set on failure.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ast/operators.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

using MaybeTree = std::optional<ExpressionTree>;

ExpressionTree build_unary_numeric(ast::UnaryNumericOp op, ExpressionTree arg, CallSite& site);
ExpressionTree build_bnot(ExpressionTree arg, CallSite& site);
ExpressionTree build_binary_numeric(ast::BinaryNumericOp op, ExpressionTree lhs, ExpressionTree rhs,
                                    CallSite& site);
ExpressionTree build_binary_logical(ast::BinaryLogicalOp op, ExpressionTree lhs, ExpressionTree rhs,
                                    CallSite& site);
// x ** y, and (x ** y) % m with a modulo: only the outermost node carries the call site.
ExpressionTree build_power(ExpressionTree base, ExpressionTree exponent, MaybeTree modulo,
                           CallSite& site);

// The fold of sum, prod, min and max over one operand: OverloadedNumericFold without axes,
// FoldTensorLike with them.
ExpressionTree build_fold(ast::OverloadedFoldOp op, ExpressionTree operand,
                          std::optional<AxisList> axes, CallSite& site);

// min and max over unconverted positional arguments: one gives the fold, two the binary node
// (AxisWithBinaryFold when axes are given), any other count FoldArgumentCount.
MaybeTree build_min_max(bool is_max, std::span<PyObject* const> args, std::optional<AxisList> axes,
                        CallSite& site);

// Builders taking a Python callable, turned into a lambda by the ExpressionLike conversion.
MaybeTree build_map(PyObject* func, ExpressionTree arg, CallSite& site);
MaybeTree build_filter(PyObject* predicate, ExpressionTree operand, CallSite& site);
MaybeTree build_flat_map(PyObject* func, ExpressionTree arg, CallSite& site);
// roll converts its shift itself.
MaybeTree build_roll(ExpressionTree array, PyObject* shift, std::optional<std::uint64_t> axis,
                     CallSite& site);

// One-operand stream and collection nodes.
enum class StreamNode { kRows, kIndices, kEnumerate, kNDEnumerate, kToStream, kUnique };
ExpressionTree build_stream_node(StreamNode kind, ExpressionTree operand, CallSite& site);
ExpressionTree build_dict_op(ast::DictOpKind op, ExpressionTree dict, CallSite& site);
// shape() and len_at(axis), with the custom LaTeX text they render as.
ExpressionTree build_shape_op(ast::ShapeOp op, ExpressionTree operand,
                              const std::optional<std::string>& latex, CallSite& site);

// The one-operand builders above in the form `ExpressionTree(ExpressionTree, CallSite&)`, one
// instance per operator, for the tables of methods and functions.
template <ast::UnaryNumericOp Op>
ExpressionTree unary_numeric_body(ExpressionTree operand, CallSite& site) {
  return build_unary_numeric(Op, std::move(operand), site);
}
template <StreamNode Kind>
ExpressionTree stream_node_body(ExpressionTree operand, CallSite& site) {
  return build_stream_node(Kind, std::move(operand), site);
}
template <ast::DictOpKind Op>
ExpressionTree dict_op_body(ExpressionTree dict, CallSite& site) {
  return build_dict_op(Op, std::move(dict), site);
}

// The indices of a subscript key: one per element of a list, tuple or other sequence key (a
// str is refused), one for any other key. `located`: the indices already stand at the spans of
// their own texts (an integer key, made there).
struct SubscriptIndices {
  ast::SubscriptItems<ast::LatexPhase> items;
  bool located = false;
};
// Fills the empty `indices` where the caller holds them (they are inline, and moved once, into
// the node); false with the conversion error set.
bool subscript_indices(PyObject* key, CallSite& site, SubscriptIndices& indices);
// body[indices] at the call site; when the source of the call can be read, each index gets the
// span of its own text.
ExpressionTree build_subscript(ExpressionTree body, SubscriptIndices&& indices, CallSite& site);
// body[key] for an int `key` of the small value `index` (an item's `y[j]`): the node made last
// at this site for this body and index when it is kept (python/recent_subscripts.h), else the one
// build_subscript makes; nullopt with the error set.
std::optional<ExpressionTree> recent_item_subscript(ExpressionTree body, PyObject* key,
                                                    std::int64_t index, CallSite& site);
// The same for a body the item keeps (`body` borrowed from it, copied only into a new node) at
// a site met before, whose span is `span` (borrowed from the capture's list).
std::optional<ExpressionTree> shared_item_subscript(const ExpressionTree& body, PyObject* key,
                                                    std::int64_t index, const ast::SrcSpan& span);

}  // namespace bq::python
