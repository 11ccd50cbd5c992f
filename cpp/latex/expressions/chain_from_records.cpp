// A left chain ((base op t1) op t2) ... op tn renders as base, then each operator and term in
// turn: the Add and Sub branches of the walk (operators.cpp) give an operand on the left level
// 6, never parenthesised, and a right operand at 6 (+) or 7 (-), parenthesised when it leads with
// a minus sign; at level 0 the chain itself takes no parentheses. The refinement leaves such a
// chain as written only when no rule of its constant combining applies: no term is a constant
// alone (constants would merge), no literal is negative, -0.0, infinite or NaN (signs would move
// into the operators), and the base is a literal of the same kind. Anything else gives up to the
// expansion, as do typed sums and nodes that carry LaTeX of their own.
#include "latex/expressions/chain_from_records.h"

#include <cmath>
#include <utility>
#include <vector>

#include "ast/expr.h"
#include "ast/term_sum.h"
#include "egraph/tree/to_bq_expr.h"
#include "latex/expressions/numbers.h"
#include "support/text_budget.h"

namespace bq::latex {

namespace {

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

// A product of a term (at most three leaves): every literal in it plain. Elements (subscripts
// of free names by integer literals, what a template allows) are taken as they are.
template <class P>
bool plain_product(const ast::AstExpr<P>& node) {
  using N = ast::AstExpr<P>;
  if (node.ext().custom_latex()) return false;
  if (const auto* lit = node.template get_if<typename N::Literal>()) return plain_literal<P>(*lit);
  if (const auto* bin = node.template get_if<typename N::OverloadedBinaryNumeric>())
    return bin->operator_.inner == ast::BinaryNumericOp::Mul && plain_product(bin->lhs->inner) &&
           plain_product(bin->rhs->inner);
  return true;
}

}  // namespace

template <class P>
std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<P>& expr,
                                                  const LatexConversionEnv& env) {
  using N = ast::AstExpr<P>;
  const auto* node = expr.template get_if<typename N::TermSum>();
  if (node == nullptr || node->sum->form != ast::TermSumForm::Chain || !node->sum->base)
    return std::nullopt;
  const ast::ExprRef<P>& base = *node->sum->base;
  const auto* base_literal = base->inner.template get_if<typename N::Literal>();
  if (base_literal == nullptr || !plain_literal<P>(*base_literal) ||
      base->inner.ext().custom_latex())
    return std::nullopt;
  // First the records are checked, so that nothing is converted for a chain that gives up.
  {
    ast::TermSumTerms<P> terms(*node, ast::SrcSpan{});
    while (std::optional<ast::SumTerm<P>> term = terms.next()) {
      const ast::BinaryNumericOp op = term->op.inner;
      if (op != ast::BinaryNumericOp::Add && op != ast::BinaryNumericOp::Sub) return std::nullopt;
      if (term->add_ext && term->add_ext->custom_latex()) return std::nullopt;
      if (term->term->inner.template get_if<typename N::Literal>() ||
          !plain_product(term->term->inner))
        return std::nullopt;
    }
  }
  std::vector<LatexNode> parts;
  parts.reserve(2 * node->sum->count + 1);
  // What the conversion of the tree would count: each adding node and the nodes of each operand.
  support::charge_text(node->sum->count);
  parts.push_back(render_latex_expr(egraph::expression_to_bq_expr_5(base->inner, env), env, 6));
  ast::TermSumTerms<P> terms(*node, ast::SrcSpan{});
  while (std::optional<ast::SumTerm<P>> term = terms.next()) {
    const bool add = term->op.inner == ast::BinaryNumericOp::Add;
    LatexNode right = render_latex_expr(egraph::expression_to_bq_expr_5(term->term->inner, env),
                                        env, add ? 6 : 7);
    parts.push_back(ast::latex_text_from_str(add ? "+" : "-"));
    const bool signed_right = latex_leads_with_minus(right);
    parts.push_back(latex_parens_if(signed_right, std::move(right)));
  }
  return latex_concat_node(std::move(parts));
}

template std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<ast::LatexPhase>&,
                                                           const LatexConversionEnv&);

}  // namespace bq::latex
