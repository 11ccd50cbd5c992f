// The inference core: the dispatch on the node kind, the application check of kinds that are
// never functions, and the final supertype step. The kinds live in the infer_*.cpp files.
#include "ast/deep_recursion.h"
#include "diagnostics/records/type_error.h"
#include "support/internal_error.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/shared_nodes.h"

namespace bq::typing {

// Reads the `type_` field that the recorded extension of each node kind carries, whichever kind
// this is; a node kind whose extension lacks that field does not compile here. The result refers
// into `expr`, so it must not outlive the node.
const SharedType& recorded_type_cell(const LocatedExpr& expr) {
  return std::visit([](const auto& ext) -> const SharedType& { return ext.type_; },
                    expr.inner.ext());
}

// Returns a handle of its own on the type cell, for callers such as error fields that keep the
// type after they let go of the node.
SharedType recorded_shared_type(const LocatedExpr& expr) { return recorded_type_cell(expr); }

// Callers run this before typing any child, so a tuple applied to arguments is reported as a
// non-function even when one of its components would fail too.
void application_check(const InferCtx& ctx, const char* text) {
  if (ctx.args.empty()) return;
  raise_type_error(
      {diagnostics::TypeErrorMessage::ExpectedFunction{text, ctx.args.to_refs(), ctx.span()}});
}

// With no pending arguments and a type that is no arrow, the same cell comes back and nothing is
// allocated. An arrow goes through `infer_supertype` even without arguments, and pending arguments
// send any type there.
SharedType supertype_step(const InferCtx& ctx, SharedType type) {
  if (ctx.args.empty() && !type->is<Type::Arrow>()) return type;
  return SharedType(infer_supertype(ctx.args, *type, ctx.span()));
}

namespace {

// Each case number must stay paired with the alternative that has this tag: `get_if` gives null
// for any other alternative, and the result is dereferenced unchecked. A new node kind needs its
// own case here.
ExprRef infer_by_kind(const InferCtx& ctx) {
  using L = LatexNode;
  const LatexNode& node = ctx.expr->inner;
  switch (node.tag()) {
    case 0:
      return infer_literal(ctx, *node.get_if<L::Literal>());
    case 1:
      return infer_free_var(ctx, *node.get_if<L::FVar>());
    case 2:
      return infer_bound_var(ctx, *node.get_if<L::BVar>());
    case 3:
      return infer_sig(ctx, *node.get_if<L::Sig>());
    case 4:
      return infer_tuple(ctx, *node.get_if<L::Tuple>());
    case 5:
      return infer_list(ctx, *node.get_if<L::List>());
    case 6:
      return infer_dict(ctx, *node.get_if<L::Dict>());
    case 7:
      return infer_slice(ctx, *node.get_if<L::Slice>());
    case 8:
      return infer_lam(ctx, *node.get_if<L::Lam>());
    case 9:
      return infer_app(ctx, *node.get_if<L::App>());
    case 10:
      return infer_iter_category_labels(ctx, *node.get_if<L::IterCategoryLabels>());
    case 11:
      return infer_category_label_count(ctx, *node.get_if<L::CategoryLabelCount>());
    case 12:
      return infer_shape_op(ctx, *node.get_if<L::OverloadedShapeOp>());
    case 13:
      return infer_unary_numeric(ctx, *node.get_if<L::OverloadedUnaryNumeric>());
    case 14:
      return infer_unary_logical(ctx, *node.get_if<L::OverloadedUnaryLogical>());
    case 15:
      return infer_binary_logical(ctx, *node.get_if<L::OverloadedBinaryLogical>());
    case 16:
      return infer_binary_numeric(ctx, *node.get_if<L::OverloadedBinaryNumeric>());
    case 17:
      return infer_comparison(ctx, *node.get_if<L::OverloadedComparison>());
    case 18:
      return infer_numeric_fold(ctx, *node.get_if<L::OverloadedNumericFold>());
    case 19:
      return infer_fold_tensor_like(ctx, *node.get_if<L::FoldTensorLike>());
    case 20:
      return infer_map(ctx, *node.get_if<L::Map>());
    case 21:
      return infer_roll(ctx, *node.get_if<L::Roll>());
    case 22:
      return infer_filter(ctx, *node.get_if<L::Filter>());
    case 23:
      return infer_flat_map(ctx, *node.get_if<L::FlatMap>());
    case 24:
      return infer_rows(ctx, *node.get_if<L::Rows>());
    case 25:
      return infer_indices(ctx, *node.get_if<L::Indices>());
    case 26:
      return infer_enumerate(ctx, *node.get_if<L::Enumerate>());
    case 27:
      return infer_nd_enumerate(ctx, *node.get_if<L::NDEnumerate>());
    case 28:
      return infer_subscript(ctx, *node.get_if<L::Subscript>());
    case 29:
      return infer_to_stream(ctx, *node.get_if<L::ToStream>());
    case 30:
      return infer_unique(ctx, *node.get_if<L::Unique>());
    case 31:
      return infer_dict_op(ctx, *node.get_if<L::DictOp>());
    case 32:
      return infer_range(ctx, *node.get_if<L::Range>());
    case 33:
      return infer_gen_array(ctx, *node.get_if<L::GenArray>());
    case 34:
      return infer_gen_dict(ctx, *node.get_if<L::GenDict>());
    case 35:
      return infer_term_sum(ctx, *node.get_if<L::TermSum>());
    case 36:
      return infer_text_list(ctx, *node.get_if<L::TextList>());
    default:
      support::throw_internal_error("unknown expression kind in type inference");
  }
}

}  // namespace

namespace {

ExprRef infer_kept_when_shared(TypingEnv& env, const LatexExprRef& expr, const PendingArgs& args) {
  const InferCtx ctx{env, expr, args};
  // Pending arguments take part in the resulting type (see `supertype_step`), so a typing made
  // under them must neither be stored for nor answered from the memo, whose key is built from the
  // environment and the expression alone.
  if (!args.empty()) return infer_by_kind(ctx);
  const auto key = SharedNodeMemo::key_of(env, expr);
  if (!key) return infer_by_kind(ctx);
  if (const ExprRef* typed = env.shared_nodes->find(*key)) return *typed;
  // A failure leaves by exception before `keep`, so only successful typings are stored, and a
  // shared node that fails is typed again when it is next met.
  ExprRef typed = infer_by_kind(ctx);
  env.shared_nodes->keep(*key, typed);
  return typed;
}

}  // namespace

ExprRef infer_type_impl(TypingEnv& env, const LatexExprRef& expr, const PendingArgs& args) {
  // Both guards are set up before any typing and cover the whole descent into the children. `done`
  // sees only a successful result; when a failure passes through, the scope is just destroyed.
  ast::RecursionStep step;
  SharedNodeScope scope(env);
  return scope.done(infer_kept_when_shared(env, expr, args));
}

}  // namespace bq::typing
