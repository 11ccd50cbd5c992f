/*
 * Breaks asserted conditions down into simple facts that other rules can query. Lists of
 * conditions are peeled into single ones, which then become `have` or `belong_to` facts, and
 * tuples are split component by component. Two more rules push equality from wrapped terms down to
 * their contents. The relations have to be declared before the rules that name them. The term
 * builders at the end produce the same fact terms for use elsewhere.
 */
#include "egraph/programs/fact_rules.h"

#include "egraph/expr_encoding.h"
#include "egraph/leaf_terms.h"
#include "egraph/programs/program_steps.h"

namespace bq::egraph {

using program_steps::actions;
using program_steps::assert_fact;
using program_steps::declare_relation;
using program_steps::declare_ruleset;
using program_steps::facts;
using program_steps::one_arg;
using program_steps::rule;
using program_steps::v;

namespace {

constexpr const char* kPropagation = "propagation";

eqsat::Expr stream_of(eqsat::Expr e) {
  return engine_call("Call", eqsat::call("PStream"), one_arg(std::move(e)));
}
// As a pattern this matches only a tuple with at least one element, which is what ends the
// recursive rules below.
eqsat::Expr tuple_of_cons(eqsat::Expr head, eqsat::Expr tail) {
  return engine_call("Tuple", engine_call("ConsExprs", std::move(head), std::move(tail)));
}

}  // namespace

Declared declare_fact_relations(eqsat::EGraph& g) {
  if (auto r = declare_relation(g, "assertMany", {"Conditions"}); !r) return r;
  if (auto r = declare_relation(g, "assert", {"Condition"}); !r) return r;
  if (auto r = declare_relation(g, "have", {"Expr"}); !r) return r;
  return declare_relation(g, "belong_to", {"Expr", "Expr"});
}

Declared build_fact_propagation_rules(eqsat::EGraph& g) {
  if (auto r = declare_ruleset(g, kPropagation); !r) return r;
  struct Rule {
    const char* name;
    eqsat::Fact query;
    std::vector<eqsat::Action> head;
  };
  std::vector<Rule> rules;
  // Peels one condition per step: a list of p and q asserts p and the rest, then q and the empty
  // rest, where the pattern no longer matches.
  rules.push_back(
      {"", eqsat::fact(engine_call("assertMany", engine_call("ConsConditions", v("c"), v("cs")))),
       actions(assert_fact(engine_call("assert", v("c"))),
               assert_fact(engine_call("assertMany", v("cs"))))});
  rules.push_back({"", eqsat::fact(rule_belong_to(v("l"), stream_of(v("r")))),
                   actions(assert_fact(rule_belong_to(v("l"), v("r"))))});
  // An asserted membership is recorded for both the set and its stream form, without its
  // extension. The rule before this one covers facts that arrive only in the stream form.
  rules.push_back(
      {"", eqsat::fact(engine_call("assert", engine_call("BelongTo", v("l"), v("r"), v("ext")))),
       actions(assert_fact(rule_belong_to(v("l"), v("r"))),
               assert_fact(rule_belong_to(v("l"), stream_of(v("r")))))});
  // Membership of (x, y) in (A, B) gives x in A, and the remaining tuples are matched again to
  // give y in B.
  rules.push_back(
      {"",
       eqsat::fact(rule_belong_to(tuple_of_cons(v("l"), v("ls")), tuple_of_cons(v("r"), v("rs")))),
       actions(assert_fact(rule_belong_to(v("l"), v("r"))),
               assert_fact(
                   rule_belong_to(engine_call("Tuple", v("ls")), engine_call("Tuple", v("rs")))))});
  // This is how a condition reaches the bound analysis: asserting such that x <= 5 yields the
  // `have` fact from which an upper bound is set.
  rules.push_back({"", eqsat::fact(engine_call("assert", engine_call("SuchThat", v("p")))),
                   actions(assert_fact(rule_have(v("p"))))});
  // The pieces are asserted as Let conditions again, so a longer tuple is split further, one
  // element shorter each time.
  rules.push_back(
      {"",
       eqsat::fact(engine_call("assert", engine_call("Let", tuple_of_cons(v("p"), v("ps")),
                                                     tuple_of_cons(v("e"), v("es"))))),
       actions(assert_fact(engine_call("assert", engine_call("Let", v("p"), v("e")))),
               assert_fact(engine_call("assert", engine_call("Let", engine_call("Tuple", v("ps")),
                                                             engine_call("Tuple", v("es"))))))});
  // Equal arguments make equal terms without help, but the reverse needs a rule: equal tuples have
  // equal element lists, and the next rule does the same for variables.
  rules.push_back({"", eqsat::fact_eq(engine_call("Tuple", v("ps")), engine_call("Tuple", v("es"))),
                   actions(eqsat::action_union(v("ps"), v("es")))});
  rules.push_back({"", eqsat::fact_eq(engine_call("Var", v("v")), engine_call("Var", v("u"))),
                   actions(eqsat::action_union(v("v"), v("u")))});
  rules.push_back({"have-and-elim",
                   eqsat::fact(rule_have(engine_call("Bin", v("l"), eqsat::call("BAnd"), v("r")))),
                   actions(assert_fact(rule_have(v("l"))), assert_fact(rule_have(v("r"))))});
  // Starts the chain for folds: the conditions of a fold found in the graph are asserted as a
  // list, which the first rule then peels.
  rules.push_back(
      {"fold-skolemize",
       eqsat::fact_eq(v("t"), engine_call("Fold", v("op"), v("conds"), v("body"), v("ext"))),
       actions(assert_fact(engine_call("assertMany", v("conds"))))});
  // Rules are added one at a time, so when one is refused its error is returned while the earlier
  // ones have already been added.
  for (Rule& r : rules)
    if (auto done = rule(g, kPropagation, r.name, facts(std::move(r.query)), std::move(r.head));
        !done)
      return done;
  return {};
}

Declared build_fact_propagation_rules_latex(eqsat::EGraph& g) {
  return build_fact_propagation_rules(g);
}

// The same term serves as a query when wrapped as a fact and as a conclusion when passed to
// `assert_fact`.
eqsat::Expr rule_have(eqsat::Expr e) { return engine_call("have", std::move(e)); }
eqsat::Expr rule_belong_to(eqsat::Expr element, eqsat::Expr set) {
  return engine_call("belong_to", std::move(element), std::move(set));
}
eqsat::Expr rule_belong_to_expr(eqsat::Expr element, const BQExpr<PlainExtension>& set) {
  return rule_belong_to(std::move(element), bq_expr_to_engine_expr(set));
}
eqsat::Expr rule_belong_to_var(support::Symbol element, const BQExpr<PlainExtension>& set) {
  return rule_belong_to(engine_var_of_symbol(element), bq_expr_to_engine_expr(set));
}

}  // namespace bq::egraph
