// The typing-fact table: keys interned whole (nonces included), facts in first-recorded order,
// and their `type_of` actions, whose `let` definitions share subexpressions.
#include <gtest/gtest.h>

#include "egraph/commands.h"
#include "egraph/engine_call.h"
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

std::vector<std::string> labels(std::size_t n, const std::string& prefix = "l");
T literal_strings(std::vector<std::string> texts);

// Strings, lists and tuples of expressions and one-literal types are interned without their
// encoding written out first; their terms are the encoding all the same, shared with equal
// values interned before or after.
TEST(InternedTerms, GeneratedValuesInternAsTheirEncodings) {
  RecordGenerator<P> gen(41);
  InternedTerms<P> terms;
  auto check = [&](const auto& value, const eqsat::Expr& encoding, int i) {
    const eqsat::TermId id = terms.intern(value);
    EXPECT_EQ(eqsat::to_string(terms.dag().to_expr(id)), eqsat::to_string(encoding)) << i;
    const std::size_t size = terms.dag().size();
    const auto copy = value;  // a copy forgets its term: found again, nothing added
    EXPECT_EQ(terms.intern(copy), id) << i;
    EXPECT_EQ(terms.dag().size(), size) << i;
  };
  std::vector<PE> listed;
  for (const std::string& label : labels(70)) listed.push_back(PE{PE::Str{label}});
  const PE list{PE::List{listed}};
  check(list, bq_expr_to_engine_expr(list), -1);
  const PE tuple{PE::Tuple{{list, PE{PE::Str{"l3"}}, PE{PE::List{}}}}};
  check(tuple, bq_expr_to_engine_expr(tuple), -2);
  for (const std::vector<std::string>& texts : {labels(1), labels(1, "m"), labels(64)})
    check(literal_strings(texts), bq_type_to_engine_expr(literal_strings(texts)), -3);
  for (int i = 0; i < 400; ++i) {
    const PE e = gen.expr(4);
    check(e, bq_expr_to_engine_expr(e), i);
    const T t = gen.type(3);
    check(t, bq_type_to_engine_expr(t), i);
  }
}

std::vector<std::string> labels(std::size_t n, const std::string& prefix) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}
T literal_strings(std::vector<std::string> texts) { return T{T::LiteralString{std::move(texts)}}; }

// A long list of literals in a type (a model's category keys) is found again by its texts; the
// term is the encoding all the same, and lists that differ anywhere stay apart.
TEST(InternedTerms, LongLiteralListsInTypesAreFoundAgain) {
  InternedTerms<P> terms;
  for (std::size_t n : {3u, 64u, 200u}) {
    const T keys = literal_strings(labels(n));
    const T dict{T::TotalDict{kFloat, keys}};
    const eqsat::TermId first = terms.intern(keys);
    const std::size_t size = terms.dag().size();
    EXPECT_EQ(terms.intern(literal_strings(labels(n))), first) << n;
    EXPECT_EQ(terms.dag().size(), size) << n;
    EXPECT_EQ(eqsat::to_string(terms.dag().to_expr(first)),
              eqsat::to_string(bq_type_to_engine_expr(keys)));
    EXPECT_EQ(eqsat::to_string(terms.dag().to_expr(terms.intern(dict))),
              eqsat::to_string(bq_type_to_engine_expr(dict)));
    std::vector<std::string> changed = labels(n);
    changed.back() += "x";
    std::vector<std::string> longer = labels(n);
    longer.push_back("l");
    const std::vector<std::vector<std::string>> others = {changed, longer, labels(n, "m")};
    for (const auto& other : others) {
      const eqsat::TermId id = terms.intern(literal_strings(other));
      EXPECT_NE(id, first) << n;
      EXPECT_EQ(eqsat::to_string(terms.dag().to_expr(id)),
                eqsat::to_string(bq_type_to_engine_expr(literal_strings(other))));
    }
  }
}

bool encoding_calls_let(const eqsat::Expr& e) {
  if (e.kind != eqsat::Expr::Kind::Call) return false;
  if (e.name == "Let") return true;
  for (const eqsat::Expr& a : e.args)
    if (encoding_calls_let(a)) return true;
  return false;
}

// Whether an expression's encoding calls `Let`, the same read from the terms of its interned
// parts as from the encoding written out.
TEST(InternedTerms, MentionsLetAsTheEncodingDoes) {
  RecordGenerator<P> gen(29);
  int with_let = 0;
  for (int i = 0; i < 300; ++i) {
    InternedTerms<P> terms;
    PE e = gen.expr(4);
    const bool expected = encoding_calls_let(bq_expr_to_engine_expr(e));
    with_let += expected;
    EXPECT_EQ(terms.mentions_let(e), expected) << i;  // nothing interned
    PE other = gen.expr(2);
    const bool other_calls = encoding_calls_let(bq_expr_to_engine_expr(other));
    (void)terms.intern(e);
    EXPECT_EQ(terms.mentions_let(e), expected) << i;  // read from its term
    // An interned part beside one that is not.
    std::vector<PE> items;
    items.push_back(std::move(e));
    items.push_back(std::move(other));
    EXPECT_EQ(terms.mentions_let(PE{PE::Tuple{std::move(items)}}), expected || other_calls) << i;
  }
  EXPECT_GT(with_let, 10);  // the generator writes comprehensions with `Let` conditions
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

std::string type_of_rows(eqsat::EGraph& g) {
  auto printed = g.run_program_text("(print-function type_of 100000)");
  if (!printed) return printed.error().display();
  std::string out = "classes " + std::to_string(g.class_count()) + "\n";
  const eqsat::Output& rows = printed->at(0);
  for (const auto& [input, output] : rows.rows)
    out += rows.dag.to_string(input) + " -> " + rows.dag.to_string(output) + "\n";
  return out;
}

// Types set through a writer, then the facts it asserts: the database of the actions that set
// the types and of assert_type_facts, a large type shared by the items going in once.
TEST(FactWriter, SetsTypesAndFactsAsTheActionsDo) {
  const T keys = literal_strings(labels(100));
  const T dict{T::TotalDict{kFloat, keys}};
  auto record_facts = [&](PlainTypingFacts& facts) {
    facts.record(fvar("x"), type_ref(), dict);
    facts.record(bin(B::Add, fvar("x"), num(1)), type_ref(), keys);
  };
  TextInstance by_actions;
  ASSERT_TRUE(build_typing_rules(by_actions.engine()));
  std::vector<eqsat::Action> sets;
  for (const char* name : {"x", "c"})
    sets.push_back(eqsat::action_set(engine_call("type_of", bq_expr_to_engine_expr(fvar(name))),
                                     bq_type_to_engine_expr(dict)));
  ASSERT_TRUE(run_egraph_actions(by_actions.engine(), std::move(sets)));
  PlainTypingFacts facts;
  record_facts(facts);
  ASSERT_TRUE(assert_type_facts(by_actions.engine(), facts));

  TextInstance written;
  ASSERT_TRUE(build_typing_rules(written.engine()));
  PlainTypingFacts writer_facts;
  PlainFactWriter writer(written.engine(), writer_facts);
  for (const char* name : {"x", "c"}) ASSERT_TRUE(writer.set_type_of(fvar(name), dict));
  record_facts(writer_facts);
  ASSERT_TRUE(writer.assert_facts());
  EXPECT_EQ(type_of_rows(written.engine()), type_of_rows(by_actions.engine()));
  // The keys' list is one term of the store, however many types hold it.
  EXPECT_EQ(writer_facts.type_term(keys), writer_facts.type_term(literal_strings(labels(100))));
  // A global bound through the writer names the expression's class.
  ASSERT_TRUE(writer.let("__bq_test_global", bin(B::Add, fvar("x"), num(1))));
  EXPECT_TRUE(written.holds(
      "(= __bq_test_global " +
      eqsat::to_string(bq_expr_to_engine_expr(bin(B::Add, fvar("x"), num(1)))) + ")"));
}

}  // namespace
}  // namespace bq::egraph::testing
