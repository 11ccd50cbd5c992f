// Expressions of the engine-side language (the LaTeX extension of `BQExpr`) as LaTeX document
// nodes. `expression_to_latex` refines an expression on the engine first and renders what the
// refinement gives (the unrefined expression when the refinement fails); `render_latex_expr`
// is the walk itself, without refinement.
//
// Precedence levels: every expression is rendered at a level that says how strongly its
// context binds (0: nothing binds, a top-level expression, a function argument, a list item).
// A node wraps itself in \left( \right) when the level reaches its own threshold:
//   Or, Xor, Union 3 (operands at 2)   And, Intersect 4 (3)   comparisons 5 (4)
//   Add 7 (6, 6)   Sub, Diff 7 (6, 7)   not 7 (6)   negation 7 (7)   folds 7 (body 7, Prod 8)
//   Mul 8 (7, 7)   Rem 8 (7, 8)   Pow never (base 8, exponent 7)   App 11 (head 10)
//   Subscript 12 (base 11)   Slice 2   Sig 2   Lam 1; leaves and collections never.
// Combinations that would print alike for different trees, or not read as mathematics, get
// parentheses of their own: a product's right operand that is a remainder, a remainder's left
// operand that is a product, an operand of a disjunction that is an exclusive or (and the
// reverse), a negative number or a power of ten at level 8 and above (numbers.h), and a right
// operand that begins with a minus sign after +, -, \cdot, \bmod, \setminus or a negation.
//
// Every walk is guarded (ast/deep_recursion.h): a sum of 10^4 terms written in a loop renders.
#pragma once

#include <span>
#include <string>

#include "egraph/conversion_env.h"
#include "egraph/records.h"
#include "latex/document/builders.h"
#include "support/chunked_text.h"

namespace bq::ast {
struct LatexPhase;
struct TypedPhase;
template <class P>
struct AstExpr;
}  // namespace bq::ast

namespace bq::latex {

using LatexBQExpr = egraph::BQExpr<egraph::LatexExtension>;
using egraph::LatexConversionEnv;
using LatexCondition = egraph::Condition<egraph::LatexExtension>;
using LatexBQType = egraph::BQType<egraph::LatexExtension>;
using LatexArrayDim = egraph::ArrayDim<egraph::LatexExtension>;

// Refine, then render; never fails.
LatexNode expression_to_latex(const LatexBQExpr& expr, const LatexConversionEnv& env,
                              unsigned level);
// The walk over an already refined (or deliberately unrefined) expression.
LatexNode render_latex_expr(const LatexBQExpr& expr, const LatexConversionEnv& env, unsigned level);
// A variable: the item table's LaTeX for its name, else its name as text; a suffix other than
// 0 as a subscript ({i}_{2}). The nonce never shows.
LatexNode render_latex_var(const egraph::Var& var, const LatexConversionEnv& env);
// The items rendered at level 0, separated by ",".
LatexNode latex_comma_list(std::span<const LatexBQExpr> items, const LatexConversionEnv& env);

// The LaTeX of an expression of the model: the custom LaTeX carried by its root when it has
// one (used unchanged, nothing converted or refined), otherwise the expression converted into
// the engine-side language and rendered by expression_to_latex at level 0.
LatexNode expr_latex_form(const ast::AstExpr<ast::LatexPhase>& expr, const LatexConversionEnv& env);
LatexNode expr_latex_form(const ast::AstExpr<ast::TypedPhase>& expr, const LatexConversionEnv& env);
// "$$" expr_latex_form "$$" under an environment without items.
support::ChunkedText expression_latex_text(const ast::AstExpr<ast::LatexPhase>& expr);

inline LatexNode expr_ext_dispatch(const ast::AstExpr<ast::LatexPhase>& expr,
                                   const LatexConversionEnv& env) {
  return expr_latex_form(expr, env);
}
inline LatexNode expr_ext_dispatch(const ast::AstExpr<ast::TypedPhase>& expr,
                                   const LatexConversionEnv& env) {
  return expr_latex_form(expr, env);
}

}  // namespace bq::latex
