// Span-blind equality and hashing of expressions, types and patterns; the scalar-kind order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ast/binders.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// Two trees of the same shape, built at different source lines.
Ref sample_tree(std::uint64_t line) {
  // The spans given here all derive from `line`, so calls with 10 and 200 differ in positions but
  // not in structure. The tuple pattern binds two offsets and the body uses offset 0, which brings
  // binders and bound variables into the comparison.
  const Ref inner =
      lam(ptuple({pbvar(0, "i", span_at(line)), pbvar(1, "j")}),
          add(bvar(0, 0, span_at(line + 1)), fvar("n", span_at(line + 2))), span_at(line + 3));
  return dict({{int_lit(1, span_at(line)), inner}, {fvar("k"), float_lit(2.5, span_at(line))}},
              span_at(line + 4));
}

TEST(SpanBlindEquality, SameTreeAtDifferentLinesIsEqualAndHashesAlike) {
  const Ref a = sample_tree(10);
  const Ref b = sample_tree(200);
  EXPECT_EQ(*a, *b);
  // Equal trees must hash alike, otherwise a hashed lookup could miss a key that differs only in
  // its spans.
  EXPECT_EQ(hash_value(a->inner), hash_value(b->inner));

  const TypeRef<L> t1 = located_type<L>(
      Ty::Arrow{scalar(ScalarKind::Natural, Stage::Static, span_at(1)), scalar(ScalarKind::Float)},
      span_at(2));
  const TypeRef<L> t2 = located_type<L>(
      Ty::Arrow{scalar(ScalarKind::Natural, Stage::Static, span_at(8)), scalar(ScalarKind::Float)},
      span_at(9));
  EXPECT_EQ(*t1, *t2);
  EXPECT_EQ(hash_value(t1->inner), hash_value(t2->inner));
}

TEST(SpanBlindEquality, StructuralDifferencesAreSeen) {
  struct Case {
    const char* label;
    Ref a;
    Ref b;
  };
  // Both sides of a row differ in one respect, so a failure's label points at the part of the
  // comparison that ignored it. The literal row pairs 1 with 1.0: equal as numbers, yet different
  // kinds of literal.
  const std::vector<Case> cases = {
      {"operator", add(fvar("x"), fvar("y")),
       located_expr<L>(
           build::overloaded_binary_numeric(located(BinaryNumericOp::Sub), fvar("x"), fvar("y")))},
      {"operand order", add(fvar("x"), fvar("y")), add(fvar("y"), fvar("x"))},
      {"bound var offset", bvar(0, 0), bvar(0, 1)},
      {"free vs bound", fvar("x"), bvar(0, 0)},
      {"int vs float literal", int_lit(1), float_lit(1.0)},
      {"text", text_lit("a"), text_lit("b")},
      {"empty text", text_lit(""), text_lit("a")},
      {"text vs int literal", text_lit(""), int_lit(0)},
      {"tuple length", tuple({fvar("x")}), tuple({fvar("x"), fvar("x")})},
      {"dict value", dict({{fvar("x"), int_lit(1)}}), dict({{fvar("x"), int_lit(2)}})},
      {"dict size", dict({{fvar("x"), int_lit(1)}}), dict({})},
      {"pattern offset", lam(pbvar(0), int_lit(1)), lam(pbvar(1), int_lit(1))},
  };
  // Hashes are left out here because unequal trees may collide.
  for (const Case& c : cases) EXPECT_FALSE(*c.a == *c.b) << c.label;
}

TEST(SpanBlindEquality, DictEntriesCompareWithoutOrder) {
  const Ref xy = dict({{fvar("x"), int_lit(1)}, {fvar("y"), int_lit(2)}});
  const Ref yx = dict({{fvar("y"), int_lit(2)}, {fvar("x"), int_lit(1)}});
  EXPECT_EQ(*xy, *yx);
  // The hash must not depend on entry order either, since the two dicts are equal.
  EXPECT_EQ(hash_value(xy->inner), hash_value(yx->inner));
  // The same keys and the same values appear here, only paired differently, so comparing keys and
  // values as two separate collections would wrongly accept it.
  const Ref swapped = dict({{fvar("x"), int_lit(2)}, {fvar("y"), int_lit(1)}});
  EXPECT_FALSE(*xy == *swapped);
}

TEST(SpanBlindEquality, DictEntriesLookUpKeysWithoutSpans) {
  // The third key equals the first apart from its span, so three pairs leave two entries. The
  // merged entry keeps the first key, with span 1, and takes the last value, 3.
  const Ref d = dict({{fvar("x", span_at(1)), int_lit(1)},
                      {add(fvar("a"), fvar("b"), span_at(2)), int_lit(2)},
                      {fvar("x", span_at(3)), int_lit(3)}});  // merges into the first entry
  const auto& entries = d->inner.get_if<E::Dict>()->entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.entries()[0].first->src_span, span_at(1));
  struct Case {
    Ref key;
    std::optional<std::int64_t> value;
  };
  // Lookup uses structure: a + b is found at a new span, while b + a is a different key because
  // operand order counts.
  const std::vector<Case> cases = {
      {fvar("x", span_at(9)), 3},
      {add(fvar("a", span_at(5)), fvar("b")), 2},
      {add(fvar("b"), fvar("a")), std::nullopt},
      {fvar("y"), std::nullopt},
  };
  for (const Case& c : cases) {
    const Ref* found = entries.find(c.key->inner);
    // A mismatch ends the test here, so the value is read only when both the lookup and the table
    // have one.
    ASSERT_EQ(found != nullptr, c.value.has_value());
    if (found) {
      EXPECT_EQ(**found, *int_lit(*c.value));
    }
  }
  EXPECT_EQ(DictEntries<L>().find(fvar("x")->inner), nullptr);

  // A copy has its own map and finds what the original finds; an empty map copies as empty.
  const DictEntries<L> copy = entries;
  EXPECT_EQ(copy, entries);
  ASSERT_NE(copy.find(fvar("x")->inner), nullptr);
  EXPECT_EQ(**copy.find(fvar("x")->inner), *int_lit(3));
  // Equal contents at different addresses show that the copy did not just take over the original's
  // list.
  EXPECT_NE(&copy.entries(), &entries.entries());
  const DictEntries<L> none = DictEntries<L>();
  EXPECT_TRUE(DictEntries<L>(none).empty());
  EXPECT_FALSE(none == entries);
  // Both directions are tried because either operand may be the one without a map.
  EXPECT_FALSE(entries == none);
}

// Texts held through one word compare and hash by their characters, the empty one alike.
TEST(SpanBlindEquality, TextLiteralsCompareByText) {
  // The explicit length 3 keeps the characters after the embedded null; building from the bare
  // literal would stop after "a". The long text covers one of 100 characters.
  const std::vector<std::string> texts = {"", "a", std::string("a\0b", 3), std::string(100, 'x')};
  for (const std::string& text : texts) {
    const Ref a = text_lit(text, span_at(1));
    // Rebuilding from pointer and length gives the second literal its own source buffer with the
    // same characters, embedded null included.
    const Ref b = text_lit(std::string(text.data(), text.size()), span_at(2));
    EXPECT_EQ(*a, *b) << text;
    EXPECT_EQ(hash_value(a->inner), hash_value(b->inner)) << text;
    const auto& value = a->inner.get_if<E::Literal>()->literal.inner;
    // Equality alone would pass if both texts were cut at the same place, so the stored text is
    // also compared with the input.
    EXPECT_EQ(value.get_if<LiteralValue<L>::String>()->value.inner.str(), text);
  }
}

TEST(SpanBlindEquality, ACopiedDictOutlivesItsOriginal) {
  // A dict's map sits behind a pointer: copies (a rebuilt node's) and assignments own a map
  // of their own, and the empty map has none.
  std::optional<DictEntries<L>> original(
      DictEntries<L>({{fvar("x"), int_lit(1)}, {fvar("y"), int_lit(2)}}));
  DictEntries<L> copy(*original);
  DictEntries<L> assigned;
  assigned = *original;
  // The original goes before any lookup, so a copy still pointing into its map would now read
  // freed memory.
  original.reset();
  // The two holders come from different operations, the copy constructor and the assignment to an
  // empty dict, and each must find the second entry by itself.
  for (const DictEntries<L>* entries : {&copy, &assigned}) {
    ASSERT_EQ(entries->size(), 2u);
    const Ref* found = entries->find(fvar("y")->inner);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(**found, *int_lit(2));
  }
  EXPECT_EQ(copy, assigned);
  const DictEntries<L> empty;
  const DictEntries<L> empty_copy(empty);
  EXPECT_TRUE(empty_copy.empty());
  EXPECT_EQ(empty_copy.find(fvar("x")->inner), nullptr);
  EXPECT_FALSE(empty_copy == copy);
  // This comes last because `copy` gives up its contents here; the comparisons that need it are
  // above.
  DictEntries<L> moved(std::move(copy));
  EXPECT_EQ(moved, assigned);
}

// Reads the names out in iteration order, so tests can check positions without relying on the
// set's own equality.
std::vector<support::Symbol> listed(const Variants& v) { return {v.begin(), v.end()}; }

TEST(SpanBlindEquality, LiteralNameSetsKeepFirstPositions) {
  // The second "b" is dropped and the first keeps its place, leaving b, a.
  Variants v({sym("b"), sym("a"), sym("b")});
  EXPECT_EQ(listed(v), (std::vector<support::Symbol>{sym("b"), sym("a")}));
  // The result tells whether the name was new: "a" is already there, "c" is not.
  EXPECT_FALSE(v.insert(sym("a")));
  EXPECT_TRUE(v.insert(sym("c")));
  EXPECT_TRUE(v.contains(sym("c")));
  EXPECT_FALSE(v.contains(sym("d")));
  EXPECT_EQ(v, Variants({sym("b"), sym("a"), sym("c")}));
  // The same three names in another order make an unequal set, unlike dict entries.
  EXPECT_FALSE(v == Variants({sym("a"), sym("b"), sym("c")}));
}

TEST(SpanBlindEquality, CopiesOfLiteralNameSetsChangeAlone) {
  // Copies share one set until one inserts: what one copy adds the others never see.
  Variants original({sym("a"), sym("b")});
  Variants copy = original;
  EXPECT_EQ(copy, original);
  // Here the copy is the one that inserts, so it must separate from the shared set first and leave
  // `original` with a and b.
  EXPECT_TRUE(copy.insert(sym("c")));
  EXPECT_EQ(listed(original), (std::vector<support::Symbol>{sym("a"), sym("b")}));
  EXPECT_FALSE(original.contains(sym("c")));
  EXPECT_FALSE(copy == original);
  // Taken after `copy` has separated, this shares with `original` again. Now the original inserts,
  // which checks that the source of a copy separates just as the copy does.
  Variants again = original;
  EXPECT_FALSE(again.insert(sym("a")));  // a name present adds nothing, shared or not
  EXPECT_TRUE(original.insert(sym("d")));
  EXPECT_EQ(listed(again), (std::vector<support::Symbol>{sym("a"), sym("b")}));
  // The empty set, made or emptied of nothing, equals any other empty set.
  Variants reserved;
  // Reserving room adds no names, so it must not affect equality.
  reserved.reserve(4);
  EXPECT_EQ(reserved, Variants());
  EXPECT_TRUE(Variants().names().empty());
  EXPECT_FALSE(Variants().contains(sym("a")));
}

TEST(SpanBlindEquality, NamesAddedAtOnceAreThoseAddedOneByOne) {
  // Across the size where a set gains its index, with repeats among the names and of names
  // present, into a set another copy shares.
  for (std::size_t present : {0, 1, 5, 8, 9, 40}) {
    // The counts fall on both sides of the sizes where the set's storage changes, and zero covers
    // an empty start and an empty batch.
    for (std::size_t added : {0, 1, 3, 8, 30, 200}) {
      Variants start;
      for (std::size_t i = 0; i < present; ++i) start.insert(sym("p" + std::to_string(i)));
      std::vector<support::Symbol> names;
      for (std::size_t i = 0; i < added; ++i) {
        // The remainders force repeats. With 5 present and 30 rounds, 60 names are pushed but only
        // n0 to n16 and p0 to p10 are distinct; p0 to p4 are already there, so the result has 5 +
        // 17 + 6 = 28 names.
        names.push_back(sym("n" + std::to_string(i % 17)));
        names.push_back(sym("p" + std::to_string(i % 11)));
      }
      Variants one_by_one = start;
      for (support::Symbol name : names) one_by_one.insert(name);
      // Still shares its set with `start`, so the bulk insert must separate before writing; the
      // size check on `start` below would catch a write into the shared set.
      Variants at_once = start;
      at_once.insert_all(names);
      EXPECT_EQ(listed(at_once), listed(one_by_one)) << present << " + " << added;
      for (support::Symbol name : names) EXPECT_TRUE(at_once.contains(name));
      EXPECT_FALSE(at_once.contains(sym("absent")));
      EXPECT_EQ(start.size(), present);
    }
  }
}

TEST(SpanBlindEquality, ManyNamesIntoAnEmptySetAreThoseAddedOneByOne) {
  // Past the length from which distinct names are indexed at once: all distinct, one repeated
  // (at its start, at its end), and the set grown afterwards.
  const std::size_t count = 140'000;  // two parts of the indexing at least
  std::vector<support::Symbol> distinct;
  for (std::size_t i = 0; i < count; ++i) distinct.push_back(sym("m" + std::to_string(i)));
  std::vector<support::Symbol> repeated_last = distinct;
  // Overwriting the last name with m0 puts the only repeat at the very end, after everything
  // before it was distinct. The list keeps its length but has 139,999 different names.
  repeated_last.back() = distinct.front();
  std::vector<support::Symbol> repeated_first = distinct;
  // Here m0 stands at positions 0 and 1, so the repeat shows up at once and m1 is missing.
  repeated_first[1] = distinct.front();
  for (const auto* names : {&distinct, &repeated_last, &repeated_first}) {
    Variants one_by_one;
    for (support::Symbol name : *names) one_by_one.insert(name);
    // The constructor receives the whole list at once, while the set above grows by single inserts
    // and serves as the expected result.
    Variants at_once(*names);
    EXPECT_EQ(listed(at_once), listed(one_by_one));
    // An assertion stops at the first missing name instead of reporting up to 140,000 failures.
    for (support::Symbol name : *names) ASSERT_TRUE(at_once.contains(name));
    EXPECT_FALSE(at_once.contains(sym("absent")));
    // The last name is m139999 or, in one list, the repeated m0. Both are present, so nothing is
    // added and the size below grows by one only, for "grown".
    EXPECT_FALSE(at_once.insert(names->back()));
    EXPECT_TRUE(at_once.insert(sym("grown")));
    EXPECT_TRUE(at_once.contains(sym("grown")));
    EXPECT_EQ(at_once.size(), one_by_one.size() + 1);
  }
}

TEST(SpanBlindEquality, FloatLiteralsUseIeeeEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Ref n = float_lit(nan);
  // A shortcut that treats one address as equal to itself would break this, because NaN is unequal
  // to itself.
  EXPECT_FALSE(*n == *n);  // not even the same cell equals itself
  EXPECT_EQ(*float_lit(0.0), *float_lit(-0.0));
  // The two zeros are equal but have different bits, so hashing the raw bits would break the rule
  // that equal values hash alike.
  EXPECT_EQ(hash_value(float_lit(0.0)->inner), hash_value(float_lit(-0.0)->inner));
}

TEST(SpanBlindEquality, PatternHintsTakeNoPart) {
  // The binder's name is only a hint: the body refers to it by position, so "a", "b" and no name
  // at all give equal lambdas.
  EXPECT_EQ(*lam(pbvar(0, "a"), bvar(0, 0)), *lam(pbvar(0, "b"), bvar(0, 0)));
  EXPECT_EQ(*lam(pbvar(0, "a"), bvar(0, 0)), *lam(pbvar(0), bvar(0, 0)));
  EXPECT_EQ(hash_value(pbvar(0, "a")->inner), hash_value(pbvar(0)->inner));
}

TEST(SpanBlindEquality, ExtensionValuesAreCompared) {
  // Both nodes below hold the same symbol, so only the metadata can make them unequal.
  const LaTeXMetadata styled = LaTeXMetadata().with_subscript_styles({SubscriptStyle::Sup});
  const Ref plain = located_expr<L>(E::FVar{sym("x"), {}});
  const Ref with_meta = located_expr<L>(E::FVar{sym("x"), styled});
  EXPECT_FALSE(*plain == *with_meta);

  // Typed nodes that differ only in their annotated type differ.
  using TT = Type<TypedPhase>;
  // Each call allocates a fresh type, so the equal pair below can match only by the type's
  // contents, not by a shared pointer.
  auto typed_x = [](ScalarKind kind) {
    WithType ext{Rc<TT>(TT(TT::Scalar{Stage::Static, kind})), {}};
    return located_expr<TypedPhase>(TypedExpr::FVar{sym("x"), ext});
  };
  EXPECT_FALSE(*typed_x(ScalarKind::Natural) == *typed_x(ScalarKind::Float));
  EXPECT_EQ(*typed_x(ScalarKind::Float), *typed_x(ScalarKind::Float));
}

TEST(TypeEquality, VariantRules) {
  const auto lit = [](std::vector<const char*> names) {
    std::vector<support::Symbol> syms;
    for (const char* n : names) syms.push_back(sym(n));
    return located_type<L>(Ty::LiteralString{Located<Variants>{Variants(syms), {}}});
  };
  // The element type is fixed to Float, so tensors built here differ in their shape alone.
  const auto tensor = [](std::vector<DimSpec<L>> shape) {
    return located_type<L>(Ty::Tensor{TensorSpec<L>{std::move(shape), scalar(ScalarKind::Float)}});
  };
  const auto n_dim = DimSpec<L>::of(located_type<L>(Ty::RangeNat{fvar("N")}));

  EXPECT_FALSE(*lit({"a", "b"}) == *lit({"b", "a"}));  // insertion order is significant
  EXPECT_EQ(*lit({"a", "b"}), *lit({"a", "b"}));
  // A dimension with a known bound is not equal to one inferred from data, while two inferred ones
  // count as equal in the next check.
  EXPECT_FALSE(*tensor({n_dim}) == *tensor({DimSpec<L>::inferred_from_data()}));
  EXPECT_EQ(*tensor({n_dim, DimSpec<L>::inferred_from_data()}),
            *tensor({n_dim, DimSpec<L>::inferred_from_data()}));
  // The shorter shape is a prefix of the longer one, so the lengths must be compared as well as
  // the dimensions.
  EXPECT_FALSE(*tensor({n_dim}) == *tensor({n_dim, n_dim}));
  EXPECT_EQ(*tensor({}), *tensor({}));
  EXPECT_FALSE(*scalar(ScalarKind::Float, Stage::Static) ==
               *scalar(ScalarKind::Float, Stage::Dynamic));
  EXPECT_FALSE(*located_type<L>(Ty::Bool{}) == *located_type<L>(Ty::Bottom{}));
  // Key and value types agree on both sides, which leaves the kind of dict as the only difference.
  EXPECT_FALSE(
      *located_type<L>(Ty::PartialDict{scalar(ScalarKind::Natural), scalar(ScalarKind::Float)}) ==
      *located_type<L>(Ty::TotalDict{scalar(ScalarKind::Natural), scalar(ScalarKind::Float)}));
  EXPECT_FALSE(*located_type<L>(Ty::RangeNat{fvar("N")}) ==
               *located_type<L>(Ty::RangeNat{fvar("M")}));
}

TEST(ScalarKindOrder, JoinIsTheLaterKind) {
  // Listed from lowest to highest; the loops below visit all 16 ordered pairs.
  const ScalarKind kinds[] = {ScalarKind::Binary, ScalarKind::Natural, ScalarKind::Integer,
                              ScalarKind::Float};
  for (ScalarKind a : kinds) {
    EXPECT_EQ(join_scalar_kinds(a, a), a);
    for (ScalarKind b : kinds) {
      // The order is total, and the join is its maximum.
      EXPECT_EQ((a < b) + (a == b) + (b < a), 1);
      // The expected value comes from the order itself, so this line alone would hold for any
      // total order of the kinds.
      EXPECT_EQ(join_scalar_kinds(a, b), a < b ? b : a);
    }
    for (ScalarKind b : kinds) {
      EXPECT_EQ(join_scalar_kinds(a, b), join_scalar_kinds(b, a));
      // Binary leaves the other kind unchanged and Float absorbs it, which pins the two ends of
      // the order.
      EXPECT_EQ(join_scalar_kinds(ScalarKind::Binary, b), b);
      EXPECT_EQ(join_scalar_kinds(a, ScalarKind::Float), ScalarKind::Float);
    }
  }
  // The middle pair fixes Natural below Integer, which the checks on the two ends leave open.
  EXPECT_EQ(join_scalar_kinds(ScalarKind::Natural, ScalarKind::Integer), ScalarKind::Integer);
  EXPECT_EQ(join_scalar_kinds(ScalarKind::Natural, ScalarKind::Binary), ScalarKind::Natural);
}

}  // namespace
}  // namespace bq::ast
