// A left chain ((base op t1) op t2) ... op tn renders as base, then each operator and term in
// turn: the Add and Sub branches of the walk (operators.cpp) give an operand on the left level
// 6, never parenthesised, and a right operand at 6 (+) or 7 (-), parenthesised when it leads with
// a minus sign; at level 0 the chain itself takes no parentheses. The refinement leaves such a
// chain as written when no rule of its constant combining applies: no term is a constant alone
// (constants would merge), no literal is negative, -0.0, infinite or NaN, and the base is a
// plain product of literals and elements. The one rule that applies to a term by itself moves
// the sign of a negative coefficient written first (`c * x[i]`, `c * (x[i] * y[j])`) into the
// adding node: `a + c * t` is `a - |c| * t`, `a - c * t` is `a + |c| * t`, and `-1 * t` is `-t`
// (so `a + -1 * t` is `a - t`), each node of the chain by itself, as the refinement does.
//
// A right chain tn + (... + (t1 + base)) of additions alone with such terms renders flat as
// well, from the last record to the first: each term a left operand at level 6, what follows it
// a right operand at 6 that never leads with a minus sign. A subtraction there would be
// regrouped and a negative coefficient stays inside its term: those give up.
//
// The analysis of a typed chain has nothing to rewrite in it (it rewrites memberships, logical
// operators on streams and folds only). Anything else gives up to the expansion, as do nodes
// that carry LaTeX of their own.
//
// What a term looks like is decided once per template (and, typed, once per typed term); a
// record adds only its coefficient's sign. The walk runs on the conversion's large stack once,
// so that converting a term does not switch stacks, and each piece is printed as it is made.
#include "latex/expressions/chain_from_records.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ast/expanded_size.h"
#include "ast/expr.h"
#include "ast/latex_print.h"
#include "ast/term_sum.h"
#include "egraph/tree/latex_binding.h"
#include "egraph/tree/to_bq_expr.h"
#include "egraph/tree/walk_once.h"
#include "latex/expressions/numbers.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/text_budget.h"

namespace bq::latex {

namespace {

template <class P>
bool has_custom_latex(const ast::AstExpr<P>& node) {
  return egraph::node_latex_metadata(node).custom_latex().has_value();
}

template <class P>
bool ext_has_custom_latex(const typename P::Ext& ext) {
  if constexpr (std::is_same_v<P, ast::TypedPhase>)
    return ast::typed_ext_latex(ext).custom_latex().has_value();
  else
    return ext.custom_latex().has_value();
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

// How a record renders: as written, with its coefficient's sign moved into the adding node, or
// not from the records at all.
enum class RecordSign : std::uint8_t { Written, Moved, GivesUp };

// Integers past this magnitude are left to the general road, whose engine holds numbers as
// doubles: a magnitude it computes might not be the integer's.
inline constexpr std::int64_t kExactIntegers = std::int64_t{1} << 53;

// Whether a template's coefficient comes first, multiplying the rest of the term: the products
// whose negative sign the refinement moves out.
bool leading_coefficient(ast::TermForm form) {
  return form == ast::TermForm::CoefficientElement ||
         form == ast::TermForm::CoefficientTimesElementElement;
}

RecordSign record_sign(const ast::TermShape& shape, const ast::TermValues& values) {
  if (!ast::has_coefficient(shape.form)) return RecordSign::Written;
  bool negative = false;
  if (!shape.float_coefficient) {
    const std::int64_t c = values.integer_coefficient();
    if (c >= 0) return RecordSign::Written;
    negative = c > -kExactIntegers;
  } else {
    const double d = values.float_coefficient();
    if (!std::isfinite(d)) return RecordSign::GivesUp;
    if (!std::signbit(d)) return RecordSign::Written;
    negative = d < 0.0;  // not -0.0
  }
  return negative && leading_coefficient(shape.form) ? RecordSign::Moved : RecordSign::GivesUp;
}

// The values of a record whose coefficient is negative, with its magnitude.
ast::TermValues with_magnitude(const ast::TermShape& shape, ast::TermValues values) {
  if (shape.float_coefficient)
    values.coefficient = std::bit_cast<std::uint64_t>(-values.float_coefficient());
  else
    values.coefficient = static_cast<std::uint64_t>(-values.integer_coefficient());
  return values;
}

bool minus_one(const ast::TermShape& shape, const ast::TermValues& values) {
  return shape.float_coefficient ? values.float_coefficient() == -1.0
                                 : values.integer_coefficient() == -1;
}

// A product of a term (at most three leaves) without LaTeX of its own. Elements (subscripts of
// free names by integer literals, what a template allows) are taken as they are; a literal is
// plain when `literal_values` (the base), or as each record's coefficient says (a term).
template <class P>
bool plain_product(const ast::AstExpr<P>& node, bool literal_values) {
  using N = ast::AstExpr<P>;
  if (has_custom_latex(node)) return false;
  if (const auto* lit = node.template get_if<typename N::Literal>())
    return !literal_values || plain_literal<P>(*lit);
  if (const auto* bin = node.template get_if<typename N::OverloadedBinaryNumeric>())
    return bin->operator_.inner == ast::BinaryNumericOp::Mul &&
           plain_product(bin->lhs->inner, literal_values) &&
           plain_product(bin->rhs->inner, literal_values);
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
  if (const auto* sub = node.template get_if<typename N::Subscript>()) {
    if (has_custom_latex(sub->body->inner) || !sub->body->inner.template is<typename N::FVar>())
      return false;
    for (const ast::ExprRef<P>& index : sub->subscripts.inner) {
      const auto* lit = index->inner.template get_if<typename N::Literal>();
      if (lit == nullptr || has_custom_latex(index->inner) ||
          !lit->literal.inner.template get_if<typename ast::LiteralValue<P>::Integer>() ||
          !plain_literal<P>(*lit))
        return false;
    }
    return true;
  }
  if (const auto* bin = node.template get_if<typename N::OverloadedBinaryNumeric>())
    return bin->operator_.inner == ast::BinaryNumericOp::Mul && plain_base(bin->lhs->inner) &&
           plain_base(bin->rhs->inner);
  return false;
}

// Whether the terms of a template render as written, whatever their coefficients: added or
// subtracted on the right of a left chain, added on the left of a right chain.
template <class P>
bool plain_template(const ast::TermTemplate& t, ast::TermSumForm form) {
  const ast::BinaryNumericOp op = t.op.inner;
  if (op != ast::BinaryNumericOp::Add &&
      (op != ast::BinaryNumericOp::Sub || form == ast::TermSumForm::RightChain))
    return false;
  if (t.shape.form == ast::TermForm::Constant || t.node_ext.custom_latex()) return false;
  return plain_product(t.term->inner, false);
}

// What typing added to the terms and the adding nodes of a typed chain: nothing of its own.
template <class P>
bool plain_typed_parts(const ast::TermSumNode<P>& sum) {
  if constexpr (std::is_same_v<P, ast::TypedPhase>) {
    if (sum.typed == nullptr) return false;
    for (const auto& term : sum.typed->terms)
      if (!plain_product(term.term->inner, false)) return false;
    for (const auto& [first, ext] : sum.typed->add_exts)
      if (ext_has_custom_latex<P>(ext)) return false;
  }
  return true;
}

// Whether every record of the chain renders as written (no tree is built for it).
template <class P>
bool plain_records(const typename ast::AstExpr<P>::TermSum& node) {
  const ast::TermSumNode<P>& sum = *node.sum;
  if (ext_has_custom_latex<P>(node.ext) || !plain_typed_parts(sum)) return false;
  // -1 unknown, 0 no, 1 yes, per template.
  std::vector<std::int8_t> plain(sum.records->template_count(), -1);
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  support::InterruptCountdown countdown;
  ast::TermValues values;
  while (reader.next(values)) {
    countdown.tick();
    std::int8_t& verdict = plain[values.template_id];
    const ast::TermTemplate& t = sum.records->template_at(values.template_id);
    if (verdict < 0) verdict = plain_template<P>(t, sum.form) ? 1 : 0;
    const RecordSign sign = record_sign(t.shape, values);
    if (verdict == 0 || sign == RecordSign::GivesUp ||
        (sign == RecordSign::Moved && sum.form == ast::TermSumForm::RightChain))
      return false;
  }
  return true;
}

// The base is measured against the text's budget first, as a cell the sum holds; a term of a
// record (a few nodes at most, built for the walk) is not.
template <class P>
LatexBQExpr converted(const ast::AstExpr<P>& node, const LatexConversionEnv& env, bool measured) {
  if constexpr (std::is_same_v<P, ast::TypedPhase>)
    return measured ? egraph::expression_to_bq_expr_4(node, env)
                    : egraph::fresh_expression_to_bq_expr_4(node, env);
  else
    return measured ? egraph::expression_to_bq_expr_5(node, env)
                    : egraph::fresh_expression_to_bq_expr_5(node, env);
}

// The operator and right operand of a record's adding node as the refinement leaves them.
template <class P>
std::pair<bool, LatexNode> rendered_term(const ast::SumTerm<P>& term, const ast::TermShape& shape,
                                         const ast::TermValues& values,
                                         const LatexConversionEnv& env) {
  bool add = term.op.inner == ast::BinaryNumericOp::Add;
  if (record_sign(shape, values) == RecordSign::Written)
    return {add, render_latex_expr(converted(term.term->inner, env, false), env, add ? 6 : 7)};
  add = !add;
  const unsigned level = add ? 6 : 7;
  if (!minus_one(shape, values)) {
    const ast::ExprRef<P> magnitude =
        ast::term_with_values(term.term, shape, with_magnitude(shape, values));
    return {add, render_latex_expr(converted(magnitude->inner, env, false), env, level)};
  }
  // -1 * t is -t: the literal and its product are not converted, but the tree's conversion
  // counts them.
  using N = ast::AstExpr<P>;
  const auto* product = term.term->inner.template get_if<typename N::OverloadedBinaryNumeric>();
  if (product == nullptr)
    support::throw_internal_error("latex: a leading coefficient outside a product");
  support::charge_text(2);
  return {add, render_latex_expr(converted(product->rhs->inner, env, false), env, level)};
}

// The text of a node as the display math that holds the chain prints it: in math mode. The
// printer writes a node the same way wherever it stands (only the mode passes down), so the
// chain's text is its pieces' texts in order, printed as they are made: the document keeps one
// string, not a tree of nodes for every term.
std::string math_mode_text(LatexNode node) {
  std::string text = ast::latex_node_text(LatexNode::Math{LatexRef(std::move(node))});
  return text.substr(1, text.size() - 2);  // within "$" and "$"
}

template <class P>
LatexNode rendered_chain(const typename ast::AstExpr<P>::TermSum& node,
                         const LatexConversionEnv& env) {
  // What the conversion of the tree would count: each adding node and the nodes of each operand.
  support::charge_text(node.sum->count);
  std::string base =
      math_mode_text(render_latex_expr(converted((*node.sum->base)->inner, env, true), env, 6));
  const bool right_chain = node.sum->form == ast::TermSumForm::RightChain;
  std::string text;
  // A right chain's terms, each with the "+" after it, written from the last to the first.
  std::vector<std::string> left_operands;
  if (right_chain)
    left_operands.reserve(node.sum->count);
  else
    text = std::move(base);
  ast::TermSumTerms<P> terms(node, ast::SrcSpan{});
  ast::TermRecords::Reader records(*node.sum->records, node.sum->count);
  ast::TermValues values;
  while (std::optional<ast::SumTerm<P>> term = terms.next()) {
    records.next(values);
    const ast::TermShape& shape = node.sum->records->template_at(values.template_id).shape;
    auto [add, right] = rendered_term(*term, shape, values, env);
    if (right_chain) {
      // t + (what the records before make), each term a left operand at the level of its
      // adding node; what follows it never leads with a minus sign.
      left_operands.push_back(math_mode_text(std::move(right)) + "+");
      continue;
    }
    text += add ? '+' : '-';
    const bool signed_right = latex_leads_with_minus(right);
    text += math_mode_text(latex_parens_if(signed_right, std::move(right)));
  }
  if (right_chain) {
    for (auto operand = left_operands.rbegin(); operand != left_operands.rend(); ++operand)
      text += *operand;
    text += base;
  }
  return LatexNode{LatexNode::Raw{std::move(text)}};
}

}  // namespace

template <class P>
std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<P>& expr,
                                                  const LatexConversionEnv& env) {
  using N = ast::AstExpr<P>;
  const auto* node = expr.template get_if<typename N::TermSum>();
  if (node == nullptr || !node->sum->base ||
      (node->sum->form != ast::TermSumForm::Chain &&
       node->sum->form != ast::TermSumForm::RightChain))
    return std::nullopt;
  if (!plain_base((*node->sum->base)->inner)) return std::nullopt;
  // The records are checked first, so that nothing is converted for a chain that gives up; a
  // chain too long for the text's budget is refused as its tree would be, before either.
  ast::refuse_written_out_past_budget(expr);
  if (!plain_records<P>(*node) || !support::fast_road(support::FastRoad::kLatexChainRecords))
    return std::nullopt;
  return egraph::run_walk_once([&] { return rendered_chain<P>(*node, env); });
}

template std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<ast::LatexPhase>&,
                                                           const LatexConversionEnv&);
template std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<ast::TypedPhase>&,
                                                           const LatexConversionEnv&);

}  // namespace bq::latex
