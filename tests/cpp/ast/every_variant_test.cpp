// Opening and closing reach every child expression of every node kind, and never enter type
// terms or patterns. One node per kind, every child slot filled with the same expression.
#include <gtest/gtest.h>

#include <optional>

#include "ast/binders.h"
#include "ast/text_list.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// One node of each of the 37 kinds, in tag order. `c` fills every child slot, `in_lam` the
// body of the Lam, and `in_type` the expressions held inside type terms.
std::vector<Ref> every_variant(const Ref& c, const Ref& in_lam, const Ref& in_type) {
  // This one type term goes into both the Sig and the Lam. Since `in_type` is separate from `c`, a
  // test can put there an expression that the walk would change if it entered types, and expect it
  // back untouched.
  const TypeRef<L> range_ty = located_type<L>(Ty::RangeNat{in_type});
  auto node = [](E e) { return located_expr<L>(std::move(e), span_at(40)); };
  // A node's position in this list is its tag, and the tests below use the index as the tag, so a
  // new kind has to go in at its tag's place. The fixed leaves must not react to the tests: `v` is
  // not the name being closed, and depth 9 is far from the depths 0 to 3 that the tests open or
  // close.
  return {
      int_lit(1),
      fvar("v"),
      bvar(9, 0),
      node(E::Sig{c, range_ty, {}}),
      tuple({c, c}),
      node(E::List{{c}, {}}),
      dict({{c, c}}),
      node(build::slice(Located<SliceSpec<L>>{SliceSpec<L>{c, std::nullopt, c}, span_at(41)})),
      node(build::lam(pbvar(0, "i"), range_ty, in_lam)),
      node(build::app(c, c)),
      node(E::IterCategoryLabels{sym("v"), {}}),
      node(E::CategoryLabelCount{sym("v"), {}}),
      node(build::overloaded_shape_op(located(ShapeOp::len_at(located<std::uint64_t>(1))), c)),
      node(build::overloaded_unary_numeric(located(UnaryNumericOp::Neg), c)),
      node(build::overloaded_unary_logical(located(UnaryLogicalOp{}), c)),
      node(build::overloaded_binary_logical(located(BinaryLogicalOp::And), c, c)),
      node(build::overloaded_binary_numeric(located(BinaryNumericOp::Mul), c, c)),
      node(E::OverloadedComparison{Comparison<L>{located(ComparisonOp::Leq), c, c, {}}}),
      node(build::overloaded_numeric_fold(located(OverloadedFoldOp::Sum), c)),
      node(build::fold_tensor_like(located(OverloadedFoldOp::Max), c,
                                   std::vector{located<std::uint64_t>(0)})),
      node(build::map(c, c)),
      node(build::roll(c, c, 1)),
      node(build::filter(c, c)),
      node(build::flat_map(c, c)),
      node(build::rows(c)),
      node(build::indices(c)),
      node(build::enumerate(c)),
      node(build::nd_enumerate(c)),
      node(build::subscript(c, Located<SubscriptItems<LatexPhase>>{{c, c}, span_at(42)})),
      node(build::to_stream(c)),
      node(build::unique(c)),
      node(build::dict_op(located(DictOpKind::Keys), c)),
      node(build::range(RangeSpec<L>::FromToStep{c, c, c})),
      node(build::gen_array(c, {c, c})),
      node(build::gen_dict(c, c)),
      term_chain(c),  // its terms subscript `w`, which no test binds
      node(make_text_list<L>({sym("a"), sym("b")}, span_at(43))),
  };
}

TEST(EveryVariant, TableCoversEveryKindInTagOrder) {
  const std::vector<Ref> nodes = every_variant(fvar("x"), fvar("x"), fvar("x"));
  // The count catches a kind missing from the end of the list, which the loop below could not
  // notice; the loop catches two kinds swapped or one left out in the middle.
  ASSERT_EQ(nodes.size(), kAstExprVariantCount);
  for (std::size_t tag = 0; tag < nodes.size(); ++tag) EXPECT_EQ(nodes[tag]->inner.tag(), tag);
}

TEST(EveryVariant, OpeningReplacesEveryChildButNoTypeTerm) {
  // Opening starts at depth 0, and the Lam's body lies one binder deeper, so the same variable is
  // written `bvar(0, 0)` outside and `bvar(1, 0)` in the body. The type terms hold `bvar(0, 0)`
  // too, and the expected table keeps it there: a walk that entered them would put `x` in its
  // place.
  const std::vector<Ref> input = every_variant(bvar(0, 0), bvar(1, 0), bvar(0, 0));
  const std::vector<Ref> expected = every_variant(fvar("x"), fvar("x"), bvar(0, 0));
  const std::vector<Ref> args = {fvar("x")};
  for (std::size_t tag = 0; tag < input.size(); ++tag) {
    const Ref out = instantiate_bound_vars<L>(*input[tag], 0, args);
    EXPECT_EQ(*out, *expected[tag]) << "tag " << tag;
    // Equality ignores spans, as the equality test below shows with a child at another span, so a
    // rebuilt node that lost its own span would pass the line above.
    EXPECT_EQ(out->src_span, input[tag]->src_span) << "tag " << tag;
  }
}

TEST(EveryVariant, ClosingBindsEveryChildButNoTypeTerm) {
  const std::vector<Ref> input = every_variant(fvar("x"), fvar("x"), fvar("x"));
  // Closing starts at depth 2 here, so `x` becomes `bvar(2, 0)` in ordinary slots and `bvar(3, 0)`
  // under the Lam's binder. A start other than 0 also shows that the given depth is counted from.
  // In the type terms `x` stays free.
  const std::vector<Ref> expected = every_variant(bvar(2, 0), bvar(3, 0), fvar("x"));
  const std::vector<support::Symbol> names = {sym("x")};
  for (std::size_t tag = 0; tag < input.size(); ++tag) {
    const Ref out = abstract_free_vars_located<L>(*input[tag], 2, names);
    EXPECT_EQ(*out, *expected[tag]) << "tag " << tag;
    EXPECT_EQ(out->src_span, input[tag]->src_span) << "tag " << tag;
  }
}

TEST(EveryVariant, EqualityAndHashSeeEveryChild) {
  const std::vector<Ref> xs = every_variant(fvar("x"), fvar("x"), fvar("x"));
  // Just the child in the `c` slots gets a different span, which neither equality nor the hash may
  // take into account.
  const std::vector<Ref> xs_again = every_variant(fvar("x", span_at(7)), fvar("x"), fvar("x"));
  const std::vector<Ref> ys = every_variant(fvar("y"), fvar("y"), fvar("y"));
  for (std::size_t tag = 0; tag < xs.size(); ++tag) {
    EXPECT_EQ(*xs[tag], *xs_again[tag]) << "tag " << tag;
    EXPECT_EQ(hash_value(xs[tag]->inner), hash_value(xs_again[tag]->inner)) << "tag " << tag;
    // These tags are the nodes that take nothing from the arguments: the literal, the two
    // variables, the two category label kinds and the text list. They come out equal in both
    // tables, while the others must differ once `x` becomes `y`. The numbers follow tag order and
    // have to be adjusted when a kind is inserted.
    const bool has_children = !(tag <= 2 || tag == 10 || tag == 11 || tag == 36);
    EXPECT_EQ(*xs[tag] == *ys[tag], !has_children) << "tag " << tag;
  }
}

// A node's copy (a boxed part copied with it) and its move are the node, and a copy outlives
// the original.
TEST(EveryVariant, CopiesAndMovesKeepEveryPart) {
  const std::vector<Ref> xs = every_variant(fvar("x"), fvar("x"), fvar("x"));
  for (std::size_t tag = 0; tag < xs.size(); ++tag) {
    std::optional<LatexExpr> copy;
    {
      // A second table is built so that the node copied from is destroyed at the closing brace. A
      // copy taken from `xs` would still have its original alive and could not show that it stands
      // on its own.
      const std::vector<Ref> again = every_variant(fvar("x"), fvar("x"), fvar("x"));
      copy.emplace(again[tag]->inner);
    }
    EXPECT_EQ(*copy, xs[tag]->inner) << "tag " << tag;
    // The move comes after the comparison of the copy, because `copy` is not to be read once its
    // contents have been taken.
    const LatexExpr moved(std::move(*copy));
    EXPECT_EQ(moved, xs[tag]->inner) << "tag " << tag;
    EXPECT_EQ(hash_value(moved), hash_value(xs[tag]->inner)) << "tag " << tag;
  }
}

}  // namespace
}  // namespace bq::ast
