// The typing-fact table: keys interned whole (nonces included), facts in first-recorded order,
// and their `type_of` actions, whose `let` definitions share subexpressions.
#include <gtest/gtest.h>

#include "egraph/commands.h"
#include "egraph/expr_encoding.h"
#include "egraph/programs/typing_rules.h"
#include "egraph/tree/typing_facts.h"
#include "eqsat/printer.h"
#include "support/interrupt.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
namespace {

using B = MathBinOp;
using T = BQType<P>;

const T kNatural{T::Scalar{ast::ScalarKind::Natural, ast::Stage::Static}};
const T kFloat{T::Scalar{ast::ScalarKind::Float, ast::Stage::Dynamic}};
ast::Rc<typing::Type> type_ref() { return ast::Rc<typing::Type>(typing::static_natural()); }

TEST(InternedTerms, EqualExpressionsShareATermNoncesTellApart) {
  InternedTerms<P> terms;
  const PE a = bin(B::Add, pvar("i", 0, 7), num(1));
  const PE same = bin(B::Add, pvar("i", 0, 7), num(1));
  const PE other_nonce = bin(B::Add, pvar("i", 0, 8), num(1));
  EXPECT_EQ(terms.intern(a), terms.intern(same));
  EXPECT_NE(terms.intern(a), terms.intern(other_nonce));
  EXPECT_TRUE(terms.is_expression(terms.intern(a)));
  EXPECT_EQ(terms.expression(terms.intern(other_nonce)), other_nonce);
  // The term is the encoding.
  EXPECT_EQ(eqsat::to_string(terms.dag().to_expr(terms.intern(a))),
            eqsat::to_string(bq_expr_to_engine_expr(a)));
}

TEST(TypingFacts, KeysKeepTheirFirstPlaceAndTakeTheLastValue) {
  PlainTypingFacts facts;
  facts.record(fvar("x"), type_ref(), kNatural);
  facts.record(fvar("y"), type_ref(), kNatural);
  const std::size_t mark = facts.mark();
  facts.record(fvar("x"), type_ref(), kFloat);
  facts.record(fvar("z"), type_ref(), kNatural);
  ASSERT_EQ(facts.size(), 3u);
  EXPECT_EQ(facts.expression(0), fvar("x"));
  EXPECT_EQ(facts[0].engine_type, kFloat);
  EXPECT_EQ(facts.find(fvar("z")), std::optional<std::size_t>(2));
  EXPECT_FALSE(facts.find(fvar("w")).has_value());
  EXPECT_EQ(facts.facts_since(mark), (std::vector<std::size_t>{0, 2}));
}

TEST(TypingFacts, SeedActionsSetTheTypeOfEveryFact) {
  PlainTypingFacts facts;
  const PE x = fvar("x");
  const PE sum = bin(B::Add, x, x);
  const PE product = bin(B::Mul, sum, sum);
  const T range{T::RangeNat{sum}};
  facts.record(x, type_ref(), kFloat);
  facts.record(sum, type_ref(), kFloat);
  facts.record(product, type_ref(), range);
  TextInstance t;
  ASSERT_TRUE(build_typing_rules(t.engine()));
  const std::vector<eqsat::Action> seeds = type_of_seed_actions(facts);
  ASSERT_TRUE(run_egraph_actions(t.engine(), seeds));
  // A second writer's definitions do not clash with the first one's.
  ASSERT_TRUE(run_egraph_actions(t.engine(), type_of_seed_actions(facts)));
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const std::string key = eqsat::to_string(bq_expr_to_engine_expr(facts.expression(i)));
    const std::string type = eqsat::to_string(bq_type_to_engine_expr(facts[i].engine_type));
    EXPECT_TRUE(t.holds("(= (type_of " + key + ") " + type + ")")) << key;
    // The single-fact form writes the same thing out in full.
    EXPECT_EQ(eqsat::to_string(typing_fact_to_action(facts, i)),
              "(set (type_of " + key + ") " + type + ")");
  }
  EXPECT_TRUE(type_of_seed_actions(PlainTypingFacts{}).empty());
}

// A model's facts go to the instance a slice at a time, with the effect of the seed actions;
// a request to stop (Ctrl-C) ends the writing as the interrupt.
TEST(TypingFacts, AssertedInSlicesOrStoppedByAnInterrupt) {
  PlainTypingFacts facts;
  for (int k = 0; k < 3000; ++k)  // some 9000 actions: more than one slice
    facts.record(bin(B::Add, fvar("x"), num(k)), type_ref(), kFloat);
  TextInstance t;
  ASSERT_TRUE(build_typing_rules(t.engine()));
  ASSERT_TRUE(assert_type_facts(t.engine(), facts));
  const std::string type = eqsat::to_string(bq_type_to_engine_expr(kFloat));
  for (std::size_t i : {std::size_t{0}, std::size_t{1500}, facts.size() - 1}) {
    const std::string key = eqsat::to_string(bq_expr_to_engine_expr(facts.expression(i)));
    EXPECT_TRUE(t.holds("(= (type_of " + key + ") " + type + ")")) << key;
  }
  TextInstance stopped;
  ASSERT_TRUE(build_typing_rules(stopped.engine()));
  support::request_interrupt();  // no handler is installed here: flagged work stops
  EXPECT_THROW((void)assert_type_facts(stopped.engine(), facts), support::Interrupted);
  EXPECT_FALSE(support::interrupt_requested());
}

}  // namespace
}  // namespace bq::egraph::testing
