#include <gtest/gtest.h>

#include <cstddef>
#include <set>

#include "ast/deep_recursion.h"
#include "egraph/records.h"
#include "egraph/term_fixtures.h"

namespace {

using namespace bq::egraph;
using namespace bq::egraph::testing;
using bq::support::Symbol;
using E = PE;

E add(E a, E b) { return bin(MathBinOp::Add, std::move(a), std::move(b)); }

TEST(Records, NoncesTakePartInEqualityAndOrderButNotInTheBlindEquality) {
  E a = add(pvar("x", 0, 1), num(2));
  E b = add(pvar("x", 0, 2), num(2));
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_TRUE(nonce_blind_equal(a, b));
  EXPECT_FALSE(nonce_blind_equal(a, add(pvar("y", 0, 1), num(2))));
  std::set<E> set{a, b, a};
  EXPECT_EQ(set.size(), 2u);
  // Nested in a condition of a type of a fold: still compared.
  using T = BQType<P>;
  T t1{T::RangeNat{a}}, t2{T::RangeNat{b}};
  EXPECT_NE(t1, t2);
  EXPECT_TRUE(nonce_blind_equal(t1, t2));
  Condition<P> c1{Condition<P>::Let{a, num(1)}}, c2{Condition<P>::Let{b, num(1)}};
  EXPECT_LT(c1, c2);
  EXPECT_TRUE(nonce_blind_equal(c1, c2));
}

TEST(Records, OrderComparesVariantThenFieldsAndListsByPrefix) {
  // Declaration order of the variants: Var < Scalar < Tuple < Bin.
  EXPECT_LT(pvar("z", 0, 9), num(-100));
  EXPECT_LT(num(-100), tuple({}));
  EXPECT_LT(tuple({num(5)}), add(num(0), num(0)));
  EXPECT_LT(tuple({num(1)}), tuple({num(1), num(0)}));
  EXPECT_LT(tuple({num(1), num(9)}), tuple({num(2)}));
  EXPECT_LT(add(num(1), num(9)), add(num(2), num(0)));
  EXPECT_EQ(num(-0.0), num(0.0));
  // Strings bytewise, then by length; symbols by interned identity.
  EXPECT_LT(bq_expr_from<P>(std::string("ab")), bq_expr_from<P>(std::string("b")));
  EXPECT_LT(bq_expr_from<P>(std::string("a")), bq_expr_from<P>(std::string("ab")));
  Symbol first = Symbol::intern("records_test_zzz"), second = Symbol::intern("records_test_aaa");
  EXPECT_LT(E{E::FVar{first}}, E{E::FVar{second}});
  EXPECT_LT(bq_expr_from<P>(false), bq_expr_from<P>(true));
  // Variables: name, then suffix, then nonce (signed).
  EXPECT_LT(var("x", 1, 5), var("x", 2, -5));
  EXPECT_LT(var("x", 1, -5), var("x", 1, 5));
}

TEST(Records, LatexExtensionPayloadsCompare) {
  using LE = BQExpr<L>;
  LE body = bq_expr_from<L>(true);
  auto fold = [&](std::optional<std::vector<ArrayDim<L>>> dims) {
    return LE{LE::Fold{bq::ast::OverloadedFoldOp::Sum, {}, body, FoldRangeHint{std::move(dims)}}};
  };
  EXPECT_LT(fold(std::nullopt), fold(std::vector<ArrayDim<L>>{}));
  EXPECT_EQ(fold(std::vector<ArrayDim<L>>{}), fold(std::vector<ArrayDim<L>>{}));
  using Node = bq::ast::LatexNode;
  LE raw1{LE::Ext{Node{Node::Raw{"\\alpha"}}}}, raw2{LE::Ext{Node{Node::Raw{"\\beta"}}}};
  EXPECT_LT(raw1, raw2);
  Condition<L> in_general{Condition<L>::BelongTo{body, body, bq::ast::SetKind::General}};
  Condition<L> in_natural{Condition<L>::BelongTo{body, body, bq::ast::SetKind::Natural}};
  EXPECT_LT(in_general, in_natural);
  // Copies are deep and equal.
  LE copy = raw1;
  EXPECT_EQ(copy, raw1);
}

// 10^5 levels; under the sanitizer, what its smaller large stack holds.
constexpr int kDeepLevels = bq::ast::kDeepStackBytes >= (std::size_t{1} << 30) ? 100000 : 20000;

TEST(Records, DeepExpressionsCompareWithoutOverflowingTheStack) {
  E a = num(0), b = num(0);
  for (int i = 0; i < kDeepLevels; ++i) {
    a = add(std::move(a), num(1));
    b = add(std::move(b), num(1));
  }
  EXPECT_EQ(a, b);
  EXPECT_TRUE(nonce_blind_equal(a, b));
  E wide = tuple({});
  for (int i = 0; i < kDeepLevels; ++i) {
    std::vector<E> items;
    items.push_back(std::move(wide));
    items.push_back(num(i));
    wide = tuple(std::move(items));
  }
  // Nesting through a dictionary's entries and a comprehension's conditions, a leaf beside
  // each level: the leaves die in place, the levels through the work list.
  E entries = num(0), conditions = num(0);
  for (int i = 0; i < kDeepLevels; ++i) {
    std::vector<BQExprPair<P>> entry;  // not an initialiser list, which would copy the level
    entry.push_back(BQExprPair<P>{num(i), std::move(entries)});
    entries = E{E::Dict{std::move(entry)}};
    std::vector<Condition<P>> let;
    let.push_back(Condition<P>{Condition<P>::Let{num(i), std::move(conditions)}});
    conditions = E{E::SetComprehension{num(i), std::move(let)}};
  }
}  // and are released without overflowing it

TEST(Variables, MangledNamesAndRuleSymbols) {
  EXPECT_EQ(fmt_mangled_var_name(var("x", 0, 0)), "x_0_0");
  EXPECT_EQ(mangled_rule_var_name(var("x", 0, 0)), "?x_0_0");
  EXPECT_EQ(fmt_mangled_var_name(var("x", 2, -7)), "x_2_-7");
  EXPECT_EQ(mangled_rule_var_name(var("x", 2, -7)), "?x_2_n7");
  EXPECT_EQ(mangled_rule_var_name(var("y", 1, INT64_MIN)), "?y_1_n9223372036854775808");
  EXPECT_NE(fmt_mangled_var_name(var("x", 2, 7)), fmt_mangled_var_name(var("x", 2, -7)));
}

}  // namespace
