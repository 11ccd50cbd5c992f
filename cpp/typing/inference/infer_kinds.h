// The kinds of the inference core, one function per expression variant, and the steps they
// share. Internal to the checker.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "typing/inference/cores.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {

using LatexNode = ast::AstExpr<ast::LatexPhase>;

// One step of the inference: the node, the environment and the pending argument types.
struct InferCtx {
  TypingEnv& env;
  const LatexExprRef& expr;
  const PendingArgs& args;

  const ast::SrcSpan& span() const { return expr->src_span; }
  const ast::LaTeXMetadata& meta() const { return expr->inner.ext(); }
};

// The type recorded on a typed node, shared; and its cell where the node holds it.
SharedType recorded_shared_type(const LocatedExpr& expr);
const SharedType& recorded_type_cell(const LocatedExpr& expr);
// The same for a node known to be of one alternative (one just built), read without a dispatch
// on the node's kind.
template <class Alternative>
const SharedType& built_type_cell(const LocatedExpr& typed) {
  return std::visit([](const auto& ext) -> const SharedType& { return ext.type_; },
                    std::get<Alternative>(typed.inner.node).ext);
}
// Kinds that are never functions fail at once under pending arguments.
void application_check(const InferCtx& ctx, const char* text);
// The supertype step under the pending arguments (unchanged without them, unless a function).
SharedType supertype_step(const InferCtx& ctx, SharedType type);

ExprRef infer_literal(const InferCtx& ctx, const LatexNode::Literal& node);
// The cells a typed literal shares with others, which it records: the spans of its node and of
// its value, and its value's own type (a number's or a bool's node type too). The literals of a
// long list are typed on several threads, each with cells of its own (copies, equal to the nodes'),
// so that they share no count.
struct LiteralCells {
  const ast::SrcSpan& span;
  const ast::SrcSpan& literal_span;
  const ast::Rc<Type>& own_type;
};
// A literal typed without pending arguments, `name` the symbol of its text when it is a string:
// it reads nothing but the node.
ExprRef typed_literal(const LatexNode::Literal& node, support::Symbol name, LiteralCells cells);
ExprRef infer_free_var(const InferCtx& ctx, const LatexNode::FVar& node);
ExprRef infer_bound_var(const InferCtx& ctx, const LatexNode::BVar& node);
ExprRef infer_iter_category_labels(const InferCtx& ctx, const LatexNode::IterCategoryLabels& node);
ExprRef infer_category_label_count(const InferCtx& ctx, const LatexNode::CategoryLabelCount& node);
ExprRef infer_tuple(const InferCtx& ctx, const LatexNode::Tuple& node);
ExprRef infer_list(const InferCtx& ctx, const LatexNode::List& node);
// A list of string literals kept as its texts, typed as the List it stands for, kept compact.
ExprRef infer_text_list(const InferCtx& ctx, const LatexNode::TextList& node);
ExprRef infer_dict(const InferCtx& ctx, const LatexNode::Dict& node);
ExprRef infer_slice(const InferCtx& ctx, const LatexNode::Slice& node);
ExprRef infer_sig(const InferCtx& ctx, const LatexNode::Sig& node);
ExprRef infer_lam(const InferCtx& ctx, const LatexNode::Lam& node);
ExprRef infer_app(const InferCtx& ctx, const LatexNode::App& node);
ExprRef infer_shape_op(const InferCtx& ctx, const LatexNode::OverloadedShapeOp& node);
ExprRef infer_unary_numeric(const InferCtx& ctx, const LatexNode::OverloadedUnaryNumeric& node);
ExprRef infer_binary_numeric(const InferCtx& ctx, const LatexNode::OverloadedBinaryNumeric& node);
// What inference gives for `expr`, a chain of numeric nodes on the left whose tree `expr` alone
// holds, taken apart as it is typed: each level's node goes on the way down, and its right
// operand once typed on the way up, so that the tree and its typed form are not held whole at
// once. The running typing call's memo (shared_nodes.h) is installed. Nothing, `expr` as it
// was, when the root goes no level down on the left; else `expr` is left null, and a failure
// (raised as any) leaves the tree in pieces, with frames that show the pieces.
std::optional<ExprRef> infer_left_chain_taking(TypingEnv& env, LatexExprRef& expr);
using UnaryNumericNode = LatexNode::OverloadedUnaryNumeric;
using BinaryNumericNode = LatexNode::OverloadedBinaryNumeric;
// A numeric node whose operands are typed already, as its inference types it then.
ExprRef typed_unary_numeric(const InferCtx& ctx, const UnaryNumericNode& node, ExprRef arg);
ExprRef typed_binary_numeric(const InferCtx& ctx, const BinaryNumericNode& node, ExprRef lhs,
                             ExprRef rhs);
// The same for operands whose recorded type cells the caller holds (`lhs_type` that of `lhs`,
// `rhs_type` that of `rhs`): a node of two scalars reads them without going through the nodes.
ExprRef typed_binary_numeric_of_cells(const InferCtx& ctx, const BinaryNumericNode& node,
                                      ExprRef&& lhs, const SharedType& lhs_type, ExprRef&& rhs,
                                      const SharedType& rhs_type);
// An operand of a numeric node typed as raising::infer_type types it (infer_operands.cpp).
ExprRef infer_operand(TypingEnv& env, const LatexExprRef& expr);
ExprRef infer_numeric_fold(const InferCtx& ctx, const LatexNode::OverloadedNumericFold& node);
ExprRef infer_fold_tensor_like(const InferCtx& ctx, const LatexNode::FoldTensorLike& node);
ExprRef infer_subscript(const InferCtx& ctx, const LatexNode::Subscript& node);
// A subscript of a declared array by one to four number literals, under no pending argument:
// the rule's outcome is then a function of the array's declared type and of the literals'
// types, and each kind of number literal has one type cell (literals.h), so the cells are the
// key. The outcome is kept only when it is a scalar, which no supertype step changes.
struct LiteralSubscriptKey {
  const SharedType* array = nullptr;  // the declared type
  // The literals' type cells, the first `count` only read: left unset past them (a term's
  // check makes two keys, whose zeroing was a tenth of the check).
  std::array<const SharedType*, 4> indices;
  std::uint8_t count = 0;
};
// `node` typed as infer_subscript types it when served_by_last_known (last_known_subscript.h)
// found `key`.
ExprRef subscript_of_last_known(const InferCtx& ctx, const LatexNode::Subscript& node,
                                const LiteralSubscriptKey& key);
ExprRef infer_comparison(const InferCtx& ctx, const LatexNode::OverloadedComparison& node);
ExprRef infer_unary_logical(const InferCtx& ctx, const LatexNode::OverloadedUnaryLogical& node);
ExprRef infer_binary_logical(const InferCtx& ctx, const LatexNode::OverloadedBinaryLogical& node);
// The rule of logical negation (shared with checking): `bool`, and its evidence.
struct LogicalOutcome {
  Type type;
  ast::DictionaryRef evidence;
};
LogicalOutcome dispatch_check_to_bool(const Type& operand, ast::UnaryLogicalOp op,
                                      const ast::SrcSpan& loc);
ExprRef infer_to_stream(const InferCtx& ctx, const LatexNode::ToStream& node);
ExprRef infer_unique(const InferCtx& ctx, const LatexNode::Unique& node);
ExprRef infer_dict_op(const InferCtx& ctx, const LatexNode::DictOp& node);
// The typed dictionary of a view and the view's stream type (shared with checking).
struct DictView {
  ExprRef dict;
  Type type;
};
DictView infer_dict_view(TypingEnv& env, const LatexNode::DictOp& node);
ExprRef infer_gen_array(const InferCtx& ctx, const LatexNode::GenArray& node);
ExprRef infer_gen_dict(const InferCtx& ctx, const LatexNode::GenDict& node);
// Whether a type may key a dictionary: labels, strings, static integers and tuples of them.
void check_index_type(const Type& type, const diagnostics::MismatchedTerm& term,
                      const ast::SrcSpan& loc);
ExprRef infer_rows(const InferCtx& ctx, const LatexNode::Rows& node);
ExprRef infer_indices(const InferCtx& ctx, const LatexNode::Indices& node);
ExprRef infer_enumerate(const InferCtx& ctx, const LatexNode::Enumerate& node);
ExprRef infer_nd_enumerate(const InferCtx& ctx, const LatexNode::NDEnumerate& node);
ExprRef infer_map(const InferCtx& ctx, const LatexNode::Map& node);
ExprRef infer_roll(const InferCtx& ctx, const LatexNode::Roll& node);
ExprRef infer_filter(const InferCtx& ctx, const LatexNode::Filter& node);
ExprRef infer_flat_map(const InferCtx& ctx, const LatexNode::FlatMap& node);
ExprRef infer_range(const InferCtx& ctx, const LatexNode::Range& node);
ExprRef infer_term_sum(const InferCtx& ctx, const LatexNode::TermSum& node);

// The rules of the nodes a compact sum stands for, over types already inferred: what
// infer_binary_numeric, infer_numeric_fold and infer_list record before their supertype step.
struct RuleOutcome {
  Type type;
  ast::DictionaryRef evidence;
};
RuleOutcome binary_numeric_rule(const Type& lhs, const Type& rhs, ast::BinaryNumericOp op,
                                const ast::SrcSpan& loc);
RuleOutcome unary_numeric_rule(const Type& operand, ast::UnaryNumericOp op,
                               const ast::SrcSpan& loc);
RuleOutcome numeric_fold_rule(const TypingEnv& env, const Type& set, ast::OverloadedFoldOp op,
                              const ast::SrcSpan& loc);
// The type of a list literal of `count` elements whose types join to `joined`.
Type list_literal_type(Type joined, std::int64_t count);

// The variable of an open binder a bound variable stands for, or null.
const TypingEnv::OpenVar* open_bound_var(const TypingEnv& env, ast::BoundVar var);

}  // namespace bq::typing
