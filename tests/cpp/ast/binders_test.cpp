// Opening binders (instantiation) and closing expressions over free variables.
#include <gtest/gtest.h>

#include "ast/binders.h"
#include "ast/build.h"
#include "support/internal_error.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// Takes the arguments by value so that a test can write them as a braced list.
ExprRef<L> inst(const Ref& e, std::size_t depth, std::vector<Ref> args) {
  return instantiate_bound_vars<L>(*e, depth, args);
}

ExprRef<L> close(const Ref& e, std::size_t depth, std::vector<support::Symbol> names) {
  return abstract_free_vars_located<L>(*e, depth, names);
}

// Points into the node that e holds, so it is valid only while that node lives; null when e is not
// a bound variable.
const BoundVar* as_bvar(const Ref& e) {
  auto* b = e->inner.get_if<E::BVar>();
  return b ? &b->index : nullptr;
}

TEST(Instantiate, ReplacesVariablesOfTheOpenedBinderByPosition) {
  const Ref y = fvar("y", span_at(9));
  // The second number of a bound variable is its position in the argument list: (0, 1) picks y
  // from {x, y}.
  const Ref out = inst(bvar(0, 1, span_at(1)), 0, {fvar("x"), y});
  EXPECT_EQ(*out, *y);
  ASSERT_TRUE(out->src_span.is_real());
  EXPECT_EQ(out->src_span.get().start.line, 9u);  // the argument's span, not the variable's
}

TEST(Instantiate, OffsetBeyondArgumentsIsAnInternalError) {
  try {
    // Two arguments allow offsets 0 and 1, so offset 2 is the first one too far. The variable sits
    // under an addition, which shows that the failure also leaves a nested node.
    inst(add(fvar("a"), bvar(0, 2)), 0, {fvar("x"), fvar("y")});
    // Reached only when nothing was thrown.
    FAIL() << "expected an internal error";
  } catch (const support::InternalError& e) {
    EXPECT_STREQ(e.what(), "index out of bounds: the len is 2 but the index is 2");
  }
}

TEST(Instantiate, VariablesOfOtherBindersStayUnchanged) {
  // (1, 5) refers to a binder outside the opened one: no abort, index not lowered.
  const Ref out = inst(bvar(1, 5), 0, {fvar("x")});
  ASSERT_NE(as_bvar(out), nullptr);
  EXPECT_EQ(*as_bvar(out), (BoundVar{1, 5}));
}

TEST(Instantiate, DepthGrowsInsideLambdaBodiesOnly) {
  // map(lam. (bvar(1,0) + bvar(0,0)), bvar(0,0)) opened at depth 0 with x.
  const Ref body = add(bvar(1, 0), bvar(0, 0));
  const Ref e = located_expr<L>(build::map(lam1(body), bvar(0, 0)));
  const Ref out = inst(e, 0, {fvar("x")});
  const Ref expected = located_expr<L>(build::map(lam1(add(fvar("x"), bvar(0, 0))), fvar("x")));
  EXPECT_EQ(*out, *expected);
}

// The argument (0, 0) goes in as it is, not raised to (1, 0), so under the lambda it reads as the
// lambda's own variable. An argument with loose bound variables therefore changes meaning when it
// is inserted below a binder.
TEST(Instantiate, ArgumentsAreInsertedWithoutRenumbering) {
  const Ref e = lam1(bvar(1, 0));
  const Ref out = inst(e, 0, {bvar(0, 0)});
  EXPECT_EQ(*out, *lam1(bvar(0, 0)));
}

TEST(Instantiate, ExpressionWithoutVariablesComesBackEqualWithSpans) {
  const Ref e = add(fvar("a", span_at(2)), int_lit(3, span_at(3)), span_at(4));
  const Ref out = inst(e, 0, {});
  EXPECT_EQ(*out, *e);
  // Equality of expressions does not look at spans, as the cases in Close show by comparing a
  // variable that has one with a bare one, so spans need checks of their own.
  EXPECT_EQ(out->src_span, e->src_span);
  const auto* node = out->inner.get_if<E::OverloadedBinaryNumeric>();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->lhs->src_span, span_at(2));
  EXPECT_EQ(node->rhs->src_span, span_at(3));
}

TEST(Instantiate, DictKeysThatBecomeEqualMerge) {
  // {bvar(0,0): 1, 0: 2} with the argument 0 -> one entry, first position and key, value 2.
  const Ref zero_arg = int_lit(0, span_at(7));
  // The keys differ until the argument 0 replaces the variable; the merged entry then takes the
  // later value.
  const Ref e = dict({{bvar(0, 0), int_lit(1)}, {int_lit(0), int_lit(2)}});
  const Ref out = inst(e, 0, {zero_arg});
  const auto* d = out->inner.get_if<E::Dict>();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->entries.size(), 1u);
  // Span 7 belongs to the argument, which proves that the first key survived and not the literal 0
  // of the second entry.
  EXPECT_EQ(d->entries.entries()[0].first->src_span, span_at(7));
  EXPECT_EQ(*d->entries.entries()[0].second, *int_lit(2));
}

TEST(Instantiate, TypesAndPatternsAreNotEntered) {
  // The RangeNat bound inside a Sig keeps its bvar while the body is opened.
  const TypeRef<L> range_ty = located_type<L>(Ty::RangeNat{bvar(0, 0)});
  const Ref sig = located_expr<L>(E::Sig{bvar(0, 0), range_ty, {}});
  const Ref out = inst(sig, 0, {fvar("x")});
  const auto* s = out->inner.get_if<E::Sig>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s->body, *fvar("x"));
  EXPECT_EQ(*s->sig, *range_ty);
}

TEST(Instantiate, SliceAndRangeBoundsAreOpened) {
  // Only the stop is given: it must be opened, the absent bounds must stay absent, and the spec
  // must keep its own span.
  const Ref slice = located_expr<L>(build::slice(
      Located<SliceSpec<L>>{SliceSpec<L>{std::nullopt, bvar(0, 0), std::nullopt}, span_at(5)}));
  const Ref out = inst(slice, 0, {int_lit(4)});
  const auto* s = out->inner.get_if<E::Slice>();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->spec->inner.start.has_value());
  EXPECT_FALSE(s->spec->inner.step.has_value());
  ASSERT_TRUE(s->spec->inner.stop.has_value());
  EXPECT_EQ(**s->spec->inner.stop, *int_lit(4));
  EXPECT_EQ(s->spec->src_span, span_at(5));

  // The variable stands in two places, and both must become 4 while the 9 between them stays.
  const Ref range =
      located_expr<L>(build::range(RangeSpec<L>::FromToStep{bvar(0, 0), int_lit(9), bvar(0, 0)}));
  const Ref expected =
      located_expr<L>(build::range(RangeSpec<L>::FromToStep{int_lit(4), int_lit(9), int_lit(4)}));
  EXPECT_EQ(*inst(range, 0, {int_lit(4)}), *expected);
}

TEST(Instantiate, RangeAndSliceSpecsOnTheirOwn) {
  using R = RangeSpec<L>;
  using S = SliceSpec<L>;
  const std::vector<Ref> args = {fvar("x")};
  const std::vector<support::Symbol> names = {sym("x")};
  // Each pair is checked in both directions at depth 2: opening turns (2, 0) into x, closing turns
  // x back into (2, 0).
  struct RangeCase {
    R bound;  // with bvar(2, 0) where the variable stands
    R free;   // with x there
  };
  const std::vector<RangeCase> ranges = {
      {R::To{bvar(2, 0)}, R::To{fvar("x")}},
      {R::FromTo{int_lit(1), bvar(2, 0)}, R::FromTo{int_lit(1), fvar("x")}},
      {R::FromToStep{bvar(2, 0), int_lit(9), bvar(2, 0)},
       R::FromToStep{fvar("x"), int_lit(9), fvar("x")}},
  };
  for (const RangeCase& c : ranges) {
    // The variant's index is printed on failure to tell which form of range was being tested.
    EXPECT_EQ(instantiate_bound_vars<L>(c.bound, 2, args), c.free) << c.bound.node.index();
    EXPECT_EQ(abstract_free_vars<L>(c.free, 2, names), c.bound) << c.bound.node.index();
  }
  struct SliceCase {
    S bound;
    S free;
  };
  const std::vector<SliceCase> slices = {
      {S{}, S{}},
      {S{std::nullopt, bvar(2, 0), std::nullopt}, S{std::nullopt, fvar("x"), std::nullopt}},
      {S{bvar(2, 0), std::nullopt, int_lit(2)}, S{fvar("x"), std::nullopt, int_lit(2)}},
  };
  for (const SliceCase& c : slices) {
    const S opened = instantiate_bound_vars<L>(c.bound, 2, args);
    EXPECT_EQ(opened, c.free);
    // States directly that opening neither adds nor drops a bound, the empty slice included.
    EXPECT_EQ(opened.start.has_value(), c.bound.start.has_value());
    EXPECT_EQ(opened.stop.has_value(), c.bound.stop.has_value());
    EXPECT_EQ(opened.step.has_value(), c.bound.step.has_value());
    EXPECT_EQ(abstract_free_vars<L>(c.free, 2, names), c.bound);
  }
}

TEST(Instantiate, InputIsLeftUntouched) {
  const Ref e = add(bvar(0, 0), bvar(0, 0));
  // A second handle on the same cell, to tell later whether e was made to point elsewhere.
  const Ref before = e;
  inst(e, 0, {fvar("x")});
  EXPECT_TRUE(e.same_cell(before));
  // Compared with a newly built tree, because a change made inside the shared cell would show
  // through both handles and go unnoticed between them.
  EXPECT_EQ(*e, *add(bvar(0, 0), bvar(0, 0)));
}

TEST(Close, NamesBecomeBoundVariablesAtTheirFirstPosition) {
  struct Case {
    const char* var;
    std::vector<const char*> names;
    std::size_t depth;
    std::optional<BoundVar> expected;  // nullopt: stays free
  };
  // The depth passed in becomes the variable's first number and the place in the list its second.
  // A repeated name takes its first place, yet repeats still fill places: y after two x is at 2.
  const std::vector<Case> cases = {
      {"x", {"y", "x"}, 2, BoundVar{2, 1}},
      {"x", {"x", "y", "x"}, 0, BoundVar{0, 0}},
      {"y", {"x", "x", "y"}, 0, BoundVar{0, 2}},
      {"z", {"x", "y"}, 0, std::nullopt},
      {"x", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<support::Symbol> names;
    for (const char* n : c.names) names.push_back(sym(n));
    const Ref out = close(fvar(c.var, span_at(3)), c.depth, names);
    // The span must survive whether the variable was bound or stayed free.
    EXPECT_EQ(out->src_span, span_at(3));
    if (c.expected) {
      ASSERT_NE(as_bvar(out), nullptr) << c.var;
      EXPECT_EQ(*as_bvar(out), *c.expected) << c.var;
    } else {
      EXPECT_EQ(*out, *fvar(c.var)) << c.var;
    }
  }
}

TEST(Close, CountsBinderDepthThroughNestedLambdas) {
  // The three x stand under zero, one and two lambdas, so the same name closes to (0, 0), (1, 0)
  // and (2, 0).
  const Ref e = add(fvar("x"), lam1(add(fvar("x"), lam1(fvar("x")))));
  const Ref out = close(e, 0, {sym("x")});
  const Ref expected = add(bvar(0, 0), lam1(add(bvar(1, 0), lam1(bvar(2, 0)))));
  EXPECT_EQ(*out, *expected);
}

TEST(Close, ExistingBoundVariablesAreNotRenumbered) {
  // Closing at depth 3 does not shift a variable that was already bound, even one with a smaller
  // depth.
  EXPECT_EQ(*close(bvar(0, 0), 3, {sym("x")}), *bvar(0, 0));
}

TEST(Close, TypesAndCategoryLabelNamesAreNotEntered) {
  // The same x is used in the body and in the type's bound, so only the body may turn into a bound
  // variable.
  const TypeRef<L> range_ty = located_type<L>(Ty::RangeNat{fvar("x")});
  const Ref sig = located_expr<L>(E::Sig{fvar("x"), range_ty, {}});
  const Ref closed = close(sig, 0, {sym("x")});
  const auto* s = closed->inner.get_if<E::Sig>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s->body, *bvar(0, 0));
  EXPECT_EQ(*s->sig, *range_ty);

  // Here x is a plain symbol and not a variable expression, so closing over that name must leave
  // the node equal.
  const Ref labels = located_expr<L>(E::IterCategoryLabels{sym("x"), {}});
  EXPECT_EQ(*close(labels, 0, {sym("x")}), *labels);
}

TEST(Close, DictKeysThatBecomeEqualMerge) {
  // Once closed, x equals the second key (0, 0), so one entry remains and it holds the later value
  // 2.
  const Ref e = dict({{fvar("x"), int_lit(1)}, {bvar(0, 0), int_lit(2)}});
  const Ref closed = close(e, 0, {sym("x")});
  const auto* d = closed->inner.get_if<E::Dict>();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->entries.size(), 1u);
  EXPECT_EQ(*d->entries.entries()[0].first, *bvar(0, 0));
  EXPECT_EQ(*d->entries.entries()[0].second, *int_lit(2));

  // Values are closed as well as keys: the entry x: x becomes (0, 0) on both sides, while y is not
  // in the list, stays free and keeps its place.
  const Ref distinct = dict({{fvar("x"), fvar("x")}, {fvar("y"), int_lit(2)}});
  const Ref closed2 = close(distinct, 0, {sym("x")});
  const auto* d2 = closed2->inner.get_if<E::Dict>();
  ASSERT_NE(d2, nullptr);
  ASSERT_EQ(d2->entries.size(), 2u);
  EXPECT_EQ(*d2->entries.entries()[0].first, *bvar(0, 0));
  EXPECT_EQ(*d2->entries.entries()[0].second, *bvar(0, 0));
  EXPECT_EQ(*d2->entries.entries()[1].first, *fvar("y"));
}

TEST(Close, TypedNodesKeepTheirAnnotationWithItsFreeVariables) {
  // A typed variable whose recorded type mentions x: the node is closed, its type is not.
  using TP = TypedPhase;
  using TT = Type<TP>;
  const auto typed_fvar = [](const char* name) {
    return located_expr<TP>(TypedExpr::FVar{sym(name), WithType{Rc<TT>(TT(TT::Scalar{})), {}}});
  };
  // The type has an x of its own; had closing entered annotations, the comparison of types below
  // would fail.
  const WithType range_of_x{Rc<TT>(TT(TT::RangeNat{typed_fvar("x")})), {}};
  const ExprRef<TP> x = located_expr<TP>(TypedExpr::FVar{sym("x"), range_of_x}, span_at(6));
  const std::vector<support::Symbol> names = {sym("x")};
  const ExprRef<TP> closed = abstract_free_vars_located<TP>(*x, 0, names);
  const auto* b = closed->inner.get_if<TypedExpr::BVar>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->index, (BoundVar{0, 0}));
  EXPECT_EQ(closed->src_span, span_at(6));
  EXPECT_EQ(typed_expr_type(closed->inner), *range_of_x.type_);

  // Opening puts the argument back whole, its annotation included.
  const std::vector<ExprRef<TP>> args = {x};
  EXPECT_EQ(*instantiate_bound_vars<TP>(*closed, 0, args), *x);
}

TEST(OpenAndClose, RoundTripRestoresTheBody) {
  // Under the lambda the outer binder is at depth 1, so (1, 0) opens to the first name and (0, 1)
  // outside it to the second. The lambda's own (0, 0) is untouched.
  const Ref body = add(bvar(0, 1), lam1(add(bvar(1, 0), bvar(0, 0))));
  const std::vector<support::Symbol> names = {sym("fresh_a"), sym("fresh_b")};
  const Ref opened = open_binder_with_names<L>(*body, names);
  EXPECT_EQ(*opened, *add(fvar("fresh_b"), lam1(add(fvar("fresh_a"), bvar(0, 0)))));
  // Closing needs the same names in the same order, and names that were not free in the body
  // before; otherwise those would be bound too.
  EXPECT_EQ(*close(opened, 0, names), *body);
}

TEST(OpenAndClose, EmptyNamesOnABodyWithoutVariablesIsIdentity) {
  // The free variable a must stay free: with no names there is nothing to put in or to match.
  const Ref body = add(fvar("a"), int_lit(1));
  EXPECT_EQ(*open_binder_with_names<L>(*body, {}), *body);
}

}  // namespace
}  // namespace bq::ast
