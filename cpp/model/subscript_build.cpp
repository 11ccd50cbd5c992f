/*
 * Copies the index references into a list owned by the new node and moves the array and extension
 * in; an empty span gives a node without subscripts.
 */
#include "model/subscript_build.h"

namespace bq::model {

typing::ExprRef build_subscript_expression(typing::ExprRef array,
                                           std::span<const typing::ExprRef> indices,
                                           ast::TypedExt ext) {
  ast::SubscriptItems<ast::TypedPhase> subscripts(indices.begin(), indices.end());
  return ast::located_expr<ast::TypedPhase>(typing::Expr::Subscript{
      std::move(array), ast::located(std::move(subscripts)), std::move(ext)});
}

}  // namespace bq::model
