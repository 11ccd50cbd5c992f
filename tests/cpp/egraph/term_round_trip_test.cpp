// Values of both extensions sent through an engine instance of their universe and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "ast/deep_levels.h"
#include "ast/latex_print.h"
#include "egraph/expr_decoding.h"
#include "egraph/expr_encoding.h"
#include "egraph/leaf_terms.h"
#include "egraph/universe.h"
#include "term_fixtures.h"

namespace {

using namespace bq::egraph;
using namespace bq::egraph::testing;
using bq::ast::LatexNode;

template <class X>
void expect_round_trips(std::uint64_t seeds, int depth) {
  for (std::uint64_t seed = 0; seed < seeds; ++seed) {
    // A generator per seed makes a failure repeatable from the number in the message, without
    // running the seeds before it.
    RecordGenerator<X> gen(seed);
    BQExpr<X> e = gen.expr(depth);
    auto back = through_engine(e);
    // A fatal assertion returns from this helper only, at the first bad seed. The encoded or
    // decoded form of later seeds is then not examined.
    ASSERT_TRUE(back) << seed << ": "
                      << bq::diagnostics::egglog_conversion_error_message(back.error());
    ASSERT_EQ(*back, e) << "seed " << seed << ": " << text_of(to_engine_expr(e));
    // The type and the condition continue the same random stream, so they depend on the draws made
    // for `e`; reordering these steps would change which values a seed yields.
    BQType<X> t = gen.type(depth);
    auto type_back = through_engine(t);
    ASSERT_TRUE(type_back && *type_back == t) << "seed " << seed;
    // One level is taken off here because `condition` does not do so itself.
    Condition<X> c = gen.condition(depth - 1);
    auto condition_back = through_engine(c);
    ASSERT_TRUE(condition_back && *condition_back == c) << "seed " << seed;
  }
}

TEST(TermRoundTrip, GeneratedPlainValues) { expect_round_trips<P>(300, 5); }
TEST(TermRoundTrip, GeneratedLatexValues) { expect_round_trips<L>(300, 5); }

TEST(TermRoundTrip, LeafExtremes) {
  // The ends of each range: a suffix of UINT64_MAX is too large for a signed 64-bit integer, and
  // the smallest and largest nonces and the negative subnormal have no room for rounding or a lost
  // sign.
  const std::vector<PE> leaves = {
      pvar("x", 0, 0),
      pvar("y", UINT64_MAX, std::numeric_limits<std::int64_t>::min()),
      pvar("z", 1, std::numeric_limits<std::int64_t>::max()),
      num(std::numeric_limits<double>::infinity()),
      num(-std::numeric_limits<double>::denorm_min()),
      PE{PE::Str{""}},
      PE{PE::Str{"\"quoted\"\nline\\"}},
      PE{PE::Bool{false}},
      fvar("with space"),
  };
  for (const PE& leaf : leaves) {
    auto back = through_engine(leaf);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, leaf) << text_of(bq_expr_to_engine_expr(leaf));
  }
  // Every variant of the three small enumerations, and NoExt.
  for (int k = 0; k < 4; ++k)
    for (int s = 0; s < 2; ++s) {
      PT t{PT::Scalar{static_cast<bq::ast::ScalarKind>(k), static_cast<bq::ast::Stage>(s)}};
      EXPECT_EQ(*through_engine(t), t);
    }
  for (int op = 0; op < 4; ++op) {
    PE fold{
        PE::TensorFold{static_cast<bq::ast::OverloadedFoldOp>(op), num(1), {}, bq::ast::NoExt{}}};
    EXPECT_EQ(*through_engine(fold), fold);
  }
}

TEST(TermRoundTrip, LatexExtensionNodesComeBackAsTheirText) {
  LatexNode frac{LatexNode::Command{
      "frac",
      {bq::ast::LatexArg{bq::ast::LatexArg::Kind::FixArg, {LatexNode{LatexNode::Text{"a_b"}}}},
       bq::ast::LatexArg{bq::ast::LatexArg::Kind::FixArg, {LatexNode{LatexNode::Raw{"2"}}}}}}};
  auto back = through_engine(LE{LE::Ext{frac}});
  ASSERT_TRUE(back);
  // The structured node is not rebuilt. It comes back as one `Raw` node with its printed text, in
  // which the underscore of the `Text` part is escaped as `\_{}` and the `Raw` 2 stands unchanged.
  EXPECT_EQ(*back, (LE{LE::Ext{LatexNode{LatexNode::Raw{"\\frac{a\\_{}b}{2}"}}}}));
}

// 10^5 levels (less under the sanitizer): the engine itself takes most of the time here.
constexpr int kLevels = std::min(bq::ast::testing::kManyLevels, 100000);

TEST(TermRoundTrip, DeepValuesCopyCompareAndDrop) {
  PE chain = num(0);
  PT types{PT::Bottom{}};
  PE nested = tuple({});
  PE comprehension = fvar("x");
  // Each round adds one level to four values: the sum grows on its left side, the type inside a
  // stream, the tuple inside a tuple, and the set comprehension inside a condition.
  for (int i = 0; i < kLevels; ++i) {
    chain = bin(MathBinOp::Add, std::move(chain), num(i));
    types = PT{PT::Stream{std::move(types)}};
    // The vector is filled by a move because an initialiser list would copy the value built so
    // far.
    std::vector<PE> one;
    one.push_back(std::move(nested));
    nested = tuple(std::move(one));
    using C = Condition<P>;
    std::vector<C> conditions;
    conditions.push_back(C{C::SuchThat{std::move(comprehension)}});
    comprehension = PE{PE::SetComprehension{num(i), std::move(conditions)}};
  }
  // A type holding one deep expression sits beside another, so copying, comparing, hashing and
  // destroying must cross from types into expressions. `nested` and `chain` are copied, as the
  // loop below still needs them.
  PE mixed = PE{PE::Sig{PT{PT::RangeNat{nested}}, chain}};
  for (const PE* e : {&chain, &nested, &comprehension, &mixed}) {
    PE copy = *e;
    EXPECT_EQ(copy, *e);
    EXPECT_EQ(hash_value(copy), hash_value(*e));
    if (e == &mixed) continue;  // its parts go through the engine on their own
    auto back = through_engine(*e);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *e);
  }
  PT type_copy = types;
  EXPECT_EQ(type_copy, types);
  auto type_back = through_engine(types);
  ASSERT_TRUE(type_back);
  EXPECT_EQ(*type_back, types);
}

TEST(TermRoundTrip, LongListsOfBothForms) {
  // These values are long where the previous ones were deep. The numbers all differ, while the
  // labels repeat with period 7, so the second list is made of just seven distinct items.
  std::vector<PE> items;
  std::vector<PT> types;
  for (int i = 0; i < kLevels; ++i) {
    items.push_back(num(i));
    types.push_back(PT{PT::CategoryLabel{std::to_string(i % 7)}});
  }
  PE list{PE::List{items}};
  auto back = through_engine(list);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, list);
  PT tuple_type{PT::Tuple{types}};
  auto type_back = through_engine(tuple_type);
  ASSERT_TRUE(type_back);
  EXPECT_EQ(*type_back, tuple_type);
  // A malformed end after a long list is still found and named.
  std::vector<eqsat::Expr> cells;
  // The chain is built from its end: the wrong terminator comes first, and every round wraps it in
  // another `ConsExprs` cell. The decoder meets it only after kLevels good cells.
  eqsat::Expr tail = eqsat::call("NilConditions");
  for (int i = 0; i < kLevels; ++i) {
    std::vector<eqsat::Expr> cell;
    cell.push_back(eqsat::call("Nothing"));
    cell.push_back(std::move(tail));
    tail = eqsat::call("ConsExprs", std::move(cell));
  }
  // The term goes directly to the decoder and not through an engine instance, so it is the decoder
  // that has to notice the wrong end.
  TextTerm t = term_of(eqsat::call("List", {tail}));
  auto bad = engine_term_to_bq_expr(t.dag, t.root);
  ASSERT_FALSE(bad);
  // Only the offending end is quoted, not the long list around it, which keeps the message short
  // whatever the length.
  EXPECT_EQ(bq::diagnostics::egglog_conversion_error_message(bad.error()),
            "Internal error: unexpected term in the e-graph engine: expected Exprs, got "
            "`(NilConditions)`.");
}

}  // namespace
