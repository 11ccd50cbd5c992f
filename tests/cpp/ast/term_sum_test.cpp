// Compact sums stand for the trees written term by term: whatever way they are built (a chain
// growing in a loop, a fork of a chain, a list), they compare, hash, print and show their debug
// forms (spans included) exactly as those trees, and the passes over trees see the same names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/binders.h"
#include "ast/debug/debug_forms.h"
#include "ast/expanded_size.h"
#include "ast/free_var_occurrences.h"
#include "ast/printing/display.h"
#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "support/debug_writer.h"
#include "support/interrupt.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// The places of one line of user code: every term written there shares these cells.
struct Place {
  SrcSpan add = span_at(10), mul = span_at(11), sub = span_at(12), index = span_at(13);
  SrcSpan name = span_at(14), inner_mul = span_at(15);
};

Ref element(const Place& at, const char* family, std::vector<std::int64_t> positions) {
  std::vector<Ref> indices;
  for (std::int64_t p : positions) indices.push_back(int_lit(p, at.index));
  return located_expr<L>(build::subscript(fvar(family, at.name),
                                          located(SubscriptItems<L>(std::move(indices)), at.sub)),
                         at.sub);
}

// c * x[...] (or x[...] * c when `right`), c an integer or a float literal.
Ref term(const Place& at, Ref coefficient, Ref elem, bool right = false) {
  return located_expr<L>(
      build::overloaded_binary_numeric(located(BinaryNumericOp::Mul, at.mul),
                                       right ? std::move(elem) : std::move(coefficient),
                                       right ? std::move(coefficient) : std::move(elem)),
      at.mul);
}

Ref product(const SrcSpan& span, Ref lhs, Ref rhs) {
  return located_expr<L>(build::overloaded_binary_numeric(located(BinaryNumericOp::Mul, span),
                                                          std::move(lhs), std::move(rhs)),
                         span);
}

// The same additions written two ways: as trees, and through the builder.
struct Written {
  Ref tree;
  Ref built;
};

Written extend(Written w, BinaryNumericOp op, const Ref& t, const SrcSpan& span) {
  const Located<BinaryNumericOp> located_op = located(op, span);
  w.tree = located_expr<L>(build::overloaded_binary_numeric(located_op, w.tree, t), span);
  if (auto compact = chain_with_term(located_op, w.built, t, span)) {
    w.built = std::move(*compact);
  } else {
    w.built = located_expr<L>(build::overloaded_binary_numeric(located_op, w.built, t), span);
  }
  return w;
}

Written written_chain(const Place& at, Ref base, std::size_t terms, std::int64_t first = 0) {
  Written w{base, base};
  for (std::size_t k = 0; k < terms; ++k) {
    const auto i = first + static_cast<std::int64_t>(k);
    w = extend(std::move(w), k % 3 == 2 ? BinaryNumericOp::Sub : BinaryNumericOp::Add,
               term(at, float_lit(0.5 * static_cast<double>(i), at.mul), element(at, "x", {i})),
               at.add);
  }
  return w;
}

bool is_compact(const Ref& e) { return e->inner.is<E::TermSum>(); }

// `t op w`: a term added to (or minus) what is written so far, on its left.
Written extend_on_the_left(Written w, BinaryNumericOp op, const Ref& t, const SrcSpan& span) {
  const Located<BinaryNumericOp> located_op = located(op, span);
  w.tree = located_expr<L>(build::overloaded_binary_numeric(located_op, t, w.tree), span);
  if (auto compact = chain_with_term(located_op, t, w.built, span)) {
    w.built = std::move(*compact);
  } else {
    w.built = located_expr<L>(build::overloaded_binary_numeric(located_op, t, w.built), span);
  }
  return w;
}

// `e = t + e` and `e = t - e` in turn (every third a difference).
Written written_right_chain(const Place& at, Written base, std::size_t terms,
                            std::int64_t first = 0) {
  for (std::size_t k = 0; k < terms; ++k) {
    const auto i = first + static_cast<std::int64_t>(k);
    base = extend_on_the_left(
        std::move(base), k % 3 == 2 ? BinaryNumericOp::Sub : BinaryNumericOp::Add,
        term(at, float_lit(0.5 * static_cast<double>(i), at.mul), element(at, "x", {i})), at.add);
  }
  return base;
}

TermSumForm form_of(const Ref& e) { return e->inner.get_if<E::TermSum>()->sum->form; }

// Equal, hashed alike, printed alike, and written alike in debug forms (spans included).
void expect_stands_for(const Ref& built, const Ref& tree) {
  EXPECT_TRUE(*built == *tree);
  EXPECT_TRUE(*tree == *built);
  EXPECT_EQ(hash_value(built->inner), hash_value(tree->inner));
  EXPECT_EQ(display_expr(built->inner), display_expr(tree->inner));
  EXPECT_EQ(support::debug_string(*built), support::debug_string(*tree));
  EXPECT_EQ(free_var_names(built->inner), free_var_names(tree->inner));
  EXPECT_EQ(expanded_size<L>(built, 1u << 20).expanded, expanded_size<L>(tree, 1u << 20).expanded);
  // Under limits below and past its records: a sum of more records than the limit is past it
  // unmeasured, as its tree is.
  for (const std::uint64_t limit : {1u, 7u, 40u, 1000u})
    EXPECT_EQ(expanded_size<L>(built, limit).expanded, expanded_size<L>(tree, limit).expanded)
        << limit;
}

TEST(TermSum, AChainBecomesCompactAtItsThresholdAndStandsForItsTree) {
  const Place at;
  for (std::size_t terms : {kMinTermSumLength - 1, kMinTermSumLength, kMinTermSumLength + 40}) {
    SCOPED_TRACE(terms);
    const Written w = written_chain(at, fvar("y", span_at(1)), terms);
    EXPECT_EQ(is_compact(w.built), terms >= kMinTermSumLength);
    expect_stands_for(w.built, w.tree);
  }
}

TEST(TermSum, TermsWrittenAtOnePlaceShareOneTemplate) {
  const Place at;
  const Place elsewhere;
  Written w = written_chain(at, int_lit(0), kMinTermSumLength + 10);
  const auto& records = *w.built->inner.get_if<E::TermSum>()->sum->records;
  // Additions and subtractions are two templates of the same term.
  EXPECT_EQ(records.template_count(), 2u);
  w = extend(std::move(w), BinaryNumericOp::Add,
             term(elsewhere, int_lit(3, elsewhere.mul), element(elsewhere, "x", {1})),
             elsewhere.add);
  EXPECT_EQ(w.built->inner.get_if<E::TermSum>()->sum->records->template_count(), 3u);
  expect_stands_for(w.built, w.tree);
}

TEST(TermSum, EveryTermShape) {
  const Place at;
  const Ref y = fvar("y");
  struct Case {
    const char* name;
    Ref term;
  };
  const Case cases[] = {
      {"element alone", element(at, "x", {4})},
      {"integer coefficient", term(at, int_lit(-7, at.mul), element(at, "x", {2}))},
      {"coefficient on the right", term(at, float_lit(2.5, at.mul), element(at, "x", {2}), true)},
      {"negative zero", term(at, float_lit(-0.0, at.mul), element(at, "x", {2}))},
      {"two axes", term(at, int_lit(3, at.mul), element(at, "g", {1, 2}))},
      // Products of two elements, a coefficient before, between or after them.
      {"two elements", product(at.mul, element(at, "x", {1}), element(at, "x", {2}))},
      {"a square", product(at.mul, element(at, "x", {3}), element(at, "x", {3}))},
      {"coefficient first",
       product(at.mul, term(at, float_lit(0.5, at.inner_mul), element(at, "x", {1})),
               element(at, "y", {2}))},
      {"coefficient between",
       product(at.mul, term(at, int_lit(-3, at.inner_mul), element(at, "x", {1}), true),
               element(at, "x", {2}))},
      {"coefficient last",
       product(at.mul, product(at.inner_mul, element(at, "x", {1}), element(at, "x", {2})),
               float_lit(2.5))},
      {"coefficient times a product",
       product(at.mul, int_lit(4),
               product(at.inner_mul, element(at, "x", {1}), element(at, "g", {2, 3})))},
      {"elements of two and one axes",
       product(at.mul, element(at, "g", {1, 2}), element(at, "x", {5}))},
      {"a literal alone", float_lit(1.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written w{y, y};
    for (std::size_t k = 0; k < kMinTermSumLength + 2; ++k)
      w = extend(std::move(w), BinaryNumericOp::Add, c.term, at.add);
    EXPECT_TRUE(is_compact(w.built));
    expect_stands_for(w.built, w.tree);
  }
}

TEST(TermSum, OtherOperandsStayTrees) {
  const Place at;
  const Written w = written_chain(at, int_lit(0), kMinTermSumLength);
  const Ref x1 = element(at, "x", {1});
  const Ref other[] = {
      product({}, product({}, x1, x1), x1),
      product({}, product({}, int_lit(2), int_lit(3)), x1),
      product({}, x1, product({}, x1, int_lit(2))),
      product({}, int_lit(2), product({}, int_lit(3), x1)),
      located_expr<L>(build::subscript(fvar("x"), located(SubscriptItems<L>{fvar("i")}))),
      located_expr<L>(
          build::overloaded_binary_numeric(located(BinaryNumericOp::Div), x1, int_lit(2))),
  };
  for (const Ref& t : other) {
    EXPECT_FALSE(chain_with_term(located(BinaryNumericOp::Add, at.add), w.built, t, at.add));
  }
  // Only additions and subtractions extend a chain.
  EXPECT_FALSE(chain_with_term(located(BinaryNumericOp::Mul), w.built, x1, {}));
  // A chain whose root was given LaTeX of its own stays below a new tree node.
  Ref styled = located_expr<L>(
      E::TermSum{w.built->inner.get_if<E::TermSum>()->sum,
                 LaTeXMetadata{}.with_custom_latex(LatexRef(LatexNode{LatexNode::Raw{"S"}}))},
      w.built->src_span);
  EXPECT_FALSE(chain_with_term(located(BinaryNumericOp::Add, at.add), styled, x1, at.add));
}

TEST(TermSum, ChainsTakenTwiceFromOnePrefixGoTheirOwnWays) {
  const Place at;
  const Written prefix = written_chain(at, fvar("y"), kMinTermSumLength + 3);
  const Ref t1 = term(at, int_lit(5, at.mul), element(at, "x", {7}));
  const Ref t2 = term(at, int_lit(9, at.mul), element(at, "x", {8}));
  const Written a = extend(prefix, BinaryNumericOp::Add, t1, at.add);
  const Written b = extend(prefix, BinaryNumericOp::Sub, t2, at.add);
  const Written a2 = extend(a, BinaryNumericOp::Add, t2, at.add);
  expect_stands_for(prefix.built, prefix.tree);
  expect_stands_for(a.built, a.tree);
  expect_stands_for(b.built, b.tree);
  expect_stands_for(a2.built, a2.tree);
  EXPECT_FALSE(*a.built == *b.built);
  // The first to extend a chain extends its buffer; the second goes on in a branch of it.
  const auto& records = [](const Ref& r) { return r->inner.get_if<E::TermSum>()->sum->records; };
  EXPECT_EQ(records(a.built), records(prefix.built));
  EXPECT_NE(records(b.built), records(prefix.built));
}

TEST(TermSum, AChainOnTheRightIsCompactFromItsThresholdAndStandsForItsTree) {
  const Place at;
  for (std::size_t terms : {kMinTermSumLength - 1, kMinTermSumLength, kMinTermSumLength + 40}) {
    SCOPED_TRACE(terms);
    const Ref y = fvar("y", span_at(1));
    const Written w = written_right_chain(at, Written{y, y}, terms);
    EXPECT_EQ(is_compact(w.built), terms >= kMinTermSumLength);
    if (is_compact(w.built)) {
      EXPECT_EQ(form_of(w.built), TermSumForm::RightChain);
    }
    expect_stands_for(w.built, w.tree);
  }
  // Over a compact chain on the left, forked, and against the same terms written again or on
  // the other side.
  const Written left = written_chain(at, fvar("y"), kMinTermSumLength + 2);
  const Written over = written_right_chain(at, left, kMinTermSumLength + 5);
  ASSERT_TRUE(is_compact(over.built));
  EXPECT_EQ(form_of(over.built), TermSumForm::RightChain);
  expect_stands_for(over.built, over.tree);
  const Written fork_a = extend_on_the_left(
      over, BinaryNumericOp::Add, term(at, int_lit(5, at.mul), element(at, "x", {7})), at.add);
  const Written fork_b = extend_on_the_left(
      over, BinaryNumericOp::Sub, term(at, int_lit(5, at.mul), element(at, "x", {7})), at.add);
  expect_stands_for(fork_a.built, fork_a.tree);
  expect_stands_for(fork_b.built, fork_b.tree);
  EXPECT_FALSE(*fork_a.built == *fork_b.built);
  const Written again = written_right_chain(at, left, kMinTermSumLength + 5);
  EXPECT_TRUE(*again.built == *over.built);
  EXPECT_EQ(hash_value(again.built->inner), hash_value(over.built->inner));
  const Ref y = fvar("y");
  const Written right = written_right_chain(at, Written{y, y}, kMinTermSumLength + 3);
  const Written on_left = written_chain(at, y, kMinTermSumLength + 3);
  EXPECT_FALSE(*right.built == *on_left.built);
  EXPECT_FALSE(*on_left.built == *right.built);
  // A chain on the right added on its right is a tree node over it, and the reverse.
  const Written then_left = extend(right, BinaryNumericOp::Add, element(at, "x", {1}), at.add);
  EXPECT_FALSE(is_compact(then_left.built));
  expect_stands_for(then_left.built, then_left.tree);
}

// Writing out a long chain (the writer of protobuf bytes does) stops on Ctrl-C; its root alone,
// which hashing and comparing read, is built whole whatever is flagged.
TEST(TermSum, TheExpansionOfALongChainStopsOnAnInterrupt) {
  const Place at;
  const Written w = written_chain(at, fvar("y"), 3 * 4096);
  ASSERT_TRUE(is_compact(w.built));
  support::set_interrupt_handler(nullptr);  // without a handler, flagged work stops
  support::request_interrupt();
  EXPECT_THROW((void)expand_term_sum(*w.built), support::Interrupted);
  EXPECT_FALSE(support::interrupt_requested());
  support::request_interrupt();
  const E root = expanded_term_sum_root<L>(*w.built->inner.get_if<E::TermSum>());
  EXPECT_TRUE(support::interrupt_requested());
  support::clear_interrupt_request();
  EXPECT_TRUE(root == w.tree->inner);
  EXPECT_TRUE(*expand_term_sum(*w.built) == *w.tree);
}

TEST(TermSum, ListSums) {
  const Place at;
  const SrcSpan list_at = span_at(20), fold_at = span_at(21);
  std::vector<Ref> terms;
  for (std::size_t k = 0; k < kMinTermSumLength + 4; ++k)
    terms.push_back(k % 2 == 0 ? term(at, int_lit(static_cast<std::int64_t>(k), at.mul),
                                      element(at, "x", {static_cast<std::int64_t>(k)}))
                               : element(at, "x", {1}));
  const Located<OverloadedFoldOp> sum_op = located(OverloadedFoldOp::Sum);
  const Ref list = located_expr<L>(E::List{terms, {}}, list_at);
  const Ref tree = located_expr<L>(build::overloaded_numeric_fold(sum_op, list), fold_at);
  const auto built = list_term_sum(sum_op, list, fold_at);
  ASSERT_TRUE(built);
  expect_stands_for(*built, tree);

  EXPECT_FALSE(list_term_sum(located(OverloadedFoldOp::Max), list, fold_at));
  const Ref short_list =
      located_expr<L>(E::List{std::vector<Ref>(terms.begin(), terms.begin() + 3), {}}, list_at);
  EXPECT_FALSE(list_term_sum(sum_op, short_list, fold_at));
  std::vector<Ref> mixed = terms;
  mixed.push_back(fvar("y"));
  EXPECT_FALSE(list_term_sum(sum_op, located_expr<L>(E::List{mixed, {}}, list_at), fold_at));
}

TEST(TermSum, ClosingANameTheTermsSubscriptGivesTheClosedTree) {
  const Place at;
  const Written w = written_chain(at, fvar("y"), kMinTermSumLength + 1);
  for (const char* bound : {"x", "y", "z"}) {
    SCOPED_TRACE(bound);
    const std::vector<support::Symbol> names = {sym(bound)};
    const Ref closed = abstract_free_vars_located<L>(*w.built, 0, names);
    const Ref expected = abstract_free_vars_located<L>(*w.tree, 0, names);
    EXPECT_TRUE(*closed == *expected);
    EXPECT_EQ(support::debug_string(*closed), support::debug_string(*expected));
    // Terms that mention the name are trees again; a base that does stays below the records.
    EXPECT_EQ(is_compact(closed), std::string(bound) != "x");
    const std::vector<Ref> args = {fvar("q")};
    const Ref opened = instantiate_bound_vars<L>(*closed, 0, args);
    EXPECT_TRUE(*opened == *instantiate_bound_vars<L>(*expected, 0, args));
  }
}

}  // namespace
}  // namespace bq::ast
