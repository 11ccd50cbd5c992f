// The parts of an expression that the refinement leaves as written: literals with no sign to
// move, names and elements of names, products of those. The records roads and the road of a
// plain term (plain_term.h) decide from them what they may render without the refinement.
#pragma once

#include <cmath>

#include "ast/expr.h"
#include "egraph/tree/latex_binding.h"

namespace bq::latex {

template <class P>
bool has_custom_latex(const ast::AstExpr<P>& node) {
  return egraph::node_latex_metadata(node).custom_latex().has_value();
}

// A literal the refinement leaves alone: no sign to move, nothing to combine with.
template <class P>
bool plain_literal(const typename ast::AstExpr<P>::Literal& lit) {
  using V = ast::LiteralValue<P>;
  const auto& value = lit.literal.inner;
  if (const auto* i = value.template get_if<typename V::Integer>()) return i->value.inner >= 0;
  if (const auto* f = value.template get_if<typename V::Float>()) {
    const double d = f->value.inner;
    return std::isfinite(d) && !std::signbit(d);
  }
  return false;
}

// A free name subscripted by integer literals that are not negative (`x[i, j]` written with
// numbers), without LaTeX of its own.
template <class P>
bool plain_element(const typename ast::AstExpr<P>::Subscript& sub) {
  using N = ast::AstExpr<P>;
  if (has_custom_latex(sub.body->inner) || !sub.body->inner.template is<typename N::FVar>())
    return false;
  for (const ast::ExprRef<P>& index : sub.subscripts.inner) {
    const auto* lit = index->inner.template get_if<typename N::Literal>();
    if (lit == nullptr || has_custom_latex(index->inner) ||
        !lit->literal.inner.template get_if<typename ast::LiteralValue<P>::Integer>() ||
        !plain_literal<P>(*lit))
      return false;
  }
  return true;
}

// A base the refinement leaves as written and that no rule joins with the first term: a plain
// literal, a free name, a free name subscripted by integer literals that are not negative, or
// a product of those.
template <class P>
bool plain_base(const ast::AstExpr<P>& node) {
  using N = ast::AstExpr<P>;
  if (has_custom_latex(node)) return false;
  if (const auto* lit = node.template get_if<typename N::Literal>()) return plain_literal<P>(*lit);
  if (node.template is<typename N::FVar>()) return true;
  if (const auto* sub = node.template get_if<typename N::Subscript>())
    return plain_element<P>(*sub);
  if (const auto* bin = node.template get_if<typename N::OverloadedBinaryNumeric>())
    return bin->operator_.inner == ast::BinaryNumericOp::Mul && plain_base(bin->lhs->inner) &&
           plain_base(bin->rhs->inner);
  return false;
}

}  // namespace bq::latex
