// Hashing a compact sum as the tree it stands for, a node at a time, no tree built: the walk of
// expand_sum (term_sum.cpp) with each node replaced by the hash of its fields.
#include "ast/term_sum_hash.h"

#include <type_traits>
#include <vector>

#include "ast/hash_impl.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::ast {
namespace {

using detail::KnownHash;

// Saved and set by PollingHashes and read when hash_term_sum makes its term reader. Being
// thread-local, a caller that polls on one thread leaves hashing on other threads as it was.
thread_local bool hashes_poll = false;

// A node of alternative `Node` whose fields are `fields`, the subtrees among them by their hashes.
template <class P, class Node, class... Fields>
std::size_t node_hash(const Fields&... fields) {
  // The seed is the node's index in the variant and the fields are hashed as one tuple, so both
  // the alternative and the order of the fields count. A caller has to pass the fields in the
  // order the written node hashes them, or a compact sum and its equal tree would hash apart.
  std::size_t seed = detail::AlternativeIndex<Node, typename AstExpr<P>::Variant>::value;
  detail::hash_combine(seed, detail::hash_field(std::tie(fields...)));
  return seed;
}

// The operator gets an empty span because spans take no part in the hash. The operands arrive as
// finished hashes, wrapped in KnownHash so that they stand where the subtrees would.
template <class P>
std::size_t binary_hash(BinaryNumericOp op, std::size_t lhs, std::size_t rhs,
                        const typename P::Ext& ext) {
  return node_hash<P, typename AstExpr<P>::OverloadedBinaryNumeric>(
      Located<BinaryNumericOp>{op, {}}, KnownHash{lhs}, KnownHash{rhs}, ext);
}

template <class P>
std::size_t expr_hash(const ExprRef<P>& expr) {
  // Only the inner node is hashed, which leaves the expression's own span out.
  return hash_value(expr->inner);
}

// The node `wrap` writes around an operand of hash `operand`, as `wrapped` (term_sum.cpp) does.
template <class P, class Constant>
std::size_t wrapped_hash(const TermWrap& wrap, std::size_t operand, const typename P::Ext& ext,
                         Constant constant) {
  // The literal comes through a callable, so a negation never asks for one. Operand order matters:
  // `x * 2` hashes the operand first and `2 * x` the literal first, and the two must stay distinct
  // as their trees are.
  switch (wrap.form) {
    case WrapForm::Negated:
      return node_hash<P, typename AstExpr<P>::OverloadedUnaryNumeric>(
          Located<UnaryNumericOp>{UnaryNumericOp::Neg, {}}, KnownHash{operand}, ext);
    case WrapForm::TimesConstant:
    case WrapForm::OverConstant:
      return binary_hash<P>(wrap_binary_op(wrap.form), operand, expr_hash<P>(constant()), ext);
    case WrapForm::ConstantTimes:
      return binary_hash<P>(wrap_binary_op(wrap.form), expr_hash<P>(constant()), operand, ext);
    case WrapForm::None:
      break;
  }
  support::throw_internal_error("a wrap of no kind hashed");
}

// The annotation of a wrap, numbered `number` in the sum's order, as WrapExts reads it.
template <class P>
typename P::Ext wrap_ext(const TermSumNode<P>& sum, std::size_t number, std::size_t& run,
                         const TermWrap& wrap) {
  // A typed sum keeps these annotations apart from the wraps, looked up by number, with `run`
  // carried by the caller from one lookup to the next. Otherwise the wrap holds its own.
  if constexpr (std::is_same_v<P, TypedPhase>) {
    return sum.typed->wrap_exts.at(number, run);
  } else {
    return wrap.ext;
  }
}

// The annotation of a tree's addition `addition` below the root, as add_ext_at reads it.
template <class P>
typename P::Ext addition_ext(const TermSumNode<P>& sum, std::size_t addition, std::size_t& run,
                             const LaTeXMetadata& node_ext) {
  if constexpr (std::is_same_v<P, TypedPhase>) {
    return sum.typed->add_exts.at(addition, run);
  } else {
    return node_ext;
  }
}

// Folds the records into one running hash from the innermost addition outwards. With base `a` and
// records `+ b`, `- c`, a left chain goes through the hashes of `a`, `a + b` and `(a + b) - c`. A
// right chain with base `c` and records `b +`, `a +` goes through `c`, `b + c` and `a + (b + c)`.
template <class P>
std::size_t chain_hash(const TermSumNode<P>& sum, TermSumTerms<P>& terms) {
  std::size_t acc = expr_hash<P>(*sum.base);
  const bool on_the_right = sum.form == TermSumForm::RightChain;
  // These run on over the whole chain: if one record has two wraps, the next record's first wrap
  // is number 2, not 0.
  std::size_t wrap_number = 0, wrap_run = 0;
  for (std::size_t k = 0; auto t = terms.next(); ++k) {
    if (sum.form == TermSumForm::WrappedChain) {
      const std::uint32_t id = sum.records->template_id_of(k);
      const std::vector<TermWrap>& wraps = sum.records->template_at(id).wraps;
      // A record's wraps close around what has been summed before its term joins, innermost first:
      // a negation on the record `+ t` gives `-(acc) + t`.
      for (std::size_t w = 0; w < wraps.size(); ++w)
        acc = wrapped_hash<P>(wraps[w], acc, wrap_ext(sum, wrap_number++, wrap_run, wraps[w]),
                              [&] { return wrap_literal(sum, id, w); });
    }
    const std::size_t term = expr_hash<P>(t->term);
    acc = on_the_right ? binary_hash<P>(t->op.inner, term, acc, *t->add_ext)
                       : binary_hash<P>(t->op.inner, acc, term, *t->add_ext);
  }
  return acc;
}

// Runs the steps as a postfix program over a stack of hashes: a term pushes one, a wrap replaces
// the top, and an addition turns the top two into one. For `(a + b) - c` the steps are term, term,
// addition, term, addition, and the stack's depth goes 1, 2, 1, 2, 1.
template <class P>
std::size_t tree_hash(const typename AstExpr<P>::TermSum& node, TermSumTerms<P>& terms) {
  const TermSumNode<P>& sum = *node.sum;
  const TermSteps& steps = *sum.steps;
  std::vector<std::size_t> stack;
  std::size_t additions = 0, run = 0, wraps = 0, wrap_run = 0;
  for (std::size_t k = 0; k < sum.step_count; ++k) {
    const std::uint32_t step = steps.at(k);
    if (step == TermSteps::kTerm) {
      std::optional<SumTerm<P>> t = terms.next();
      if (!t) support::throw_internal_error("a compact tree with fewer records than its steps");
      stack.push_back(expr_hash<P>(t->term));
      continue;
    }
    if (TermSteps::is_wrap(step)) {
      if (stack.empty()) support::throw_internal_error("a compact tree wrapping a missing operand");
      const std::uint32_t id = step - TermSteps::kWrap;
      const TermWrap& w = steps.wrap(id);
      stack.back() = wrapped_hash<P>(w, stack.back(), wrap_ext(sum, wraps++, wrap_run, w),
                                     [&] { return tree_wrap_literal(sum, id); });
      continue;
    }
    if (stack.size() < 2) support::throw_internal_error("a compact tree adding a missing operand");
    // A step that is neither a term nor a wrap is an addition's id plus one, so step 3 names
    // addition 2.
    const TermAddition& a = steps.addition(step - 1);
    // The right operand was pushed last and so comes off first; swapping the two would hash `a -
    // b` as `b - a`.
    const std::size_t rhs = stack.back();
    stack.pop_back();
    const std::size_t lhs = stack.back();
    // The last step's addition is the root, whose annotation is the sum node's own; additions
    // below it take theirs from the sum's records.
    const bool root = k + 1 == sum.step_count;
    stack.back() =
        root ? binary_hash<P>(a.op.inner, lhs, rhs, node.ext)
             : binary_hash<P>(a.op.inner, lhs, rhs, addition_ext(sum, additions, run, a.node_ext));
    ++additions;
  }
  // A complete tree leaves just its root. No steps at all, or an operand that no addition took,
  // ends here.
  if (stack.size() != 1) support::throw_internal_error("a compact tree of other steps");
  return stack.back();
}

// The fold over the list: only the terms the list's hash samples are written out.
template <class P>
std::size_t list_hash(const typename AstExpr<P>::TermSum& node) {
  using E = AstExpr<P>;
  const TermSumNode<P>& sum = *node.sum;
  // The reader goes forward only, so records between sampled positions are read and dropped. After
  // position 0, a sample at 5 skips records 1 to 4 and then reads 5.
  TermRecords::Reader reader(*sum.records, sum.count);
  TermValues values;
  const std::size_t elements = detail::hash_sample(sum.count, [&](std::size_t k) {
    // The sample's positions only grow.
    while (reader.position() < k) reader.next(values);
    if (!reader.next(values)) support::throw_internal_error("a compact list past its records");
    const TermTemplate& t = sum.records->template_at(values.template_id);
    // In the typed phase the term is looked up by its template and values, since the template's
    // own term is untyped; either way the record's values are then written into it.
    if constexpr (std::is_same_v<P, TypedPhase>) {
      const ExprRef<P>* term = sum.typed->term_for(typed_term_key(t, values));
      if (term == nullptr) support::throw_internal_error("a typed compact sum without a term");
      return expr_hash<P>(term_with_values(*term, t.shape, values));
    } else {
      return expr_hash<P>(term_with_values(t.term, t.shape, values));
    }
  });
  // Two nodes stand above the elements, the list literal and the fold over it, each with its own
  // annotation.
  const std::size_t list = node_hash<P, typename E::List>(KnownHash{elements}, *sum.list_ext);
  return node_hash<P, typename E::OverloadedNumericFold>(sum.fold_op, KnownHash{list}, node.ext);
}

}  // namespace

// The earlier value is kept so that these nest: an inner one ending leaves polling on for the
// outer. They must end on the thread they began on, in reverse order.
PollingHashes::PollingHashes() : was_(hashes_poll) { hashes_poll = true; }
PollingHashes::~PollingHashes() { hashes_poll = was_; }

template <class P>
std::size_t hash_term_sum(const typename AstExpr<P>::TermSum& node) {
  // The plain phase is still instantiated below, so code generic over phases links, but reaching
  // it at run time is an internal error.
  if constexpr (std::is_same_v<P, PlainPhase>) {
    support::throw_internal_error("a compact sum in the plain phase");
  } else {
    // The general road hashes the tree written out.
    if (support::general_road_only()) return hash_value(expanded_term_sum_root<P>(node));
    const TermSumNode<P>& sum = *node.sum;
    if (sum.form == TermSumForm::List) return list_hash<P>(node);
    // The terms are given an empty span, which cannot alter a span-blind hash.
    TermSumTerms<P> terms(node, SrcSpan{}, /*polls=*/hashes_poll);
    if (sum.form == TermSumForm::Tree) return tree_hash<P>(node, terms);
    return chain_hash<P>(sum, terms);
  }
}

// The template's body is visible only here, so each phase hashed elsewhere needs its own line
// below.
#define BQ_INSTANTIATE_TERM_SUM_HASH(P) \
  template std::size_t hash_term_sum<P>(const typename AstExpr<P>::TermSum&);

BQ_INSTANTIATE_TERM_SUM_HASH(LatexPhase)
BQ_INSTANTIATE_TERM_SUM_HASH(TypedPhase)
BQ_INSTANTIATE_TERM_SUM_HASH(PlainPhase)

#undef BQ_INSTANTIATE_TERM_SUM_HASH

}  // namespace bq::ast
