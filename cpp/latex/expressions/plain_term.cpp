// A plain term is a plain literal, a free name, an element of a free name by integer literals
// that are not negative, or a product of two of those that is not of two literals (the two would
// fold); a plain side is a plain term or a short sum of them nested on the left (plain_side), its
// first term possibly a negated name or element, or a negative literal alone.
// Neither pass before rendering rewrites one: the analysis rewrites memberships, logical
// operators on streams and folds; of the refinement's rules, constant folding needs two literals
// under one node, constant combining a sign to move, two constants in a row or a subtraction as
// a right operand, and the typing rules add facts only, none of which makes another form cheaper
// than the side itself. The refinement's engine holds numbers as doubles: integers past 2^53 give
// up. Each pass costs a copy of its engine's prepared instance (tens of microseconds), which a
// problem of many rows `x[i, j] <= y[j]` would otherwise pay four times a row.
#include "latex/expressions/plain_term.h"

#include <cmath>
#include <cstdint>

#include "egraph/tree/to_bq_expr.h"
#include "latex/expressions/plain_parts.h"
#include "support/fast_roads.h"

namespace bq::latex {

namespace {

using TypedNode = ast::AstExpr<ast::TypedPhase>;

// Integers the refinement's engine holds exactly.
inline constexpr std::int64_t kPlainTermIntegers = std::int64_t{1} << 53;

bool exact_literal(const TypedNode::Literal& lit) {
  using V = ast::LiteralValue<ast::TypedPhase>;
  if (!plain_literal<ast::TypedPhase>(lit)) return false;
  const auto* i = lit.literal.inner.template get_if<V::Integer>();
  return i == nullptr || i->value.inner < kPlainTermIntegers;
}

bool exact_element(const TypedNode::Subscript& sub) {
  if (!plain_element<ast::TypedPhase>(sub)) return false;
  for (const ast::ExprRef<ast::TypedPhase>& index : sub.subscripts.inner)
    if (!exact_literal(*index->inner.template get_if<TypedNode::Literal>())) return false;
  return true;
}

// What a leaf of a plain term is: a literal, a name or an element, or none of them.
enum class PlainLeaf : std::uint8_t { None, Literal, Name };

PlainLeaf plain_leaf(const TypedNode& node) {
  if (has_custom_latex(node)) return PlainLeaf::None;
  if (const auto* lit = node.template get_if<TypedNode::Literal>())
    return exact_literal(*lit) ? PlainLeaf::Literal : PlainLeaf::None;
  if (node.template is<TypedNode::FVar>()) return PlainLeaf::Name;
  if (const auto* sub = node.template get_if<TypedNode::Subscript>())
    return exact_element(*sub) ? PlainLeaf::Name : PlainLeaf::None;
  return PlainLeaf::None;
}

bool plain_term(const TypedNode& node) {
  if (plain_leaf(node) != PlainLeaf::None) return true;
  const auto* bin = node.template get_if<TypedNode::OverloadedBinaryNumeric>();
  if (bin == nullptr || has_custom_latex(node) || bin->operator_.inner != ast::BinaryNumericOp::Mul)
    return false;
  const PlainLeaf lhs = plain_leaf(bin->lhs->inner);
  const PlainLeaf rhs = plain_leaf(bin->rhs->inner);
  return lhs != PlainLeaf::None && rhs != PlainLeaf::None &&
         !(lhs == PlainLeaf::Literal && rhs == PlainLeaf::Literal);
}

// A negation of a name or an element: on the left of every addition above it no rule reaches it
// (`-x[i] - x[j]`), and alone none does.
bool negated_name(const TypedNode& node) {
  const auto* neg = node.template get_if<TypedNode::OverloadedUnaryNumeric>();
  return neg != nullptr && !has_custom_latex(node) &&
         neg->operator_.inner == ast::UnaryNumericOp::Neg &&
         plain_leaf(neg->arg->inner) == PlainLeaf::Name;
}

// A negative literal alone (`>= -1`): the refinement extracts it as it is when no form without it
// is there, and none is made from a literal alone. Not -0.0, nor an integer past 2^53.
bool negative_literal(const TypedNode& node) {
  using V = ast::LiteralValue<ast::TypedPhase>;
  const auto* lit = node.template get_if<TypedNode::Literal>();
  if (lit == nullptr || has_custom_latex(node)) return false;
  if (const auto* i = lit->literal.inner.template get_if<V::Integer>())
    return i->value.inner < 0 && i->value.inner > -kPlainTermIntegers;
  const auto* f = lit->literal.inner.template get_if<V::Float>();
  return f != nullptr && std::isfinite(f->value.inner) && f->value.inner < 0.0;
}

// Sums of more terms are written in a loop, and are compact sums past a few.
inline constexpr unsigned kMostPlainSumTerms = 64;

// A plain term, or additions and subtractions nested on the left of plain terms (`x[i] + x[j] -
// 1`), no two literals written in a row (the refinement merges `(a + 1) + 2` and folds `1 + 2`).
// A term of a subtraction's right operand is a plain term: no rule moves a sum out of a right
// operand that is none.
bool plain_side(const TypedNode& node) {
  const TypedNode* at = &node;
  bool next_is_literal = false;  // the term written right after `at`
  for (unsigned terms = 1; terms < kMostPlainSumTerms; ++terms) {
    const auto* bin = at->template get_if<TypedNode::OverloadedBinaryNumeric>();
    const bool sum = bin != nullptr && (bin->operator_.inner == ast::BinaryNumericOp::Add ||
                                        bin->operator_.inner == ast::BinaryNumericOp::Sub);
    if (!sum) break;
    const TypedNode& right = bin->rhs->inner;
    const bool literal = right.template is<TypedNode::Literal>();
    if (has_custom_latex(*at) || !plain_term(right) || (literal && next_is_literal)) return false;
    next_is_literal = literal;
    at = &bin->lhs->inner;
  }
  if (at == &node && negative_literal(node)) return true;
  return (plain_term(*at) || negated_name(*at)) &&
         !(at->template is<TypedNode::Literal>() && next_is_literal);
}

}  // namespace

std::optional<LatexNode> plain_term_latex(const TypedNode& expr, const LatexConversionEnv& env) {
  if (!plain_side(expr) || !support::fast_road(support::FastRoad::kLatexPlainTerms))
    return std::nullopt;
  // A plain side is a few nodes written out once each: it is not measured against the budget
  // first (each node still counts as it is converted, and a refusal is the same).
  return render_latex_expr(egraph::fresh_expression_to_bq_expr_4(expr, env), env, 0);
}

bool latex_plain_side(const TypedNode& expr) { return plain_side(expr); }

}  // namespace bq::latex
