// Literal-name joins and meets, optional-type merges, shape merges and stream element types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ast/stream_dict.h"
#include "ast/type_merge.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

Located<Variants> names(std::vector<const char*> list, SrcSpan span = {}) {
  std::vector<support::Symbol> syms;
  for (const char* n : list) syms.push_back(sym(n));
  return Located<Variants>{Variants(syms), std::move(span)};
}

// Both results follow the order of the first list. For {z, y} and {y, x} the join keeps z, y and
// then appends x, while the meet keeps y alone. An empty side leaves the join equal to the other
// side and empties the meet.
TEST(LiteralVariants, JoinAndMeetKeepOrder) {
  struct Case {
    std::vector<const char*> a, b, join, meet;
  };
  const std::vector<Case> cases = {
      {{"x"}, {"x"}, {"x"}, {"x"}},
      {{}, {"y", "z"}, {"y", "z"}, {}},
      {{"z", "y"}, {"y", "x"}, {"z", "y", "x"}, {"y"}},
      {{"z", "y", "x"}, {"x", "z"}, {"z", "y", "x"}, {"z", "x"}},
      {{"a"}, {"b"}, {"a", "b"}, {}},
      {{"x", "y", "z"}, {"z", "x"}, {"x", "y", "z"}, {"x", "z"}},  // b adds nothing to a
      {{"x", "y"}, {}, {"x", "y"}, {}},
  };
  for (const Case& c : cases) {
    // The two inputs carry different spans, so the checks below show that neither is passed on: a
    // joined or met set was written at no single place.
    const auto joined = join_literal_variants(names(c.a, span_at(1)), names(c.b, span_at(2)));
    const auto met = meet_literal_variants(names(c.a, span_at(1)), names(c.b, span_at(2)));
    EXPECT_EQ(joined.inner, names(c.join).inner);
    EXPECT_EQ(met.inner, names(c.meet).inner);
    EXPECT_TRUE(joined.src_span.is_none());
    EXPECT_TRUE(met.src_span.is_none());
  }
}

// Sets past the few names searched in order keep every name once, in first-insertion order,
// whichever side of that size a repeat falls on.
TEST(LiteralVariants, ManyNamesKeepTheirFirstOrderAndMembership) {
  Variants set;
  std::vector<support::Symbol> expected;
  for (int round = 0; round < 3; ++round) {
    // The rounds step by 1, 2 and 3. The first inserts v0 to v39, and the later two meet only
    // names already present (v0, v2, ... and v0, v3, ...), so their inserts must all return false
    // and leave the order alone.
    for (int i = 0; i < 40; i += 1 + round) {
      const support::Symbol name = sym(("v" + std::to_string(i)).c_str());
      // Freshness is worked out from the plain vector before the insert, which makes that vector
      // an independent model of the set's answers and order.
      const bool fresh = std::find(expected.begin(), expected.end(), name) == expected.end();
      EXPECT_EQ(set.insert(name), fresh) << i;
      if (fresh) expected.push_back(name);
    }
  }
  EXPECT_EQ(std::vector<support::Symbol>(set.begin(), set.end()), expected);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(set.contains(sym(("v" + std::to_string(i)).c_str())));
  EXPECT_FALSE(set.contains(sym("v40")));
  // Inserting into a copy must leave the source unchanged, at this size as well as for the single
  // name below.
  Variants copy = set;
  EXPECT_TRUE(copy.insert(sym("w")));
  EXPECT_FALSE(set.contains(sym("w")));
  EXPECT_TRUE(copy.contains(sym("w")));
  // Building from a list of names gives the same set as inserting them one at a time.
  EXPECT_EQ(Variants(expected), set);

  // One name kept in place equals the same name in a set, and its copies change alone.
  Variants one;
  EXPECT_TRUE(one.insert(sym("a")));
  EXPECT_FALSE(one.insert(sym("a")));
  // The copy is taken while the set holds one name, and its second insert makes it outgrow that
  // state; `one` must still hold just "a".
  Variants two = one;
  EXPECT_TRUE(two.insert(sym("b")));
  EXPECT_EQ(one, Variants({sym("a")}));
  EXPECT_EQ(two, Variants({sym("a"), sym("b")}));
  EXPECT_FALSE(one == two);
  EXPECT_FALSE(one == Variants({sym("b")}));
  EXPECT_TRUE(Variants() == Variants(std::vector<support::Symbol>{}));
}

// A stand-in for the type checker's equivalence: natural ranges count as naturals.
bool naturals_equivalent(const Ty& a, const Ty& b) {
  // The upper bound is dropped, so a range up to N equals a static natural, and two ranges with
  // different bounds equal each other.
  const auto norm = [](const Ty& t) -> Ty {
    if (t.is<Ty::RangeNat>()) return Ty::Scalar{Stage::Static, ScalarKind::Natural};
    return t;
  };
  return norm(a) == norm(b);
}

TEST(MergeOptionalTypes, StrictAndLenientOutcomes) {
  using Opt = OptionalType<L>;
  const Opt none;
  // These two differ in their span alone. They count as equal, so only the identity of the
  // returned cell tells which of them a merge kept.
  const Opt nat1 = scalar(ScalarKind::Natural, Stage::Static, span_at(1));
  const Opt nat2 = scalar(ScalarKind::Natural, Stage::Static, span_at(2));
  const Opt flt = scalar(ScalarKind::Float);
  const Opt range = located_type<L>(Ty::RangeNat{fvar("N")});
  enum Outcome { Absent, First, Second, Conflict };
  struct Case {
    const char* label;
    Opt a, b;
    Outcome strict, lenient;
  };
  // An absent side beside a present one is where the two forms part: strict reports a conflict,
  // lenient takes the present side. When both are present and equivalent the first wins, even if
  // the second is a range that only the normalising function equates with it.
  const std::vector<Case> cases = {
      {"absent, absent", none, none, Absent, Absent},
      {"absent, present", none, flt, Conflict, Second},
      {"present, absent", flt, none, Conflict, First},
      {"equal at other lines", nat1, nat2, First, First},
      {"natural vs float", nat1, flt, Conflict, Conflict},
      {"equal after normalising", nat1, range, First, First},
  };
  // The ASSERT macros return from the enclosing function, which must return void. Inside this
  // lambda they end a single check, so the remaining cases still run.
  const auto check = [](const char* label, const char* form,
                        const std::expected<Opt, MergeConflict>& got, Outcome want, const Opt& a,
                        const Opt& b) {
    switch (want) {
      case Conflict:
        EXPECT_FALSE(got.has_value()) << label << " " << form;
        return;
      case Absent:
        ASSERT_TRUE(got.has_value()) << label << " " << form;
        EXPECT_FALSE(got->has_value()) << label << " " << form;
        return;
      case First:
      case Second: {
        const Opt& expected = want == First ? a : b;
        // The result has two layers, success and then presence, and both must hold before the cell
        // is reached through them.
        ASSERT_TRUE(got.has_value() && got->has_value()) << label << " " << form;
        // Comparing cells instead of types catches a merge that returns the wrong one of two equal
        // types, or a rebuilt one that lost its span.
        EXPECT_TRUE((*got)->same_cell(*expected)) << label << " " << form;  // span kept
        return;
      }
    }
  };
  for (const Case& c : cases) {
    check(c.label, "strict", merge_optional_types_strict<L>(c.a, c.b, &naturals_equivalent),
          c.strict, c.a, c.b);
    check(c.label, "lenient", merge_optional_types_lenient<L>(c.a, c.b, &naturals_equivalent),
          c.lenient, c.a, c.b);
  }
}

// merge_type_records is the strict form and merge_type_records_2 the lenient one. An axis inferred
// from data against a known one fails in the first and takes the known type in the second.
TEST(MergeShapes, AxisByAxis) {
  using D = DimSpec<L>;
  const D nat = D::of(scalar(ScalarKind::Natural));
  const D flt = D::of(scalar(ScalarKind::Float));
  const D any = D::inferred_from_data();
  const auto eq = &types_structurally_equal<L>;
  EXPECT_FALSE(merge_type_records<L>({nat, any}, {nat, nat}, eq).has_value());
  const auto lenient = merge_type_records_2<L>({nat, any}, {nat, nat}, eq);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(*lenient, (std::vector<D>{nat, nat}));
  // Two inferred axes agree even under the strict form, and the merged axis stays inferred.
  const auto strict = merge_type_records<L>({any, nat}, {any, nat}, eq);
  ASSERT_TRUE(strict.has_value());
  EXPECT_TRUE((*strict)[0].is_inferred());
  // Leniency covers inferred axes only: shapes of different lengths, here two axes against one,
  // and known axes of different types still fail.
  EXPECT_FALSE(merge_type_records_2<L>({nat, any}, {nat}, eq).has_value());
  EXPECT_FALSE(merge_type_records_2<L>({nat, flt}, {nat, nat}, eq).has_value());
  // Two shapes without axes merge into an empty shape, which is a success and not a conflict.
  const auto empty = merge_type_records<L>({}, {}, eq);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(StreamElementType, ByDictionaryKind) {
  using T = TypedType;
  const auto rc = [](T t) { return TypedTypeRef(std::move(t)); };
  const T flt = T::Scalar{Stage::Dynamic, ScalarKind::Float};
  const T nat = T::Scalar{Stage::Static, ScalarKind::Natural};
  const T str = T::String{};
  // The bound has a span of its own so that the range test can see it arrive in the result.
  const ExprRef<TypedPhase> bound =
      located_expr<TypedPhase>(TypedExpr::FVar{sym("N"), WithType{rc(nat), {}}}, span_at(6));

  EXPECT_EQ(to_stream_element_type(ToStreamDict::Stream{rc(flt)}), flt);
  EXPECT_EQ(to_stream_element_type(ToStreamDict::FromNatural{}), nat);
  // A Dict yields the second of its two types, here Float and not String.
  EXPECT_EQ(to_stream_element_type(ToStreamDict::Dict{rc(str), rc(flt)}), flt);

  const T range = to_stream_element_type(ToStreamDict::RangeNat{bound});
  ASSERT_TRUE(range.is<T::RangeNat>());
  // The element type of a natural range is again a range, and it keeps the bound expression
  // together with its place.
  EXPECT_EQ(range.get_if<T::RangeNat>()->upper_bound->src_span, span_at(6));

  const TensorLikeSpec spec{TensorSpec<TypedPhase>{{}, located_type<TypedPhase>(flt)}};
  EXPECT_EQ(to_stream_element_type(ToStreamDict::TensorLike{spec, rc(flt)}), flt);

  // A product's element is a tuple of its members' element types in the same order, worked out
  // member by member: FromNatural gives the static natural and Stream its Float. The components
  // are newly made, so they carry no span.
  const ToStreamDict product =
      ToStreamDict::Product{{Rc<ToStreamDict>(ToStreamDict(ToStreamDict::FromNatural{})),
                             Rc<ToStreamDict>(ToStreamDict(ToStreamDict::Stream{rc(flt)}))}};
  const T tuple = to_stream_element_type(product);
  ASSERT_TRUE(tuple.is<T::Tuple>());
  const auto& comps = tuple.get_if<T::Tuple>()->components;
  ASSERT_EQ(comps.size(), 2u);
  EXPECT_EQ(comps[0]->inner, nat);
  EXPECT_EQ(comps[1]->inner, flt);
  EXPECT_TRUE(comps[0]->src_span.is_none());

  // A product of no members still gives a tuple, one without components.
  const T empty = to_stream_element_type(ToStreamDict::Product{{}});
  ASSERT_TRUE(empty.is<T::Tuple>());
  EXPECT_TRUE(empty.get_if<T::Tuple>()->components.empty());
}

}  // namespace
}  // namespace bq::ast
