// The logical operators: `!` on truth values, `&& || ^ diff` on two truth values or two sets
// (streams). An element of a set that fits no case is retried as the set's element type; every
// failing rule application adds its frame, so a failed retry shows the resolved operands first.
#include "ast/dictionary.h"
#include "ast/operators.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/typing.h"
#include "typing/logical.h"
#include "typing/normalize.h"

namespace bq::typing {

namespace {

using Frame = diagnostics::TypingFrame;
using Message = diagnostics::TypeErrorMessage;

Type check_to_bool(const Type& operand, ast::UnaryLogicalOp op, const ast::SrcSpan& loc);

// Works by mutual recursion with check_to_bool: a set element that is not itself a truth value
// goes back through the wrapper as its element type. For an element of a set of truth values, the
// first pass fails the Bool test, the second passes it, and the result is plain bool.
Type to_bool_case(const Type& operand, ast::UnaryLogicalOp op, const ast::SrcSpan& loc) {
  const Type normal = normalize_type_default(operand);
  if (normal.is<Type::Bool>()) return bool_type();
  Type resolved = normal;
  // Recursing only when something was resolved is what ends the retries. Going through
  // check_to_bool rather than this function gives the retry a frame of its own.
  if (resolve_element_of_set(resolved)) return check_to_bool(resolved, op, loc);
  std::string kind = "logical operator ";
  ast::write_not_op(kind);
  // The error names the normal form, while the frame added by check_to_bool names the operand as
  // it was passed in.
  raise_type_error({Message::InstanceNotFound{std::move(kind), type_ref(normal), loc}});
}

Type check_to_bool(const Type& operand, ast::UnaryLogicalOp op, const ast::SrcSpan& loc) {
  try {
    return to_bool_case(operand, op, loc);
  } catch (TypingFailure& failure) {
    // The failure is caught by reference and rethrown with a bare throw, so the frame pushed here
    // stays on the same error as it unwinds through outer levels.
    failure.error.push_item(Frame{Frame::CheckUnaryLogicalOp{type_ref(operand), op, loc}});
    throw;
  }
}

LogicalJoin type_binary_logical(const Type& lhs, const Type& rhs, ast::BinaryLogicalOp op,
                                const ast::SrcSpan& loc);

LogicalJoin binary_logical_case(const Type& lhs, const Type& rhs, ast::BinaryLogicalOp op,
                                const ast::SrcSpan& loc) {
  const Type l = normalize_type_default(lhs);
  const Type r = normalize_type_default(rhs);
  // The join is tried on the normal forms before any element is resolved, so operands that already
  // fit are never replaced by their element types.
  auto joined = join_logical_types(l, r, op, loc);
  if (joined) return std::move(*joined);
  Type l2 = l;
  Type r2 = r;
  // Both sides are resolved before either flag is tested. Calling them inside the `||` would skip
  // the right operand whenever the left one changed, and the retry would then see only one side
  // resolved.
  const bool changed_l = resolve_element_of_set(l2);
  const bool changed_r = resolve_element_of_set(r2);
  if (changed_l || changed_r) return type_binary_logical(l2, r2, op, loc);
  // Nothing was left to resolve, so the join's own error is raised, describing the operands of
  // this level.
  throw TypingFailure{std::move(joined.error()), nullptr};
}

LogicalJoin type_binary_logical(const Type& lhs, const Type& rhs, ast::BinaryLogicalOp op,
                                const ast::SrcSpan& loc) {
  try {
    return binary_logical_case(lhs, rhs, op, loc);
  } catch (TypingFailure& failure) {
    failure.error.push_item(
        Frame{Frame::CheckBinaryLogicalOp{type_ref(lhs), type_ref(rhs), op, loc}});
    throw;
  }
}

LogicalOutcome dispatch_binary_logical(const Type& lhs, const Type& rhs, ast::BinaryLogicalOp op,
                                       const ast::SrcSpan& loc) {
  LogicalJoin joined = type_binary_logical(lhs, rhs, op, loc);
  // The evidence depends only on whether the join was made on sets or on truth values; the
  // operator itself is not recorded in it.
  return {std::move(joined.type), ast::make_dictionary(binary_logical_dict(joined.on_sets))};
}

}  // namespace

LogicalOutcome dispatch_check_to_bool(const Type& operand, ast::UnaryLogicalOp op,
                                      const ast::SrcSpan& loc) {
  // One fixed dictionary is enough, because check_to_bool returns only for a truth value and
  // throws otherwise.
  return {check_to_bool(operand, op, loc), ast::make_dictionary(UnaryLogicalDict::Bool)};
}

ExprRef infer_unary_logical(const InferCtx& ctx, const LatexNode::OverloadedUnaryLogical& node) {
  ExprRef arg = raising::infer_type(ctx.env, node.arg);
  // The operator's own span is passed for errors, whereas the typed node below takes the span of
  // the whole expression.
  LogicalOutcome result =
      dispatch_check_to_bool(recorded_type(*arg), node.operator_.inner, node.operator_.src_span);
  // The operand was inferred from the environment alone; arguments pending in ctx concern the
  // operator's result and are dealt with here.
  SharedType type = supertype_step(ctx, SharedType(std::move(result.type)));
  return typed_node(Expr::OverloadedUnaryLogical{node.operator_, std::move(arg),
                                                 with_type_and_dictionary(
                                                     *type, std::move(result.evidence), node.ext)},
                    ctx.span());
}

ExprRef infer_binary_logical(const InferCtx& ctx, const LatexNode::OverloadedBinaryLogical& node) {
  // The left operand is inferred first, so when both are ill-typed the left one's failure is
  // raised.
  ExprRef lhs = raising::infer_type(ctx.env, node.lhs);
  ExprRef rhs = raising::infer_type(ctx.env, node.rhs);
  LogicalOutcome result = dispatch_binary_logical(recorded_type(*lhs), recorded_type(*rhs),
                                                  node.operator_.inner, node.operator_.src_span);
  SharedType type = supertype_step(ctx, SharedType(std::move(result.type)));
  return typed_node(Expr::OverloadedBinaryLogical{node.operator_, std::move(lhs), std::move(rhs),
                                                  with_type_and_dictionary(
                                                      *type, std::move(result.evidence), node.ext)},
                    ctx.span());
}

}  // namespace bq::typing
