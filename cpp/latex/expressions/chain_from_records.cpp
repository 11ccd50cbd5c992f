// A left chain ((base op t1) op t2) ... op tn renders as base, then each operator and term in
// turn: the Add and Sub branches of the walk (operators.cpp) give an operand on the left level
// 6, never parenthesised, and a right operand at 6 (+) or 7 (-), parenthesised when it leads with
// a minus sign; at level 0 the chain itself takes no parentheses. The refinement leaves such a
// chain as written when no rule of its constant combining applies: no two constants alone in a
// row and none first over a literal base (constants would merge or fold), no literal is
// negative, -0.0, infinite or NaN, and the base is a plain product of literals and elements. The
// one rule that applies to a term by itself moves the sign of a negative coefficient written first
// (`c * x[i]`, `c * (x[i] * y[j])`) into the adding node: `a + c * t` is `a - |c| * t`, `a - c * t`
// is `a + |c| * t`, and `-1 * t` is `-t` (so `a + -1 * t` is `a - t`), each node of the chain by
// itself, as the refinement does.
//
// A right chain tn op (... op (t1 op base)) of such terms renders flat as well, from the last
// record to the first: each term a left operand at level 6, what follows it a right operand at
// 6 that never leads with a minus sign, or at 7 after a subtraction, where an addition takes
// parentheses. A negative coefficient stays inside its term there: those give up.
//
// A wrapped chain (`e = -(e + t)`, `(e + t) * c`, `c * (e + t)`, `(e + t) / c`) is a left chain
// whose records may write one node around the sum before them: the node's text before the sum
// goes in front of the whole text (the last record's outermost), its text after the sum just
// before the record's operator; the sum inside, an addition, takes parentheses under a negation
// or a product (level 7) and none in a fraction. A wrap stands as the left operand of an
// addition (or at the root, the sum's own last wrap), where it takes no parentheses of its own.
// A record may write several wraps around the sum before it (`-e + t` right after
// `c * (e + t)`), each around the one inside it as the walk renders it at level 7: a negation
// there is parenthesised, a product or a quotient is not. The refinement leaves such nodes as
// written over plain literals (no rule of its reaches a negation or a factor on the left of an
// addition, nor combines factors); a negative literal (its sign would move) and a wrap around
// the base give up. Constants alone stay as in a plain left chain: no rule reaches through a
// wrap to combine them.
//
// A tree of additions of such terms, none negative, is its terms in order joined by "+"; the
// nodes above trees past their copy bound (additions, subtractions, and negations, products and
// quotients by plain literals, as the tree's own steps) write around the trees' texts, and so
// do levels of a nest (below) over a tree; a sum over a list of them is the fold's layout (cut from
// the text of the fold over its first two terms) around its terms joined by ",". A tree's wrap
// steps (and a wrap above the tree) write their texts around the terms they hold, as a wrapped
// chain's do, where no rule reaches them: on the left of an addition or at the root, and a product
// or a quotient on the right too (see tree_steps). A negation around a tree's first term, or a
// left chain's base (`-x[0] + t`, `-y + t`), stands on the left of every addition above it, where
// no rule reaches it; such a sum gives up as the right operand of anything (leads_with_negation).
// Left chains join as trees do (`cost + penalty`, `2 * e - f`). A tree that is a whole
// expression (or under a negation that is) may hold negations on the right of its operators
// where tree_negations.h says how the refinement leaves them: a negation under a subtraction
// drops with the subtraction's sign, or a long spine of negated sums is written as it is.
//
// The analysis of a typed chain has nothing to rewrite in it (it rewrites memberships, logical
// operators on streams and folds only). Anything else gives up to the expansion, as do nodes
// that carry LaTeX of their own.
//
// What a term looks like is decided once per template (and, typed, once per typed term); a
// record adds only its coefficient's sign. The walk runs on the conversion's large stack once,
// so that converting a term does not switch stacks, and each piece is printed as it is made.
#include "latex/expressions/chain_from_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ast/expanded_size.h"
#include "ast/expr.h"
#include "ast/latex_print.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "egraph/tree/latex_binding.h"
#include "egraph/tree/to_bq_expr.h"
#include "egraph/tree/walk_once.h"
#include "latex/document/builders.h"
#include "latex/expressions/numbers.h"
#include "latex/expressions/plain_parts.h"
#include "latex/expressions/term_texts.h"
#include "latex/expressions/tree_negations.h"
#include "latex/refinement/refinement.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/text_budget.h"

namespace bq::latex {

namespace {

template <class P>
bool ext_has_custom_latex(const typename P::Ext& ext) {
  if constexpr (std::is_same_v<P, ast::TypedPhase>)
    return ast::typed_ext_latex(ext).custom_latex().has_value();
  else
    return ext.custom_latex().has_value();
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

// A left chain's base, the left operand of its first addition, where no rule reaches a negation
// (`-y + t`): a plain base, or a negation of a plain base that is neither a literal (the two would
// fold) nor a negation (the two would cancel). A right chain's base is a right operand, whose
// negation the refinement moves into its adding node.
template <class P>
bool plain_chain_base(const ast::AstExpr<P>& node, ast::TermSumForm form) {
  using N = ast::AstExpr<P>;
  if (plain_base(node)) return true;
  const auto* neg = node.template get_if<typename N::OverloadedUnaryNumeric>();
  const bool left_chain = form == ast::TermSumForm::Chain || form == ast::TermSumForm::WrappedChain;
  if (neg == nullptr || !left_chain || has_custom_latex(node) ||
      neg->operator_.inner != ast::UnaryNumericOp::Neg)
    return false;
  const ast::AstExpr<P>& operand = neg->arg->inner;
  return !operand.template is<typename N::Literal>() && plain_base(operand);
}

// Whether the terms of a template render as written, whatever their coefficients: added or
// subtracted on the right of a left chain, added on the left of a right chain.
template <class P>
bool plain_template(const ast::TermSumNode<P>& sum, std::uint32_t id) {
  const ast::TermTemplate& t = sum.records->template_at(id);
  const ast::BinaryNumericOp op = t.op.inner;
  if (op != ast::BinaryNumericOp::Add && op != ast::BinaryNumericOp::Sub) return false;
  // A constant alone stays as written only in a left chain, wrapped or not (see lone_constant):
  // no rule reaches through a wrap to combine it; or in a tree at a place plain_records checks.
  const bool left_chain_or_tree = sum.form == ast::TermSumForm::Chain ||
                                  sum.form == ast::TermSumForm::WrappedChain ||
                                  sum.form == ast::TermSumForm::Tree;
  if ((t.shape.form == ast::TermForm::Constant && !left_chain_or_tree) || t.node_ext.custom_latex())
    return false;
  for (std::size_t w = 0; w < t.wraps.size(); ++w) {
    const ast::TermWrap& wrap = t.wraps[w];
    if (wrap.ext.custom_latex()) return false;
    if (wrap.form == ast::WrapForm::Negated) continue;
    if (!ast::wrap_is_binary(wrap.form)) return false;
    const ast::ExprRef<P> literal = ast::wrap_literal(sum, id, w);
    const auto* lit = literal->inner.template get_if<typename ast::AstExpr<P>::Literal>();
    if (lit == nullptr || has_custom_latex(literal->inner) || !plain_literal<P>(*lit)) return false;
  }
  return plain_product(t.term->inner, false);
}

// What typing added to the terms and the adding nodes of a typed chain: nothing of its own.
template <class P>
bool plain_typed_parts(const ast::TermSumNode<P>& sum) {
  if constexpr (std::is_same_v<P, ast::TypedPhase>) {
    if (sum.typed == nullptr) return false;
    for (const auto& term : sum.typed->terms)
      if (!plain_product(term.term->inner, false)) return false;
    for (const auto& ext : sum.typed->add_exts.exts())
      if (ext_has_custom_latex<P>(ext)) return false;
    for (const auto& ext : sum.typed->wrap_exts.exts())
      if (ext_has_custom_latex<P>(ext)) return false;
  }
  return true;
}

// Whether a record that is a constant alone (not negative: see record_sign) stays as written in
// a left chain: the refinement merges two constants added in a row (`(a + 1.5) + 2` is
// `a + 3.5`) and folds one added to a literal base (`0 + 1.5` is `1.5`), and its engine holds
// numbers as doubles. `previous` is the record before's template, null for the first record.
template <class P>
bool lone_constant(const ast::TermSumNode<P>& sum, const ast::TermTemplate* previous,
                   const ast::TermValues& values) {
  using N = ast::AstExpr<P>;
  const ast::TermShape& shape = sum.records->template_at(values.template_id).shape;
  if (!shape.float_coefficient && values.integer_coefficient() >= kExactIntegers) return false;
  if (previous != nullptr) return previous->shape.form != ast::TermForm::Constant;
  return !(*sum.base)->inner.template is<typename N::Literal>();
}

// How a tree's steps write: whether each renders as written (else it gives up), whether any
// subtracts and whether any wraps (else its text is its terms in order, joined by "+").
struct TreeSteps {
  bool plain = true;
  bool subtracts = false;
  bool wraps = false;
  bool negates_first = false;  // a negation stands around the first term
  bool flattens = false;       // the tree's text, as a right operand (see tree_steps)
};

// A wrap of a tree renders as written, as a wrapped chain's does, when it carries no LaTeX of its
// own, its literal (if any) is plain and it holds an addition or another wrap: a wrap around a
// term might join the two. Its text leads with a minus sign when its outermost wrap is a
// negation: the refinement rewrites such a wrap on the right of an addition (`a + -(b + c)` is
// `a - (b + c)`, `a - -(b + c)` is `a + b + c`), so that it stands only on the left, where no rule
// reaches it; a product or quotient stands on either side. A sum that subtracts last, the left
// operand of that subtraction one too, and so on down to a negation (`-(a + b) - c - d`), is
// flattened on the right of an addition or a subtraction: the refinement moves the subtractions
// out one by one until the negation meets the operator and its sign moves (`t + (-a - b)` is
// `t - a - b`, `t - (-a - b)` is `t + a + b`), where it completes its run; such a right operand
// gives up. A sum with an addition on the way stays as written. A negation on the right of an
// operator renders where `negations` (of a whole tree) says how the refinement leaves it.
template <class P>
TreeSteps tree_steps(const ast::TermSumNode<P>& sum,
                     RightNegations negations = RightNegations::Unsure) {
  const ast::TermSteps& steps = *sum.steps;
  // What the walk of the steps holds: each operand's kind, and whether it flattens.
  enum class Kind : std::uint8_t { Term, Sum, Negation, Scaling, NegatedTerm };
  struct Operand {
    Kind kind;
    bool flattens = false;
  };
  std::vector<Operand> operands;
  // -1 unknown, 0 no, 1 yes, per wrap.
  std::vector<std::int8_t> plain_wrap(steps.wrap_count(), -1);
  const auto wrap_renders = [&](std::uint32_t id) {
    std::int8_t& verdict = plain_wrap[id];
    if (verdict < 0) {
      const ast::TermWrap& wrap = steps.wrap(id);
      bool plain = !wrap.ext.custom_latex() && wrap.form != ast::WrapForm::None;
      if (plain && ast::wrap_is_binary(wrap.form)) {
        const ast::ExprRef<P> literal = ast::tree_wrap_literal(sum, id);
        const auto* lit = literal->inner.template get_if<typename ast::AstExpr<P>::Literal>();
        plain = lit != nullptr && !has_custom_latex(literal->inner) && plain_literal<P>(*lit);
      }
      verdict = plain ? 1 : 0;
    }
    return verdict == 1;
  };
  support::InterruptCountdown countdown;
  TreeSteps found;
  std::size_t terms = 0;
  for (std::size_t k = 0; k < sum.step_count; ++k) {
    countdown.tick();
    const ast::TermSteps::Decoded step = steps.step(k);
    switch (step.kind) {
      case ast::TermSteps::Kind::Term:
        operands.push_back({Kind::Term});
        ++terms;
        break;
      case ast::TermSteps::Kind::Addition: {
        const ast::TermAddition& a = steps.addition(step.id);
        if (a.node_ext.custom_latex() || operands.size() < 2) return {false, false, false};
        const bool negation_read =
            operands.back().kind == Kind::Negation && negations != RightNegations::Unsure;
        if (operands.back().kind == Kind::Negation || operands.back().kind == Kind::NegatedTerm ||
            operands.back().flattens)
          if (!negation_read) return {false, false, false};
        const bool adds = a.op.inner == ast::BinaryNumericOp::Add;
        if (!adds) found.subtracts = true;
        operands.pop_back();
        operands.back() = {Kind::Sum, !adds && operands.back().flattens};
        break;
      }
      case ast::TermSteps::Kind::Wrap:
        if (operands.empty() || operands.back().kind == Kind::NegatedTerm || !wrap_renders(step.id))
          return {false, false, false};
        found.wraps = true;
        if (operands.back().kind == Kind::Term) {
          // A negation alone may stand around the first term (`-x[0] + t`), one whose record
          // renders as written (plain_records): on the left of every addition above it, where
          // nothing joins with it. Anywhere else a subtraction above may take its sign (`a + (-b
          // - c)` is `a - b - c`).
          if (steps.wrap(step.id).form != ast::WrapForm::Negated || operands.size() != 1 ||
              terms != 1)
            return {false, false, false};
          operands.back() = {Kind::NegatedTerm, true};
          found.negates_first = true;
          break;
        }
        if (steps.wrap(step.id).form == ast::WrapForm::Negated)
          operands.back() = {Kind::Negation, true};
        else
          operands.back() = {Kind::Scaling};
        break;
    }
  }
  found.flattens = operands.size() == 1 && operands.back().flattens;
  return found;
}

// Where each term of a tree stands, in the order written: the operator before it (but the
// first's), whether it is a subtraction's right operand itself (rendered at level 7), whether it
// and a term are the two operands of one addition or subtraction, and whether it is the right
// operand of one whose left operand is no term (a sum or a wrap).
struct TreeTermPlace {
  char op = '+';
  bool subtracted = false;
  bool negated = false;  // a negation's operand, rendered at level 7
  bool beside_term = false;
  bool after_sum = false;
};

// What encloses the terms from `first` to `last`: the parentheses around a subtraction's right
// operand that is an addition or a subtraction, or a wrap (`wrap`, its operand parenthesised as
// `operand_in_parens` says: see RecordWraps).
struct TreeBracket {
  static constexpr std::uint32_t kParentheses = ~std::uint32_t{0};
  std::uint32_t first = 0, last = 0;
  std::uint32_t wrap = kParentheses;
  bool operand_in_parens = false;
};

// The places of a tree's terms and its brackets: `brackets` in the order the walk of the steps
// makes them, which is the order they close in (each encloses the last term read when it is
// made, inner ones first); `opening` their indices in the order they open (by first term, the
// outer first).
struct TreePlaces {
  std::vector<TreeTermPlace> terms;
  std::vector<TreeBracket> brackets;
  std::vector<std::uint32_t> opening;
  std::size_t cancelled = 0;  // negations whose sign cancels a subtraction's (RightNegations)
};

// Precondition: tree_steps(sum).plain.
template <class P>
TreePlaces tree_term_places(const ast::TermSumNode<P>& sum,
                            RightNegations negations = RightNegations::Unsure) {
  TreePlaces out;
  std::vector<TreeTermPlace>& places = out.terms;
  places.resize(sum.count);
  // The operands the walk of the steps (each addition after its operands) holds: each one's
  // first term and kind.
  enum class Kind : std::uint8_t { Term, Sum, Negation, Scaling };
  struct Operand {
    std::uint32_t first;
    Kind kind;
    bool minus = false;  // its text leads with a minus sign
  };
  std::vector<Operand> operands;
  std::uint32_t terms = 0;
  const ast::TermSteps& steps = *sum.steps;
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < sum.step_count; ++k) {
    countdown.tick();
    const ast::TermSteps::Decoded step = steps.step(k);
    switch (step.kind) {
      case ast::TermSteps::Kind::Term:
        if (terms == sum.count)
          support::throw_internal_error("latex: a tree's steps past its terms");
        operands.push_back({terms++, Kind::Term, false});
        continue;
      case ast::TermSteps::Kind::Wrap: {
        if (operands.empty()) support::throw_internal_error("latex: a tree's wrap around nothing");
        Operand& operand = operands.back();
        if (operand.kind == Kind::Term) {
          // A negation of a term (tree_steps): no parentheses around a product or an element.
          if (steps.wrap(step.id).form != ast::WrapForm::Negated)
            support::throw_internal_error("latex: a tree's scaling around a term");
          out.brackets.push_back({operand.first, terms - 1, step.id, false});
          places[operand.first].negated = true;
          operand.minus = true;
          operand.kind = Kind::Negation;
          continue;
        }
        // A sum or a negation inside is parenthesised, a product or a quotient is not.
        out.brackets.push_back({operand.first, terms - 1, step.id, operand.kind != Kind::Scaling});
        const ast::WrapForm form = steps.wrap(step.id).form;
        // A product's operand comes first, in parentheses unless a product or a quotient.
        operand.minus =
            form == ast::WrapForm::Negated || (form == ast::WrapForm::TimesConstant &&
                                               operand.kind == Kind::Scaling && operand.minus);
        operand.kind = form == ast::WrapForm::Negated ? Kind::Negation : Kind::Scaling;
        continue;
      }
      case ast::TermSteps::Kind::Addition:
        break;
    }
    if (operands.size() < 2) support::throw_internal_error("latex: a tree's addition unfed");
    const Operand right = operands.back();
    operands.pop_back();
    TreeTermPlace& first = places[right.first];
    if (right.kind == Kind::Term && operands.back().kind == Kind::Term) {
      first.beside_term = true;
      places[operands.back().first].beside_term = true;
    } else if (right.kind == Kind::Term) {
      first.after_sum = true;
    }
    if (steps.addition(step.id).op.inner == ast::BinaryNumericOp::Sub) {
      first.op = '-';
      switch (right.kind) {
        case Kind::Term:
          first.subtracted = true;
          break;
        case Kind::Sum:
          out.brackets.push_back({right.first, terms - 1});
          break;
        case Kind::Scaling:  // a product or a quotient takes none but to hide a minus sign
          if (right.minus) out.brackets.push_back({right.first, terms - 1});
          break;
        case Kind::Negation:
          // `a - -(b + c)` is `a + b + c`: the negation's bracket, made last, goes.
          if (negations != RightNegations::Cancelled || out.brackets.empty() ||
              out.brackets.back().wrap == TreeBracket::kParentheses ||
              out.brackets.back().first != right.first)
            support::throw_internal_error("latex: a tree subtracting a negation");
          out.brackets.pop_back();
          first.op = '+';
          ++out.cancelled;
          break;
      }
    } else if (right.minus) {
      // A right operand that leads with a minus sign is parenthesised (`a + (-(b + c) + d)`).
      out.brackets.push_back({right.first, terms - 1});
    }
    // The left operand's first term and sign are the addition's.
    operands.back().kind = Kind::Sum;
  }
  if (operands.size() != 1 || terms != sum.count)
    support::throw_internal_error("latex: a tree's steps are no tree");
  out.opening.resize(out.brackets.size());
  for (std::uint32_t b = 0; b < out.opening.size(); ++b) out.opening[b] = b;
  std::sort(out.opening.begin(), out.opening.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t first_a = out.brackets[a].first, first_b = out.brackets[b].first;
    return first_a != first_b ? first_a < first_b : a > b;
  });
  return out;
}

// Whether a constant alone stays as written in a tree: as an operand beside a term (`t + 1.5`,
// `t - 0`, `0 - t`, the start of a sum written from a literal), added on the right of a sum or a
// wrap (`(s + t) + 1.5`, `-(s + t) + 1.5`, as in a chain) or first, on the left of a sum
// (`5 + (s + t)`, `5 - (s + t)`: no rule reaches a left operand), after no constant (the next
// term is checked as it comes), as lone_constant says of chains: the refinement merges two
// constants that meet through a grouping.
bool tree_constant(const TreeTermPlace& place, bool first, const ast::TermTemplate* previous,
                   const ast::TermShape& shape, const ast::TermValues& values) {
  if (!shape.float_coefficient && values.integer_coefficient() >= kExactIntegers) return false;
  return (place.beside_term || place.after_sum || first) &&
         (previous == nullptr || previous->shape.form != ast::TermForm::Constant);
}

// Whether every record of the chain renders as written (no tree is built for it).
template <class P>
bool plain_records(const typename ast::AstExpr<P>::TermSum& node,
                   RightNegations negations = RightNegations::Unsure) {
  const ast::TermSumNode<P>& sum = *node.sum;
  if (ext_has_custom_latex<P>(node.ext) || !plain_typed_parts(sum)) return false;
  // -1 unknown, 0 no, 1 yes, per template.
  std::vector<std::int8_t> plain(sum.records->template_count(), -1);
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  support::InterruptCountdown countdown;
  ast::TermValues values;
  const bool right_chain = sum.form == ast::TermSumForm::RightChain;
  // A tree's term may stand on the left of its addition, where no sign moves; a list's element
  // is no operand of an addition.
  const bool tree = sum.form == ast::TermSumForm::Tree || sum.form == ast::TermSumForm::List;
  TreePlaces places;  // of a tree with constants or negated terms
  if (sum.form == ast::TermSumForm::Tree) {
    const TreeSteps steps = tree_steps(sum, negations);
    if (!steps.plain) return false;
    bool constants = false;
    for (std::uint32_t id = 0; id < sum.records->template_count() && !constants; ++id)
      constants = sum.records->template_at(id).shape.form == ast::TermForm::Constant;
    if (constants || steps.negates_first) places = tree_term_places(sum, negations);
  }
  const ast::TermTemplate* previous = nullptr;
  while (reader.next(values)) {
    countdown.tick();
    std::int8_t& verdict = plain[values.template_id];
    const ast::TermTemplate& t = sum.records->template_at(values.template_id);
    if (verdict < 0) verdict = plain_template<P>(sum, values.template_id) ? 1 : 0;
    const RecordSign sign = record_sign(t.shape, values);
    if (verdict == 0 || sign == RecordSign::GivesUp ||
        (sign == RecordSign::Moved && (right_chain || tree)))
      return false;
    // The base is written as it is: a wrap around it might join it with its literal.
    if (reader.position() == 1 && !t.wraps.empty()) return false;
    // A negated constant would fold into a literal.
    if (!places.terms.empty() && places.terms[reader.position() - 1].negated &&
        t.shape.form == ast::TermForm::Constant)
      return false;
    if (t.shape.form == ast::TermForm::Constant) {
      if (sum.form == ast::TermSumForm::Tree
              ? !tree_constant(places.terms[reader.position() - 1], reader.position() == 1,
                               previous, t.shape, values)
              : !lone_constant(sum, previous, values))
        return false;
    }
    previous = &t;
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

// What a wrap writes before and after its operand (an addition, which it parenthesises as the
// walk does): the printer's text of the node around a stand-in for the operand, cut at the
// stand-in. A wrap stands as the left operand of an addition or at the root, where none of them
// takes parentheses of its own. `literal` is the wrap's literal (null for a negation).
struct WrapText {
  std::string before, after;
};

inline constexpr std::string_view kOperand = "\x01";

// The text of a node holding `kOperand` once, cut there.
WrapText cut_at_operand(LatexNode node) {
  std::string text = math_mode_text(std::move(node));
  const std::size_t at = text.find(kOperand);
  if (at == std::string::npos) support::throw_internal_error("latex: a wrap without its operand");
  return {text.substr(0, at), text.substr(at + kOperand.size())};
}

// `operand_in_parens` says whether the operand takes parentheses under a negation or a product
// (level 7): a sum or a negation does, a product or a quotient does not.
template <class P>
WrapText wrap_text(ast::WrapForm form, const ast::AstExpr<P>* literal,
                   const LatexConversionEnv& env, bool operand_in_parens = true) {
  const auto constant = [&](unsigned level) {
    if (literal == nullptr) support::throw_internal_error("latex: a wrap without its literal");
    return render_latex_expr(converted(*literal, env, false), env, level);
  };
  LatexNode operand = latex_parens_if(operand_in_parens, latex_raw_from_str(kOperand));
  LatexNode node;
  switch (form) {
    case ast::WrapForm::Negated:
      node = latex_concat_node({latex_text_from_str("-"), std::move(operand)});
      break;
    case ast::WrapForm::TimesConstant:
      node = latex_concat_node({std::move(operand), latex_command("cdot"), constant(7)});
      break;
    case ast::WrapForm::ConstantTimes:
      node = latex_concat_node({constant(7), latex_command("cdot"), std::move(operand)});
      break;
    case ast::WrapForm::OverConstant:
      node = latex_frac(latex_raw_from_str(kOperand), constant(0));
      break;
    case ast::WrapForm::None:
      support::throw_internal_error("latex: a wrap of no kind");
  }
  return cut_at_operand(std::move(node));
}

// Wrap texts kept once per distinct text, each at a slot from 1 (0 stands for a text not made):
// a chain or a tree whose factor drifts from level to level has a wrap per level, whose texts
// are few.
class InternedWrapTexts {
 public:
  std::uint32_t slot_of(WrapText text) {
    auto [at, fresh] = index_.try_emplace(std::pair{text.before, text.after},
                                          static_cast<std::uint32_t>(texts_.size() + 1));
    if (fresh) texts_.push_back(std::move(text));
    return at->second;
  }
  const WrapText& at(std::uint32_t slot) const { return texts_[slot - 1]; }

 private:
  std::deque<WrapText> texts_;
  std::map<std::pair<std::string, std::string>, std::uint32_t> index_;
};

// The wrap of a sum's records' template `id`, its text made once; each use counts the nodes the
// tree's conversion would (the wrap and its literal, which the first use converted).
template <class P>
class RecordWraps {
 public:
  RecordWraps(const ast::TermSumNode<P>& sum, const LatexConversionEnv& env)
      : sum_(sum), env_(env), slots_(sum.records->template_count()) {}

  // Null for a template without a wrap. Each wrap's text goes around the one inside it.
  const WrapText* of(std::uint32_t id) {
    const std::vector<ast::TermWrap>& wraps = sum_.records->template_at(id).wraps;
    if (wraps.empty()) return nullptr;
    std::uint32_t& slot = slots_[id];
    if (slot != 0) {
      for (const ast::TermWrap& wrap : wraps)
        support::charge_text(ast::wrap_is_binary(wrap.form) ? 2 : 1);
    } else {
      slot = texts_.slot_of(made_text(id, wraps));
    }
    return &texts_.at(slot);
  }
  // The text `of` made for template `id`, null for a template without a wrap.
  const WrapText* made(std::uint32_t id) const {
    return slots_[id] != 0 ? &texts_.at(slots_[id]) : nullptr;
  }

 private:
  // The wraps innermost first: the innermost holds the sum, which it parenthesises; a negation
  // inside another wrap is parenthesised as the walk renders it at level 7 (a product or a
  // quotient there is not).
  WrapText made_text(std::uint32_t id, const std::vector<ast::TermWrap>& wraps) const {
    WrapText text;
    bool operand_in_parens = true;
    for (std::size_t w = 0; w < wraps.size(); ++w) {
      const ast::WrapForm form = wraps[w].form;
      std::optional<ast::ExprRef<P>> constant;
      if (ast::wrap_is_binary(form)) constant = ast::wrap_literal(sum_, id, w);
      WrapText around =
          wrap_text<P>(form, constant ? &(*constant)->inner : nullptr, env_, operand_in_parens);
      support::charge_text(1);
      text.before.insert(0, around.before);
      text.after += around.after;
      operand_in_parens = form == ast::WrapForm::Negated;
    }
    return text;
  }

  const ast::TermSumNode<P>& sum_;
  const LatexConversionEnv& env_;
  std::vector<std::uint32_t> slots_;  // by template: 0 before its text is made
  InternedWrapTexts texts_;
};

// The term of a record written out with its values (of a typed sum: the typed term of its key).
template <class P>
ast::ExprRef<P> record_term(const ast::TermSumNode<P>& sum, const ast::TermValues& values) {
  const ast::TermTemplate& t = sum.records->template_at(values.template_id);
  if constexpr (std::is_same_v<P, ast::TypedPhase>) {
    const ast::ExprRef<P>* typed = sum.typed->term_for(ast::typed_term_key(t, values));
    if (typed == nullptr) support::throw_internal_error("latex: a typed record without its term");
    return ast::term_with_values(*typed, t.shape, values);
  } else {
    return ast::term_with_values(t.term, t.shape, values);
  }
}

// Room for the whole text of a sum's records, reserved once the first records show how long a
// record's text runs. Grown by doubling, the text would be copied at each step with the old copy
// alive beside the new one, and the copies freed on the way would stay in the resident pages
// where the heap keeps them (its mmap threshold rises as large blocks are freed): together about
// twice the text. Later records run longer than the first (their subscripts gain digits): the
// room is half again as much as the first records need; a text that outgrows it still doubles.
class ProjectedRoom {
 public:
  ProjectedRoom(std::string& text, std::size_t records)
      : text_(text), start_(text.size()), records_(records) {}

  // After each record's text; `elsewhere` is what the records so far put in the text besides
  // (a wrapped chain's befores, written in front of it at the end; a tree's brackets still
  // open, closed after later records).
  void written(std::size_t elsewhere = 0) {
    ++done_;
    const std::size_t own = text_.size() - start_ + elsewhere;
    if (reserved_ || own < kSample) return;
    reserved_ = true;
    const std::uint64_t per_record = own / done_ + 1;
    const std::uint64_t rest = per_record * (records_ - std::min(done_, records_)) / 2 * 3;
    // Past the bound of one text the document is refused as it is printed.
    text_.reserve(text_.size() + elsewhere +
                  std::min<std::uint64_t>(rest, support::text_length_bound()));
  }

 private:
  static constexpr std::size_t kSample = 4096;
  std::string& text_;
  std::size_t start_;
  std::size_t records_;
  std::size_t done_ = 0;
  bool reserved_ = false;
};

// A record's operator and term, written after what comes before it: a term of its template's
// written sign taken from the texts kept for its template and values (TermTexts), another one
// rendered; a term that leads with a minus is parenthesised.
template <class P>
void append_record_term(std::string& text, const ast::TermSumNode<P>& sum,
                        const ast::TermValues& values, TermTexts& term_texts,
                        const LatexConversionEnv& env) {
  const auto right_text = [](LatexNode right) {
    const bool signed_right = latex_leads_with_minus(right);
    return math_mode_text(latex_parens_if(signed_right, std::move(right)));
  };
  const ast::TermTemplate& t = sum.records->template_at(values.template_id);
  if (record_sign(t.shape, values) == RecordSign::Written) {
    const bool add = t.op.inner == ast::BinaryNumericOp::Add;
    text += add ? '+' : '-';
    const unsigned level = add ? 6 : 7;
    term_texts.append(text, t, values, level, [&] {
      return right_text(
          render_latex_expr(converted(record_term(sum, values)->inner, env, false), env, level));
    });
    return;
  }
  const ast::SumTerm<P> term{record_term(sum, values), t.op, t.node_span, std::nullopt};
  auto [add, right] = rendered_term(term, t.shape, values, env);
  text += add ? '+' : '-';
  text += right_text(std::move(right));
}

// A left chain, wrapped or not: the befores of the wraps, the outermost (the last record's)
// first, read from the last record to the first, then the base and each record's after,
// operator and term, all written into the one text. The befores are written last, into room
// made in front of the rest, so that the text is reserved once for both.
template <class P>
std::string left_chain_text(const typename ast::AstExpr<P>::TermSum& node,
                            const LatexConversionEnv& env) {
  const ast::TermSumNode<P>& sum = *node.sum;
  std::string text;
  RecordWraps<P> wraps(sum, env);
  ast::TermValues values;
  append_math_mode_text(text, render_latex_expr(converted((*sum.base)->inner, env, true), env, 6));
  std::size_t befores = 0;
  TermTexts term_texts;
  ProjectedRoom room(text, sum.count);
  ast::TermRecords::Reader records(*sum.records, sum.count);
  support::InterruptCountdown countdown;
  while (records.next(values)) {
    countdown.tick();
    room.written(befores);
    if (const WrapText* wrap = wraps.of(values.template_id)) {
      befores += wrap->before.size();
      text += wrap->after;
    }
    append_record_term(text, sum, values, term_texts, env);
  }
  if (befores > 0) {
    text.insert(0, befores, '\0');
    std::size_t at = 0;
    ast::TermRecords::ReverseReader reverse(*sum.records, sum.count, sum.index_count);
    while (reverse.next(values)) {
      countdown.tick();
      if (const WrapText* wrap = wraps.made(values.template_id)) {
        text.replace(at, wrap->before.size(), wrap->before);
        at += wrap->before.size();
      }
    }
    if (at != befores) support::throw_internal_error("latex: a wrapped chain's befores moved");
  }
  return text;
}

// A right chain tn op (... (t1 op base)): each term a left operand at level 6 with its operator
// after it, from the last record to the first, then the base; what a subtraction's right operand
// holds is parenthesised when it is an addition (the records before the first make the base).
template <class P>
std::string right_chain_text(const typename ast::AstExpr<P>::TermSum& node,
                             const LatexConversionEnv& env) {
  const ast::TermSumNode<P>& sum = *node.sum;
  const WrapText parens = cut_at_operand(latex_parens(latex_raw_from_str(kOperand)));
  std::string text;
  std::size_t opened = 0;
  TermTexts term_texts;
  ProjectedRoom room(text, sum.count);
  ast::TermRecords::ReverseReader records(*sum.records, sum.count, sum.index_count);
  support::InterruptCountdown countdown;
  ast::TermValues values;
  for (std::size_t left = sum.count; records.next(values); --left) {
    countdown.tick();
    room.written();
    const ast::TermTemplate& t = sum.records->template_at(values.template_id);
    const bool add = t.op.inner == ast::BinaryNumericOp::Add;
    term_texts.append(text, t, values, 6, [&] {
      return math_mode_text(
          render_latex_expr(converted(record_term(sum, values)->inner, env, false), env, 6));
    });
    text += add ? '+' : '-';
    if (!add && left > 1) {
      text += parens.before;
      ++opened;
    }
  }
  const bool first_subtracts =
      sum.records->template_of_record(0).op.inner == ast::BinaryNumericOp::Sub;
  append_math_mode_text(text, render_latex_expr(converted((*sum.base)->inner, env, true), env,
                                                first_subtracts ? 7 : 6));
  for (std::size_t k = 0; k < opened; ++k) text += parens.after;
  return text;
}

// The terms of the records from `first` on, each rendered at `level`, each but the first record's
// after `between`.
template <class P>
void records_text(std::string& text, ProjectedRoom& room, const ast::TermSumNode<P>& sum,
                  std::size_t first, char between, unsigned level, const LatexConversionEnv& env) {
  TermTexts term_texts;
  ast::TermRecords::Reader records(*sum.records, sum.count);
  support::InterruptCountdown countdown;
  ast::TermValues values;
  for (std::size_t k = 0; records.next(values); ++k) {
    countdown.tick();
    room.written();
    if (k < first) continue;
    if (k > 0) text += between;
    term_texts.append(text, sum.records->template_at(values.template_id), values, level, [&] {
      return math_mode_text(
          render_latex_expr(converted(record_term(sum, values)->inner, env, false), env, level));
    });
  }
}

// The text of a tree's wrap `id` around an operand parenthesised or not, made once; each use
// counts the nodes the tree's conversion would (the wrap and its literal, which the first use
// converted).
template <class P>
class TreeWraps {
 public:
  TreeWraps(const ast::TermSumNode<P>& sum, const LatexConversionEnv& env)
      : sum_(sum), env_(env), slots_(2 * sum.steps->wrap_count()) {}

  const WrapText& of(std::uint32_t id, bool operand_in_parens) {
    const ast::WrapForm form = sum_.steps->wrap(id).form;
    std::uint32_t& slot = slots_[2 * std::size_t{id} + (operand_in_parens ? 1 : 0)];
    if (slot != 0) {
      support::charge_text(ast::wrap_is_binary(form) ? 2 : 1);
      return texts_.at(slot);
    }
    std::optional<ast::ExprRef<P>> constant;
    if (ast::wrap_is_binary(form)) constant = ast::tree_wrap_literal(sum_, id);
    slot = texts_.slot_of(
        wrap_text<P>(form, constant ? &(*constant)->inner : nullptr, env_, operand_in_parens));
    support::charge_text(1);
    return texts_.at(slot);
  }
  // The text `of` made.
  const WrapText& made(std::uint32_t id, bool operand_in_parens) const {
    return texts_.at(slots_[2 * std::size_t{id} + (operand_in_parens ? 1 : 0)]);
  }

 private:
  const ast::TermSumNode<P>& sum_;
  const LatexConversionEnv& env_;
  std::vector<std::uint32_t> slots_;  // by wrap and parenthesising: 0 before its text is made
  InternedWrapTexts texts_;
};

// A tree that subtracts or wraps: its terms in the order written, each after its operator and
// the brackets opened before it (the outer first), each at level 6 (7 as a subtraction's right
// operand), then the brackets it closes (the inner first).
template <class P>
void differences_text(std::string& text, ProjectedRoom& room, const ast::TermSumNode<P>& sum,
                      const LatexConversionEnv& env, RightNegations negations) {
  const TreePlaces places = tree_term_places(sum, negations);
  support::charge_text(places.cancelled);  // the negations the conversion would count
  const WrapText parens = cut_at_operand(latex_parens(latex_raw_from_str(kOperand)));
  TreeWraps<P> wraps(sum, env);
  const auto text_of = [&](const TreeBracket& bracket) -> const WrapText& {
    return bracket.wrap == TreeBracket::kParentheses
               ? parens
               : wraps.of(bracket.wrap, bracket.operand_in_parens);
  };
  std::size_t opened = 0, closed = 0;
  // The text of the brackets open, written after the records inside them: a spine of negated
  // sums closes all of its brackets at the end, which the room is made for too.
  std::size_t closing = 0;
  TermTexts term_texts;
  ast::TermRecords::Reader records(*sum.records, sum.count);
  support::InterruptCountdown countdown;
  ast::TermValues values;
  for (std::uint32_t k = 0; records.next(values); ++k) {
    countdown.tick();
    room.written(closing);
    const TreeTermPlace& place = places.terms[k];
    if (k > 0) text += place.op;
    for (; opened < places.opening.size() && places.brackets[places.opening[opened]].first == k;
         ++opened) {
      const WrapText& bracket = text_of(places.brackets[places.opening[opened]]);
      text += bracket.before;
      closing += bracket.after.size();
    }
    const unsigned level = place.subtracted || place.negated ? 7 : 6;
    term_texts.append(text, sum.records->template_at(values.template_id), values, level, [&] {
      return math_mode_text(
          render_latex_expr(converted(record_term(sum, values)->inner, env, false), env, level));
    });
    // The texts made as the brackets opened: a wrap's use counts once.
    for (; closed < places.brackets.size() && places.brackets[closed].last == k; ++closed) {
      const TreeBracket& bracket = places.brackets[closed];
      const std::string& after = bracket.wrap == TreeBracket::kParentheses
                                     ? parens.after
                                     : wraps.made(bracket.wrap, bracket.operand_in_parens).after;
      text += after;
      closing -= after.size();
    }
  }
  if (opened != places.brackets.size() || closed != places.brackets.size())
    support::throw_internal_error("latex: a tree's brackets left open");
}

// A tree: its terms in the order written, appended, joined by "+" when it only adds (each an
// operand at level 6).
template <class P>
void append_tree_text(std::string& text, ProjectedRoom& room,
                      const typename ast::AstExpr<P>::TermSum& node, const LatexConversionEnv& env,
                      RightNegations negations = RightNegations::Unsure) {
  // What the conversion of the tree would count: each addition and the nodes of each term (and
  // each wrap, as it is written).
  support::charge_text(node.sum->count - 1);
  const TreeSteps steps = tree_steps(*node.sum, negations);
  if (steps.subtracts || steps.wraps)
    differences_text<P>(text, room, *node.sum, env, negations);
  else
    records_text<P>(text, room, *node.sum, 0, '+', 6, env);
}

template <class P>
std::string chain_text(const typename ast::AstExpr<P>::TermSum& node,
                       const LatexConversionEnv& env) {
  // What the conversion of the tree would count: each adding node and the nodes of each operand.
  support::charge_text(node.sum->count);
  if (node.sum->form == ast::TermSumForm::RightChain) return right_chain_text<P>(node, env);
  return left_chain_text<P>(node, env);
}

// A wrapped chain's own last wrap is a node above it: a negation, or a product or quotient with
// a plain literal, without LaTeX of its own.
template <class P>
struct RootWrap {
  const typename ast::AstExpr<P>::TermSum* sum = nullptr;
  ast::WrapForm form = ast::WrapForm::None;
  const ast::AstExpr<P>* literal = nullptr;
};

// `wrapped` is the form of the sum it may hold: a wrapped chain, or a tree (whose wraps are steps
// of its own).
template <class P>
RootWrap<P> root_wrap(const ast::AstExpr<P>& expr,
                      ast::TermSumForm wrapped = ast::TermSumForm::WrappedChain) {
  using N = ast::AstExpr<P>;
  const auto wrapped_sum = [wrapped](const ast::ExprRef<P>& operand) {
    const auto* sum = operand->inner.template get_if<typename N::TermSum>();
    return sum != nullptr && sum->sum->form == wrapped ? sum : nullptr;
  };
  const auto plain = [](const ast::ExprRef<P>& operand) {
    const auto* lit = operand->inner.template get_if<typename N::Literal>();
    return lit != nullptr && !has_custom_latex(operand->inner) && plain_literal<P>(*lit)
               ? &operand->inner
               : nullptr;
  };
  if (has_custom_latex(expr)) return {};
  if (const auto* neg = expr.template get_if<typename N::OverloadedUnaryNumeric>()) {
    if (neg->operator_.inner != ast::UnaryNumericOp::Neg) return {};
    return {wrapped_sum(neg->arg), ast::WrapForm::Negated, nullptr};
  }
  const auto* bin = expr.template get_if<typename N::OverloadedBinaryNumeric>();
  if (bin == nullptr) return {};
  const ast::BinaryNumericOp op = bin->operator_.inner;
  const auto* lhs_sum = wrapped_sum(bin->lhs);
  if (lhs_sum != nullptr && (op == ast::BinaryNumericOp::Mul || op == ast::BinaryNumericOp::Div))
    if (const ast::AstExpr<P>* literal = plain(bin->rhs))
      return {lhs_sum,
              op == ast::BinaryNumericOp::Mul ? ast::WrapForm::TimesConstant
                                              : ast::WrapForm::OverConstant,
              literal};
  if (op == ast::BinaryNumericOp::Mul)
    if (const ast::AstExpr<P>* literal = plain(bin->lhs))
      if (const auto* rhs_sum = wrapped_sum(bin->rhs))
        return {rhs_sum, ast::WrapForm::ConstantTimes, literal};
  return {};
}

// The list a converted fold over a list folds (a fold without conditions over the list).
const LatexBQExpr::List* folded_list(const LatexBQExpr& e) {
  const auto* fold = std::get_if<LatexBQExpr::Fold>(&e.node);
  if (fold == nullptr || !fold->conditions.empty()) return nullptr;
  return std::get_if<LatexBQExpr::List>(&fold->body->node);
}

// A sum over a list, `bq.sum([t1, ..., tn])`: the fold's layout around its elements, separated
// by commas. The layout (its bound index names, its delimiters) is cut from the text that
// refining and rendering the fold over the first two elements gives, at the texts of those two
// elements as converted; anything else there (the refinement rewrote an element, or the texts
// stand in it more than once) gives up, as does the switch to the general road, after the cut.
// The fold, its list and the first two elements are converted once, as the tree's conversion
// does; when the records road gives up, the tree converts them again (the budget's room for
// that is checked first).
template <class P>
std::optional<std::string> list_text(const typename ast::AstExpr<P>::TermSum& node,
                                     const LatexConversionEnv& env) {
  using N = ast::AstExpr<P>;
  const ast::TermSumNode<P>& sum = *node.sum;
  std::vector<ast::ExprRef<P>> firsts;
  ast::TermRecords::Reader reader(*sum.records, 2);
  ast::TermValues values;
  while (reader.next(values)) firsts.push_back(record_term(sum, values));
  const ast::ExprRef<P> list =
      ast::located_expr<P>(typename N::List{std::move(firsts), *sum.list_ext}, sum.list_span);
  const ast::ExprRef<P> fold =
      ast::located_expr<P>(typename N::OverloadedNumericFold{sum.fold_op, list, node.ext});
  LatexBQExpr converted_fold;
  if constexpr (std::is_same_v<P, ast::TypedPhase>)
    converted_fold = run_latex_analysis_rules(env, *fold);
  else
    converted_fold = converted(fold->inner, env, false);
  const LatexBQExpr::List* elements = folded_list(converted_fold);
  if (elements == nullptr || elements->items.size() != 2) return std::nullopt;
  std::string firsts_text;
  for (const LatexBQExpr& element : elements->items) {
    if (!firsts_text.empty()) firsts_text += ',';
    append_math_mode_text(firsts_text, render_latex_expr(element, env, 0));
  }
  const std::string whole = math_mode_text(expression_to_latex(converted_fold, env, 0));
  const std::size_t at = whole.find(firsts_text);
  if (at == std::string::npos || whole.find(firsts_text, at + 1) != std::string::npos ||
      !support::fast_road(support::FastRoad::kLatexChainRecords))
    return std::nullopt;
  std::string text = whole.substr(0, at + firsts_text.size());
  ProjectedRoom room(text, sum.count);
  records_text<P>(text, room, sum, 2, ',', 0, env);
  text.append(whole, at + firsts_text.size());
  return text;
}

template <class P>
std::optional<LatexNode> sum_list_latex(const typename ast::AstExpr<P>::TermSum& node,
                                        const ast::AstExpr<P>& expr,
                                        const LatexConversionEnv& env) {
  const ast::TermSumNode<P>& sum = *node.sum;
  if (sum.fold_op.inner != ast::OverloadedFoldOp::Sum || sum.count < 2 || !sum.list_ext ||
      ext_has_custom_latex<P>(*sum.list_ext))
    return std::nullopt;
  ast::refuse_written_out_past_budget(expr);
  // Room for the fold over two terms converted again when the cut gives up.
  constexpr std::uint64_t kCutNodes = 64;
  const std::uint64_t left = support::text_budget_left();
  if (left < kCutNodes || ast::expanded_size(expr, left).expanded > left - kCutNodes)
    return std::nullopt;
  if (!plain_records<P>(node)) return std::nullopt;
  return egraph::run_walk_once([&]() -> std::optional<LatexNode> {
    std::optional<std::string> text = list_text<P>(node, env);
    if (!text) return std::nullopt;
    return LatexNode{LatexNode::Raw{std::move(*text)}};
  });
}

// Whether a compact sum's text leads with a negation it holds (a tree's first term, a chain's
// base): such a sum renders from its records only where nothing stands on its left, as a
// subtraction it is the right operand of may take the sign (`y - (-b - c)` is `y + b + c`).
// A tree's negated first term is its second step, a wrap around the first term (tree_steps);
// a tree whose steps do not render gives up anyway, whatever this says.
template <class P>
bool leads_with_negation(const ast::TermSumNode<P>& sum) {
  if (sum.form == ast::TermSumForm::Tree) {
    if (sum.step_count < 2) return false;
    const ast::TermSteps::Decoded second = sum.steps->step(1);
    return second.kind == ast::TermSteps::Kind::Wrap &&
           sum.steps->wrap(second.id).form == ast::WrapForm::Negated;
  }
  return sum.base &&
         (*sum.base)->inner.template is<typename ast::AstExpr<P>::OverloadedUnaryNumeric>();
}

// How the refinement leaves the negations on the right of the operators of a tree that is a whole
// expression (or under a negation at the root); a tree of no steps has none.
template <class P>
RightNegations whole_tree_negations(const ast::TermSumNode<P>& tree) {
  if (tree.form != ast::TermSumForm::Tree || tree.steps == nullptr) return RightNegations::Unsure;
  return right_negations(*tree.steps, tree.step_count, tree.count);
}

// The negations of a tree that stands where no rule of theirs reaches it from outside, as the
// operand of a product or a quotient by a literal or on the left of additions, when they cancel
// (as at the root: whole_tree_negations); unsure otherwise.
template <class P>
RightNegations cancelled_tree_negations(const ast::TermSumNode<P>& tree) {
  const RightNegations negations = whole_tree_negations(tree);
  return negations == RightNegations::Cancelled ? negations : RightNegations::Unsure;
}

// What joins compact trees above them (a tree past kMaxTreeCopy records stays a node above the
// trees it takes in): additions and subtractions, and negations and products or quotients by a
// plain literal, as a tree's own steps (tree_steps): a negation stands on the left of an
// addition or at the root (the refinement moves its sign into an operator it is the right
// operand of); a product or a quotient anywhere. A plain literal may be either operand of an
// addition or a subtraction (`e + f + 5`, `5 + e`) where no constant is written right beside it
// (see JoinedSides).
enum class JoinedKind : std::uint8_t { Sum, Negation, Scaling, Constant };

// The plain literal of a product or a quotient above trees and the operand it scales.
template <class P>
struct JoinedScaling {
  ast::WrapForm form = ast::WrapForm::None;
  const ast::AstExpr<P>* literal = nullptr;
  const ast::AstExpr<P>* operand = nullptr;
};

template <class P>
JoinedScaling<P> joined_scaling(const typename ast::AstExpr<P>::OverloadedBinaryNumeric& bin) {
  using N = ast::AstExpr<P>;
  const auto plain = [](const ast::ExprRef<P>& side) {
    const auto* lit = side->inner.template get_if<typename N::Literal>();
    return lit != nullptr && !has_custom_latex(side->inner) && plain_literal<P>(*lit);
  };
  const ast::BinaryNumericOp op = bin.operator_.inner;
  if ((op == ast::BinaryNumericOp::Mul || op == ast::BinaryNumericOp::Div) && plain(bin.rhs))
    return {op == ast::BinaryNumericOp::Mul ? ast::WrapForm::TimesConstant
                                            : ast::WrapForm::OverConstant,
            &bin.rhs->inner, &bin.lhs->inner};
  if (op == ast::BinaryNumericOp::Mul && plain(bin.lhs))
    return {ast::WrapForm::ConstantTimes, &bin.lhs->inner, &bin.rhs->inner};
  return {};
}

// A literal of a join: plain, and an integer the refinement's engine holds exactly.
template <class P>
bool joined_literal(const ast::AstExpr<P>& expr) {
  using N = ast::AstExpr<P>;
  const auto* lit = expr.template get_if<typename N::Literal>();
  if (lit == nullptr || has_custom_latex(expr) || !plain_literal<P>(*lit)) return false;
  const auto* i = lit->literal.inner.template get_if<typename ast::LiteralValue<P>::Integer>();
  return i == nullptr || i->value.inner < kExactIntegers;
}

// What the walk of a join knows of what it walked last. `last_is_constant`: whether the term
// written last so far is a constant, a literal of the join or a tree's or a chain's last record.
// The refinement merges two constants that meet (`(e + 1.5) +
// 2` is `e + 3.5`, and over a grouping or a wrap the records roads do not follow it), so a
// literal of a join written right after a constant, or a tree or a chain that begins with one
// (its first record, or a chain's literal base) written right after a literal, gives up.
// `flattens`: whether the operand walked last is one the refinement flattens on the right of an
// operator (a negation, a subtraction whose left operand is one, a tree that tree_steps says
// is one): such a right operand gives up.
struct JoinedSides {
  bool last_is_constant = false;
  bool flattens = false;
};

template <class P>
bool sum_begins_with_constant(const ast::TermSumNode<P>& sum) {
  if (sum.base) return (*sum.base)->inner.template is<typename ast::AstExpr<P>::Literal>();
  return sum.records->template_of_record(0).shape.form == ast::TermForm::Constant;
}

// The compact trees that `expr` joins (see JoinedKind), in the order written, and its kind;
// none when it is anything else, or nodes deeper than `depth`.
template <class P>
std::optional<JoinedKind> joined_trees(const ast::AstExpr<P>& expr, unsigned depth,
                                       std::vector<const typename ast::AstExpr<P>::TermSum*>& trees,
                                       support::InterruptCountdown& countdown, JoinedSides& sides,
                                       bool leftmost = true) {
  using N = ast::AstExpr<P>;
  countdown.tick();
  if (const auto* sum = expr.template get_if<typename N::TermSum>()) {
    const ast::TermSumNode<P>& tree = *sum->sum;
    // A left chain joins as a tree does (`cost + penalty`, `e - f`, `2 * e + f`): its text is a
    // sum's, its base on the left of its first addition.
    const bool chain = tree.form == ast::TermSumForm::Chain && tree.base && tree.count >= 1 &&
                       plain_chain_base((*tree.base)->inner, tree.form);
    const bool joined_tree =
        tree.form == ast::TermSumForm::Tree && tree.count >= 2 &&
        tree.steps->step(tree.step_count - 1).kind == ast::TermSteps::Kind::Addition;
    if ((!chain && !joined_tree) || (!leftmost && leads_with_negation(tree))) return std::nullopt;
    sides.flattens = joined_tree && !leftmost && tree_steps(tree).flattens;
    if (!leftmost && sides.last_is_constant && sum_begins_with_constant(tree)) return std::nullopt;
    sides.last_is_constant =
        tree.records->template_of_record(tree.count - 1).shape.form == ast::TermForm::Constant;
    trees.push_back(sum);
    return JoinedKind::Sum;
  }
  if (depth == 0 || has_custom_latex(expr)) return std::nullopt;
  if (const auto* neg = expr.template get_if<typename N::OverloadedUnaryNumeric>()) {
    if (neg->operator_.inner != ast::UnaryNumericOp::Neg ||
        !joined_trees(neg->arg->inner, depth - 1, trees, countdown, sides, leftmost))
      return std::nullopt;
    sides.flattens = true;
    return JoinedKind::Negation;
  }
  const auto* bin = expr.template get_if<typename N::OverloadedBinaryNumeric>();
  if (bin == nullptr) return std::nullopt;
  const ast::BinaryNumericOp op = bin->operator_.inner;
  if (op == ast::BinaryNumericOp::Add || op == ast::BinaryNumericOp::Sub) {
    // A literal stands as an operand here only; two literals would fold.
    const auto operand = [&](const ast::AstExpr<P>& side, bool left) -> std::optional<JoinedKind> {
      if (!joined_literal(side))
        return joined_trees(side, depth - 1, trees, countdown, sides, left);
      if (!left && sides.last_is_constant) return std::nullopt;
      sides.last_is_constant = true;
      sides.flattens = false;
      return JoinedKind::Constant;
    };
    const std::optional<JoinedKind> left = operand(bin->lhs->inner, leftmost);
    if (!left) return std::nullopt;
    const bool left_flattens = sides.flattens;
    const std::optional<JoinedKind> right = operand(bin->rhs->inner, false);
    if (!right || *right == JoinedKind::Negation || sides.flattens ||
        (*left == JoinedKind::Constant && *right == JoinedKind::Constant))
      return std::nullopt;
    sides.flattens = op == ast::BinaryNumericOp::Sub && left_flattens;
    return JoinedKind::Sum;
  }
  const JoinedScaling<P> scaling = joined_scaling<P>(*bin);
  if (scaling.operand == nullptr ||
      !joined_trees(*scaling.operand, depth - 1, trees, countdown, sides, leftmost))
    return std::nullopt;
  sides.flattens = false;
  return JoinedKind::Scaling;
}

// Writes `expr` (joined_trees found it) at `level` as the walk renders it: a sum parenthesised
// from level 7, its left operand at 6 and its right one at 6 (7 subtracted), parenthesised when
// it leads with a minus sign; a negation parenthesised from 7 and a product from 8, their
// operand at 7; a quotient a fraction over its operand; a tree its records' text.
template <class P>
void joined_text(std::string& text, ProjectedRoom& room, const ast::AstExpr<P>& expr,
                 unsigned level, const WrapText& parens, const LatexConversionEnv& env,
                 support::InterruptCountdown& countdown) {
  using N = ast::AstExpr<P>;
  countdown.tick();
  const auto enclosed = [&](unsigned from, const auto& write) {
    if (level >= from) text += parens.before;
    write();
    if (level >= from) text += parens.after;
  };
  if (const auto* sum = expr.template get_if<typename N::TermSum>()) {
    enclosed(7, [&] {
      if (sum->sum->form == ast::TermSumForm::Tree)
        append_tree_text<P>(text, room, *sum, env);
      else
        text += chain_text<P>(*sum, env);
    });
    return;
  }
  if (expr.template is<typename N::Literal>()) {  // an operand of an addition (joined_literal)
    append_math_mode_text(text, render_latex_expr(converted(expr, env, false), env, level));
    return;
  }
  support::charge_text(1);  // the node
  if (const auto* neg = expr.template get_if<typename N::OverloadedUnaryNumeric>()) {
    const WrapText around = wrap_text<P>(ast::WrapForm::Negated, nullptr, env, false);
    enclosed(7, [&] {
      text += around.before;
      joined_text<P>(text, room, neg->arg->inner, 7, parens, env, countdown);
      text += around.after;
    });
    return;
  }
  const auto& bin = *expr.template get_if<typename N::OverloadedBinaryNumeric>();
  const ast::BinaryNumericOp op = bin.operator_.inner;
  if (op == ast::BinaryNumericOp::Add || op == ast::BinaryNumericOp::Sub) {
    enclosed(7, [&] {
      joined_text<P>(text, room, bin.lhs->inner, 6, parens, env, countdown);
      text += op == ast::BinaryNumericOp::Add ? '+' : '-';
      const std::size_t right = text.size();
      joined_text<P>(text, room, bin.rhs->inner, op == ast::BinaryNumericOp::Add ? 6 : 7, parens,
                     env, countdown);
      if (text[right] == '-') {
        text.insert(right, parens.before);
        text += parens.after;
      }
    });
    return;
  }
  const JoinedScaling<P> scaling = joined_scaling<P>(bin);
  const bool fraction = scaling.form == ast::WrapForm::OverConstant;
  const WrapText around = wrap_text<P>(scaling.form, scaling.literal, env, false);
  enclosed(fraction ? UINT32_MAX : 8, [&] {
    text += around.before;
    joined_text<P>(text, room, *scaling.operand, fraction ? 0 : 7, parens, env, countdown);
    text += around.after;
  });
}

// Compact trees joined by nodes above them (see JoinedKind): the nodes' texts around the trees'.
template <class P>
std::optional<LatexNode> trees_latex(const ast::AstExpr<P>& expr, const LatexConversionEnv& env) {
  // Trees of kMaxTreeCopy records added evenly within the text's budget take 8 levels; nodes
  // stacked deeper (each level a frame of the walk) give up.
  constexpr unsigned kDepth = 64;
  std::vector<const typename ast::AstExpr<P>::TermSum*> trees;
  support::InterruptCountdown countdown;
  JoinedSides sides;
  if (!joined_trees(expr, kDepth, trees, countdown, sides)) return std::nullopt;
  ast::refuse_written_out_past_budget(expr);
  // A tree that is the whole expression may hold negations on the right of its operators.
  const bool whole = expr.template get_if<typename ast::AstExpr<P>::TermSum>() == trees.front() &&
                     trees.front()->sum->form == ast::TermSumForm::Tree;
  const RightNegations negations =
      whole ? whole_tree_negations(*trees.front()->sum) : RightNegations::Unsure;
  for (const auto* tree : trees)
    if (!plain_records<P>(*tree, negations)) return std::nullopt;
  if (!support::fast_road(support::FastRoad::kLatexChainRecords)) return std::nullopt;
  return egraph::run_walk_once([&] {
    const WrapText parens = cut_at_operand(latex_parens(latex_raw_from_str(kOperand)));
    std::string text;
    std::size_t records = 0;
    for (const auto* tree : trees) records += tree->sum->count;
    ProjectedRoom room(text, records);  // one room for the terms of every tree
    if (whole)                          // at level 0 a tree takes no parentheses
      append_tree_text<P>(text, room, *trees.front(), env, negations);
    else
      joined_text<P>(text, room, expr, 0, parens, env, countdown);
    return LatexNode{LatexNode::Raw{std::move(text)}};
  });
}

// One chain of a nest of chains (`e = e + t` and `e = t + e` in turn), outermost first: its sum,
// the wrap above it and the level its node is rendered at, as the operand of the chain around
// it (0 for the outermost).
// A level written as one node, `e + t`, `e - t`, `t + e` or `t - e` (a chain of one term, which
// is kept as a node of its own), is a chain here too: `step` is the node, its term a plain product
// of elements and literals.
template <class P>
struct NestedChain {
  RootWrap<P> wrap;
  const typename ast::AstExpr<P>::OverloadedBinaryNumeric* step = nullptr;
  bool term_on_left = false;  // of a step: `t op e`, which is a right chain
  unsigned level = 0;
  // Whether it is the right operand of a right chain's operator, where a text leading with a
  // minus sign takes parentheses.
  bool right_operand = false;

  // A negation or a product with a plain literal around a sum written as a node (`-(e + t)`,
  // `c * (e + t)`): `wrap` gives its form and literal, `operand` the sum.
  const ast::AstExpr<P>* operand = nullptr;

  bool is_chain() const { return wrap.sum != nullptr || step != nullptr || operand != nullptr; }
  // Whether its node is an addition or a subtraction (what a wrap node may hold).
  bool is_sum() const {
    return step != nullptr || (wrap.sum != nullptr && wrap.form == ast::WrapForm::None);
  }
  bool right_chain() const {
    if (operand != nullptr) return false;
    return step != nullptr ? term_on_left : wrap.sum->sum->form == ast::TermSumForm::RightChain;
  }
  bool first_subtracts() const {
    if (operand != nullptr) return false;
    if (step != nullptr) return step->operator_.inner == ast::BinaryNumericOp::Sub;
    return wrap.sum->sum->records->template_of_record(0).op.inner == ast::BinaryNumericOp::Sub;
  }
  const ast::AstExpr<P>& base() const {
    if (operand != nullptr) return *operand;
    if (step != nullptr) return (term_on_left ? step->rhs : step->lhs)->inner;
    return (*wrap.sum->sum->base)->inner;
  }
  const ast::AstExpr<P>& term() const { return (term_on_left ? step->lhs : step->rhs)->inner; }
};

// A term a step renders as written: a product of elements and plain literals, not a literal
// alone (a constant the refinement might combine).
template <class P>
bool plain_step_term(const ast::AstExpr<P>& term) {
  return plain_base(term) && !term.template is<typename ast::AstExpr<P>::Literal>();
}

// A plain literal added or subtracted right after a term of a step (`e + t + 1.5`): not after
// a constant (the two would merge), nor over a literal base, nor after anything deeper.
template <class P>
bool lone_constant_step(const typename ast::AstExpr<P>::OverloadedBinaryNumeric& bin) {
  using N = ast::AstExpr<P>;
  const auto* lit = bin.rhs->inner.template get_if<typename N::Literal>();
  if (lit == nullptr || has_custom_latex(bin.rhs->inner) || !plain_literal<P>(*lit)) return false;
  const ast::AstExpr<P>& before = bin.lhs->inner;
  const auto* step = before.template get_if<typename N::OverloadedBinaryNumeric>();
  return step != nullptr && !has_custom_latex(before) &&
         (step->operator_.inner == ast::BinaryNumericOp::Add ||
          step->operator_.inner == ast::BinaryNumericOp::Sub) &&
         plain_step_term(step->rhs->inner);
}

// A negation, or a product with a plain literal on either side, of another operand: its form,
// literal and operand.
template <class P>
bool wrap_node(const ast::AstExpr<P>& expr, NestedChain<P>& chain) {
  using N = ast::AstExpr<P>;
  const auto plain = [](const ast::ExprRef<P>& side) {
    const auto* lit = side->inner.template get_if<typename N::Literal>();
    return lit != nullptr && !has_custom_latex(side->inner) && plain_literal<P>(*lit);
  };
  if (const auto* neg = expr.template get_if<typename N::OverloadedUnaryNumeric>()) {
    if (neg->operator_.inner != ast::UnaryNumericOp::Neg) return false;
    chain.wrap.form = ast::WrapForm::Negated;
    chain.operand = &neg->arg->inner;
    return true;
  }
  const auto* bin = expr.template get_if<typename N::OverloadedBinaryNumeric>();
  if (bin == nullptr || bin->operator_.inner != ast::BinaryNumericOp::Mul) return false;
  if (plain(bin->lhs) && !plain(bin->rhs)) {
    chain.wrap = {nullptr, ast::WrapForm::ConstantTimes, &bin->lhs->inner};
    chain.operand = &bin->rhs->inner;
    return true;
  }
  if (plain(bin->rhs) && !plain(bin->lhs)) {
    chain.wrap = {nullptr, ast::WrapForm::TimesConstant, &bin->rhs->inner};
    chain.operand = &bin->lhs->inner;
    return true;
  }
  return false;
}

// The chain `expr` is: a chain-form sum (under a wrap of its own) or a step; none otherwise.
template <class P>
NestedChain<P> nested_chain_of(const ast::AstExpr<P>& expr) {
  using N = ast::AstExpr<P>;
  NestedChain<P> chain;
  if (has_custom_latex(expr)) return chain;
  if (const auto* bin = expr.template get_if<typename N::OverloadedBinaryNumeric>()) {
    const ast::BinaryNumericOp op = bin->operator_.inner;
    if (op == ast::BinaryNumericOp::Add || op == ast::BinaryNumericOp::Sub) {
      if (plain_step_term(bin->rhs->inner) || lone_constant_step<P>(*bin)) {
        chain.step = bin;
      } else if (plain_step_term(bin->lhs->inner)) {
        chain.step = bin;
        chain.term_on_left = true;
      }
      return chain;
    }
  }
  RootWrap<P> wrap = root_wrap(expr);
  if (wrap.sum == nullptr) wrap.sum = expr.template get_if<typename N::TermSum>();
  if (wrap.sum == nullptr) {
    if (!wrap_node(expr, chain)) chain = {};
    return chain;
  }
  if (!ast::is_chain(wrap.sum->sum->form) || !wrap.sum->sum->base) return chain;
  chain.wrap = wrap;
  return chain;
}

// What one chain of a nest writes before the text of its base and after it.
struct AroundBase {
  std::string before, after;
};

// The level from which the node of a chain of the nest takes parentheses: its wrap's, or its
// last addition's.
unsigned parenthesised_from(ast::WrapForm wrap) {
  switch (wrap) {
    case ast::WrapForm::None:
    case ast::WrapForm::Negated:
      return 7;
    case ast::WrapForm::TimesConstant:
    case ast::WrapForm::ConstantTimes:
      return 8;
    case ast::WrapForm::OverConstant:
      return UINT32_MAX;  // a fraction
  }
  support::throw_internal_error("latex: a wrap of no kind");
}

// The wrap written outermost in front of a left chain's records: the last wrapped record's.
template <class P>
std::optional<ast::WrapForm> last_wrap(const ast::TermSumNode<P>& sum) {
  ast::TermRecords::ReverseReader records(*sum.records, sum.count, sum.index_count);
  support::InterruptCountdown countdown;
  ast::TermValues values;
  while (records.next(values)) {
    countdown.tick();
    const std::vector<ast::TermWrap>& wraps = sum.records->template_at(values.template_id).wraps;
    if (!wraps.empty()) return wraps.back().form;
  }
  return std::nullopt;
}

// Nests of fewer chains are left to the general road.
inline constexpr std::size_t kNestedChainsFrom = 16;

// A compact tree (under a wrap node of its own, or none) as the innermost base of a nest: what
// the levels written past a tree's copy bound stand on. Its text is the tree's, written from its
// records where they render as written and its top step is an addition (whose parentheses the
// level decides, as for a chain's node); a wrap node holds the tree as wrapped_tree_latex writes.
template <class P>
RootWrap<P> tree_base(const ast::AstExpr<P>& expr,
                      RightNegations negations = RightNegations::Unsure) {
  using N = ast::AstExpr<P>;
  RootWrap<P> base = root_wrap(expr, ast::TermSumForm::Tree);
  if (base.sum == nullptr) {
    const auto* sum = expr.template get_if<typename N::TermSum>();
    if (sum == nullptr || sum->sum->form != ast::TermSumForm::Tree) return {};
    base.sum = sum;
  }
  const ast::TermSumNode<P>& tree = *base.sum->sum;
  if (tree.count < 2 ||
      tree.steps->step(tree.step_count - 1).kind != ast::TermSteps::Kind::Addition ||
      leads_with_negation(tree) || !plain_records<P>(*base.sum, negations))
    return {};
  return base;
}

// How the refinement leaves the negations on the right of the operators of a nest's innermost
// tree: as a whole expression's that cancel (whole_tree_negations) when every level holds what
// is below it as its left operand, or as a wrap node's operand, and no negation wraps the tree
// itself (a product or a quotient may): no rule of the negations reaches a left operand or the
// operand of a product, and those inside the tree settle as they do at the root (the levels
// written past a picked spelling's tree, `(t - e, (e + t) * 1.0001, -(e + t))[i % 3]`). Unsure
// otherwise. `nest` holds the levels down to the tree's.
template <class P>
RightNegations innermost_tree_negations(const std::vector<NestedChain<P>>& nest) {
  for (const NestedChain<P>& chain : nest)
    if (chain.right_chain()) return RightNegations::Unsure;
  const ast::AstExpr<P>& base = nest.back().base();
  RootWrap<P> tree = root_wrap(base, ast::TermSumForm::Tree);
  if (tree.sum == nullptr) tree.sum = base.template get_if<typename ast::AstExpr<P>::TermSum>();
  if (tree.sum == nullptr || tree.form == ast::WrapForm::Negated ||
      tree.sum->sum->form != ast::TermSumForm::Tree || tree.sum->sum->count < 2)
    return RightNegations::Unsure;
  return cancelled_tree_negations(*tree.sum->sum);
}

// The chains of a nest from the outermost in, when every one renders from its records (or is a
// plain step) and the innermost base is plain or a compact tree (tree_base); empty otherwise. A
// lone constant first over a chain or a tree gives up, as it does over a literal: what it would
// combine with lies inside.
template <class P>
std::vector<NestedChain<P>> nested_chains(const ast::AstExpr<P>& expr) {
  std::vector<NestedChain<P>> nest;
  NestedChain<P> layer = nested_chain_of(expr);
  bool over_tree = false;
  support::InterruptCountdown countdown;
  while (layer.is_chain()) {
    countdown.tick();
    const ast::AstExpr<P>& base = layer.base();
    const bool right = layer.right_chain();
    const bool constant_first =
        layer.step == nullptr && layer.operand == nullptr && !right &&
        layer.wrap.sum->sum->records->template_of_record(0).shape.form == ast::TermForm::Constant;
    const unsigned base_level = right && layer.first_subtracts() ? 7u : 6u;
    const bool wrapped = layer.operand != nullptr;
    nest.push_back(layer);
    layer = nested_chain_of(base);
    // A wrap node's text holds its operand's parentheses (wrap_text), which it always takes: a
    // sum under a negation or a product. A wrap of anything else is no level (`2.5 * x[0]` is
    // a plain base).
    if (layer.operand != nullptr && !nested_chain_of(*layer.operand).is_sum()) layer = {};
    layer.level = wrapped ? 0u : base_level;
    layer.right_operand = right;
    if (wrapped && !layer.is_sum()) return {};
    if (layer.is_chain() && constant_first) return {};
    if (!layer.is_chain() && !plain_base(base)) {
      // A constant first over a tree might meet the tree's last, as over a chain.
      if (constant_first || tree_base(base, innermost_tree_negations(nest)).sum == nullptr)
        return {};
      over_tree = true;
    }
  }
  // Over a tree, which the general road would expand, a nest of any length is read.
  if (nest.size() < kNestedChainsFrom && !over_tree) return {};
  for (const NestedChain<P>& chain : nest) {
    countdown.tick();
    if (chain.wrap.sum != nullptr && !plain_records<P>(*chain.wrap.sum)) return {};
  }
  // A negation as the right operand of an addition or a subtraction gives up: the refinement
  // moves its sign into the operator (`t - -(a + b)` is `t + a + b`, and negations in a row
  // cancel), parenthesised or not. Whether a level's text leads with a minus sign, from the
  // innermost level out.
  bool leads_with_minus = false;
  for (auto chain = nest.rbegin(); chain != nest.rend(); ++chain) {
    countdown.tick();
    if (chain->right_operand && chain->wrap.form == ast::WrapForm::Negated) return {};
    if (chain->wrap.form == ast::WrapForm::Negated)
      leads_with_minus = true;
    else if (chain->wrap.form != ast::WrapForm::None || chain->right_chain())
      leads_with_minus = false;
    else if (chain->wrap.sum != nullptr)
      if (const std::optional<ast::WrapForm> outermost = last_wrap(*chain->wrap.sum->sum))
        leads_with_minus = *outermost == ast::WrapForm::Negated;
    if (chain->level >= parenthesised_from(chain->wrap.form)) leads_with_minus = false;
    if (chain->right_operand && leads_with_minus) return {};
  }
  return nest;
}

// A step's: its operator and term after its base (a left chain), or its term and operator before
// it (a right chain).
template <class P>
AroundBase step_around(const NestedChain<P>& chain, const LatexConversionEnv& env) {
  AroundBase around;
  const bool add = chain.step->operator_.inner == ast::BinaryNumericOp::Add;
  support::charge_text(1);  // the node
  if (chain.term_on_left) {
    append_math_mode_text(around.before,
                          render_latex_expr(converted(chain.term(), env, false), env, 6));
    around.before += add ? '+' : '-';
    return around;
  }
  LatexNode right = render_latex_expr(converted(chain.term(), env, false), env, add ? 6 : 7);
  const bool signed_right = latex_leads_with_minus(right);
  around.after += add ? '+' : '-';
  append_math_mode_text(around.after, latex_parens_if(signed_right, std::move(right)));
  return around;
}

// A left chain's: the befores of its records' wraps (the last record's outermost) before its
// base; each record's after, operator and term after it.
template <class P>
AroundBase left_chain_around(const ast::TermSumNode<P>& sum, const LatexConversionEnv& env,
                             support::InterruptCountdown& countdown) {
  AroundBase around;
  RecordWraps<P> wraps(sum, env);
  TermTexts term_texts;
  ast::TermRecords::Reader records(*sum.records, sum.count);
  ast::TermValues values;
  while (records.next(values)) {
    countdown.tick();
    std::string& text = around.after;
    if (const WrapText* wrap = wraps.of(values.template_id)) text += wrap->after;
    append_record_term(text, sum, values, term_texts, env);
  }
  ast::TermRecords::ReverseReader reverse(*sum.records, sum.count, sum.index_count);
  while (reverse.next(values)) {
    countdown.tick();
    if (const WrapText* wrap = wraps.made(values.template_id)) around.before += wrap->before;
  }
  return around;
}

// A right chain's: each term and operator from the last record to the first (a subtraction's
// right operand parenthesised when it is an addition) before its base; the parentheses closed
// after it.
template <class P>
AroundBase right_chain_around(const ast::TermSumNode<P>& sum, const LatexConversionEnv& env,
                              support::InterruptCountdown& countdown) {
  const WrapText parens = cut_at_operand(latex_parens(latex_raw_from_str(kOperand)));
  AroundBase around;
  TermTexts term_texts;
  ast::TermRecords::ReverseReader records(*sum.records, sum.count, sum.index_count);
  ast::TermValues values;
  for (std::size_t left = sum.count; records.next(values); --left) {
    countdown.tick();
    const ast::TermTemplate& t = sum.records->template_at(values.template_id);
    const bool add = t.op.inner == ast::BinaryNumericOp::Add;
    term_texts.append(around.before, t, values, 6, [&] {
      return math_mode_text(
          render_latex_expr(converted(record_term(sum, values)->inner, env, false), env, 6));
    });
    around.before += add ? '+' : '-';
    if (!add && left > 1) {
      around.before += parens.before;
      around.after += parens.after;
    }
  }
  return around;
}

// A tree base's text at `level`: the tree's in its wrap's (if any), parenthesised from the level
// its top node (the wrap, or the tree's addition) takes parentheses at.
template <class P>
void tree_base_text(std::string& text, const RootWrap<P>& tree, unsigned level,
                    RightNegations negations, const LatexConversionEnv& env) {
  const WrapText parens = cut_at_operand(latex_parens(latex_raw_from_str(kOperand)));
  const bool parenthesised = level >= parenthesised_from(tree.form);
  WrapText around;
  if (tree.form != ast::WrapForm::None) {
    around = wrap_text<P>(tree.form, tree.literal, env);
    support::charge_text(1);
  }
  if (parenthesised) text += parens.before;
  text += around.before;
  ProjectedRoom room(text, tree.sum->sum->count);
  append_tree_text<P>(text, room, *tree.sum, env, negations);
  text += around.after;
  if (parenthesised) text += parens.after;
}

// The text of a nest of chains: the befores of its chains from the outermost in, the innermost
// base, then the afters from the innermost out. Each chain is read once, from the innermost out
// (a chain's parentheses depend on how the text inside it begins): the befores are gathered
// reversed, each chain's after its inner ones', and turned around at the end, so that the text
// is written once with the afters beside it and no chain's text is copied into another's.
template <class P>
std::optional<std::string> nested_chains_text(const std::vector<NestedChain<P>>& nest,
                                              const LatexConversionEnv& env) {
  const WrapText parens = cut_at_operand(latex_parens(latex_raw_from_str(kOperand)));
  const NestedChain<P>& innermost = nest.back();
  const bool inner_right = innermost.right_chain();
  const unsigned base_level = inner_right && innermost.first_subtracts() ? 7u : 6u;
  std::string text;
  bool leads_with_minus = false;
  const RightNegations negations = innermost_tree_negations(nest);
  if (const RootWrap<P> tree = tree_base(innermost.base(), negations); tree.sum != nullptr) {
    // The refinement moves a negation's sign into the operator it is the right operand of
    // (`t - -(a + b)` is `t + a + b`), parenthesised or not.
    if (inner_right && tree.form == ast::WrapForm::Negated) return std::nullopt;
    tree_base_text<P>(text, tree, base_level, negations, env);
    leads_with_minus = text.front() == '-';
  } else {
    LatexNode base = render_latex_expr(converted(innermost.base(), env, true), env, base_level);
    leads_with_minus = latex_leads_with_minus(base);
    text = math_mode_text(std::move(base));
  }
  if (inner_right && leads_with_minus) return std::nullopt;
  std::string befores_reversed;
  support::InterruptCountdown countdown;
  for (auto chain = nest.rbegin(); chain != nest.rend(); ++chain) {
    countdown.tick();
    AroundBase around;
    if (chain->step != nullptr) {
      around = step_around(*chain, env);
    } else if (chain->wrap.sum != nullptr) {
      const ast::TermSumNode<P>& sum = *chain->wrap.sum->sum;
      // What the conversion of the tree would count: each adding node and the nodes of each
      // operand.
      support::charge_text(sum.count);
      around = sum.form == ast::TermSumForm::RightChain ? right_chain_around<P>(sum, env, countdown)
                                                        : left_chain_around<P>(sum, env, countdown);
    }
    if (chain->wrap.form != ast::WrapForm::None) {
      WrapText wrap = wrap_text<P>(chain->wrap.form, chain->wrap.literal, env);
      support::charge_text(1);
      around.before.insert(0, wrap.before);
      around.after += wrap.after;
    }
    if (!around.before.empty()) leads_with_minus = around.before.front() == '-';
    if (chain->level >= parenthesised_from(chain->wrap.form)) {
      around.before.insert(0, parens.before);
      around.after += parens.after;
      leads_with_minus = false;
    }
    // The text of an item's own LaTeX may lead with a minus sign too.
    if (chain->right_operand && leads_with_minus) return std::nullopt;
    befores_reversed.append(around.before.rbegin(), around.before.rend());
    text += around.after;
  }
  std::string whole;
  whole.reserve(befores_reversed.size() + text.size());
  whole.append(befores_reversed.rbegin(), befores_reversed.rend());
  std::string().swap(befores_reversed);
  whole += text;
  return whole;
}

// A chain whose base is another chain, and so on (the levels of a sum nested on the left and on
// the right in turn), down to a plain base.
template <class P>
std::optional<LatexNode> nested_latex(const ast::AstExpr<P>& expr, const LatexConversionEnv& env) {
  const std::vector<NestedChain<P>> nest = nested_chains(expr);
  if (nest.empty()) return std::nullopt;
  // Nothing is converted before: a nest too long for the text's budget is refused as its tree
  // would be.
  ast::refuse_written_out_past_budget(expr);
  if (!support::fast_road(support::FastRoad::kLatexChainRecords)) return std::nullopt;
  return egraph::run_walk_once([&]() -> std::optional<LatexNode> {
    std::optional<std::string> text = nested_chains_text<P>(nest, env);
    if (!text) return std::nullopt;
    return LatexNode{LatexNode::Raw{std::move(*text)}};
  });
}

// A negation or a product or quotient by a plain literal around a compact tree: the wrap's text
// around the tree's, the tree (an addition) parenthesised as the walk renders it under the wrap.
template <class P>
std::optional<LatexNode> wrapped_tree_latex(const RootWrap<P>& wrap, const ast::AstExpr<P>& expr,
                                            const LatexConversionEnv& env) {
  if (wrap.sum->sum->count < 2) return std::nullopt;
  ast::refuse_written_out_past_budget(expr);
  // No rule reaches a negation at the root: the tree under it is a whole expression. Nor the
  // operand of a product or a quotient, where negations that cancel do as at the root.
  const RightNegations negations = wrap.form == ast::WrapForm::Negated
                                       ? whole_tree_negations(*wrap.sum->sum)
                                       : cancelled_tree_negations(*wrap.sum->sum);
  if (!plain_records<P>(*wrap.sum, negations) ||
      !support::fast_road(support::FastRoad::kLatexChainRecords))
    return std::nullopt;
  return egraph::run_walk_once([&] {
    const WrapText around = wrap_text<P>(wrap.form, wrap.literal, env);
    support::charge_text(1);
    std::string text = around.before;
    ProjectedRoom room(text, wrap.sum->sum->count);
    append_tree_text<P>(text, room, *wrap.sum, env, negations);
    text += around.after;
    return LatexNode{LatexNode::Raw{std::move(text)}};
  });
}

template <class P>
std::optional<LatexNode> chain_latex(const ast::AstExpr<P>& expr, const LatexConversionEnv& env) {
  using N = ast::AstExpr<P>;
  RootWrap<P> wrap = root_wrap(expr);
  if (wrap.sum == nullptr) wrap.sum = expr.template get_if<typename N::TermSum>();
  const auto* node = wrap.sum;
  if (node == nullptr)
    if (const RootWrap<P> around = root_wrap(expr, ast::TermSumForm::Tree); around.sum != nullptr)
      if (std::optional<LatexNode> tree = wrapped_tree_latex(around, expr, env)) return tree;
  if (node == nullptr || node->sum->form == ast::TermSumForm::Tree) {
    if (std::optional<LatexNode> trees = trees_latex(expr, env)) return trees;
    return node == nullptr ? nested_latex(expr, env) : std::nullopt;
  }
  if (node->sum->form == ast::TermSumForm::List) return sum_list_latex<P>(*node, expr, env);
  if (!node->sum->base || !ast::is_chain(node->sum->form)) return std::nullopt;
  if (!plain_chain_base((*node->sum->base)->inner, node->sum->form)) return nested_latex(expr, env);
  // The records are checked first, so that nothing is converted for a chain that gives up; a
  // chain too long for the text's budget is refused as its tree would be, before either.
  ast::refuse_written_out_past_budget(expr);
  if (!plain_records<P>(*node) || !support::fast_road(support::FastRoad::kLatexChainRecords))
    return std::nullopt;
  return egraph::run_walk_once([&] {
    if (wrap.form == ast::WrapForm::None)
      return LatexNode{LatexNode::Raw{chain_text<P>(*node, env)}};
    // The node above the sum and its literal.
    const WrapText around = wrap_text<P>(wrap.form, wrap.literal, env);
    support::charge_text(1);
    // Written around the chain's text in place: no second copy of it.
    std::string text = chain_text<P>(*node, env);
    text.insert(0, around.before);
    text += around.after;
    return LatexNode{LatexNode::Raw{std::move(text)}};
  });
}

}  // namespace

template <class P>
std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<P>& expr,
                                                  const LatexConversionEnv& env) {
  return chain_latex(expr, env);
}

template std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<ast::LatexPhase>&,
                                                           const LatexConversionEnv&);
template std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<ast::TypedPhase>&,
                                                           const LatexConversionEnv&);

}  // namespace bq::latex
