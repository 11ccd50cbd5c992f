// Inference of comparison nodes: both operands are inferred, left first, and the comparison
// rule gives the type and the evidence. The rule adds its own frames; this step adds none.
#include "ast/dictionary.h"
#include "typing/inference/comparison.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/typing.h"

namespace bq::typing {

ExprRef infer_comparison(const InferCtx& ctx, const LatexNode::OverloadedComparison& node) {
  application_check(ctx, "a comparison expression");
  const ast::Comparison<ast::LatexPhase>& comparison = node.comparison;
  ExprRef lhs = raising::infer_type(ctx.env, comparison.lhs);
  ExprRef rhs = raising::infer_type(ctx.env, comparison.rhs);
  ComparisonTyping result =
      raising::typed_comparison_overload(recorded_type(*lhs), recorded_type(*rhs),
                                         comparison.operator_.inner, comparison.operator_.src_span);
  SharedType type = supertype_step(ctx, SharedType(std::move(result.type)));
  return typed_node(
      Expr::OverloadedComparison{ast::Comparison<Phase>{
          comparison.operator_, std::move(lhs), std::move(rhs),
          with_type_and_dictionary(*type, ast::make_dictionary(std::move(result.evidence)),
                                   comparison.ext)}},
      ctx.span());
}

}  // namespace bq::typing
