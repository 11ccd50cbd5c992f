// Inference of comparison nodes: both operands are inferred, left first, and the comparison
// rule gives the type and the evidence. The rule adds its own frames; this step adds none.
#include "ast/dictionary.h"
#include "typing/inference/comparison.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

// The typed record of a comparison: the operands inferred, left first, and the rule's type and
// evidence.
ast::Comparison<Phase> type_comparison_expr(TypingEnv& env,
                                            const ast::Comparison<ast::LatexPhase>& comparison) {
  ExprRef lhs = raising::infer_type(env, comparison.lhs);
  ExprRef rhs = raising::infer_type(env, comparison.rhs);
  ComparisonTyping result =
      raising::typed_comparison_overload(recorded_type(*lhs), recorded_type(*rhs),
                                         comparison.operator_.inner, comparison.operator_.src_span);
  return ast::Comparison<Phase>{
      comparison.operator_, std::move(lhs), std::move(rhs),
      with_type_and_dictionary(std::move(result.type),
                               ast::make_dictionary(std::move(result.evidence)), comparison.ext)};
}

}  // namespace

// A comparison is a truth value or a comparison type, never a function: no supertype step.
ExprRef infer_comparison(const InferCtx& ctx, const LatexNode::OverloadedComparison& node) {
  application_check(ctx, "a comparison expression");
  return typed_node(Expr::OverloadedComparison{type_comparison_expr(ctx.env, node.comparison)},
                    ctx.span());
}

}  // namespace bq::typing
