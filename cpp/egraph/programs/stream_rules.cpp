/*
 * Moves comprehensions into and out of the engine and supplies the rule sets that simplify them
 * there. A `focus` row starts the work by producing `concludes` and `assertMany`; once the list is
 * split into single `assert` facts, equal variables are merged, which in turn turns their `Let`
 * into one with identical sides that can be dropped. Inlining reads `concludes` and the asserted
 * last cell, so it depends on that earlier analysis. The rule sets communicate only through these
 * relations and the merged classes.
 */
#include "egraph/programs/stream_rules.h"

#include <utility>

#include "egraph/expr_decoding.h"
#include "egraph/expr_encoding.h"
#include "egraph/programs/program_steps.h"

namespace bq::egraph {

using program_steps::actions;
using program_steps::facts;
using program_steps::v;

namespace {

template <class X>
eqsat::Expr comprehension_expr(const Comprehension<X>& c) {
  return engine_call("MkComprehension", to_engine_expr(c.term),
                     build_vec_list_expr_of_conditions<X>(c.conditions));
}

template <class X>
Converted<Comprehension<X>> comprehension_of_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  // Head and child count are checked before either child is read, so the two index accesses below
  // stay in range.
  const eqsat::Term& term = dag.get(id);
  if (term.kind != eqsat::Term::Kind::App || term.name != "MkComprehension")
    return std::unexpected(unexpected_term("Comprehension", dag, id));
  if (term.children.size() != 2)
    return std::unexpected(arity_mismatch("Comprehension", 2, term.children.size()));
  Converted<BQExpr<X>> body = decode_term<BQExpr<X>>(dag, term.children[0]);
  if (!body) return std::unexpected(std::move(body.error()));
  Converted<std::vector<Condition<X>>> conditions =
      decode_conditions_cons_term<X>(dag, term.children[1]);
  if (!conditions) return std::unexpected(std::move(conditions.error()));
  return Comprehension<X>{std::move(*body), std::move(*conditions)};
}

// Declares the rule set, then adds each rule without a name; the first refusal is the result.
EngineResult rule_set_of(
    eqsat::EGraph& g, const char* ruleset,
    std::vector<std::pair<std::vector<eqsat::Fact>, std::vector<eqsat::Action>>> rules) {
  // A refusal part way leaves the rule set and the rules already added in the instance.
  if (EngineResult r = g.declare_ruleset(ruleset); !r) return r;
  for (auto& [body, head] : rules)
    if (EngineResult r = add_egraph_rule(g, "", ruleset, std::move(body), std::move(head)); !r)
      return r;
  return eqsat::Outputs{};
}

// Matches only `Var` nodes; the rule variable stands for what is inside the node, not for the
// whole expression.
eqsat::Expr var_term(const char* x) { return engine_call("Var", v(x)); }

}  // namespace

eqsat::Expr comprehension_to_engine_expr(const Comprehension<PlainExtension>& c) {
  return comprehension_expr(c);
}
eqsat::Expr comprehension_to_engine_expr_latex(const Comprehension<LatexExtension>& c) {
  return comprehension_expr(c);
}
Converted<Comprehension<PlainExtension>> engine_term_to_comprehension(const eqsat::TermDag& dag,
                                                                      eqsat::TermId id) {
  return comprehension_of_term<PlainExtension>(dag, id);
}
Converted<Comprehension<LatexExtension>> engine_term_to_comprehension_latex(
    const eqsat::TermDag& dag, eqsat::TermId id) {
  return comprehension_of_term<LatexExtension>(dag, id);
}

EngineResult build_comprehension_rules(eqsat::EGraph& g) {
  std::vector<std::pair<std::vector<eqsat::Fact>, std::vector<eqsat::Action>>> rules;
  rules.emplace_back(
      facts(eqsat::fact(engine_call("focus", engine_call("MkComprehension", v("t"), v("cs"))))),
      actions(eqsat::action_expr(engine_call("concludes", v("t"))),
              eqsat::action_expr(engine_call("assertMany", v("cs")))));
  // The table overrides the extraction cost of this one node. If variables with suffixes 7 and 2
  // end up in one class, the one with suffix 2 is cheaper and is the one extracted.
  rules.emplace_back(
      facts(eqsat::fact_eq(v("t"), engine_call("MkVar", v("v"), v("i"), v("n")))),
      actions(eqsat::action_set(engine_call("cost_table_MkVar", v("v"), v("i"), v("n")), v("i"))));
  return rule_set_of(g, "comprehension", std::move(rules));
}

EngineResult build_equate_vars_rules(eqsat::EGraph& g) {
  std::vector<std::pair<std::vector<eqsat::Fact>, std::vector<eqsat::Action>>> rules;
  // Both sides must be `Var` nodes, so a `Let` binding a larger expression is left alone. The
  // union also makes the two sides of this very `Let` equal, which is the pattern
  // "remove-identical" looks for.
  rules.emplace_back(
      facts(eqsat::fact(engine_call("assert", engine_call("Let", var_term("v"), var_term("u"))))),
      actions(eqsat::action_union(var_term("v"), var_term("u"))));
  return rule_set_of(g, "equate-vars", std::move(rules));
}

EngineResult build_remove_identical_rules(eqsat::EGraph& g) {
  std::vector<std::pair<std::vector<eqsat::Fact>, std::vector<eqsat::Action>>> rules;
  // Repeating `x` demands that both sides are in one class. Joining the cell with its own tail
  // removes it at any depth: [p, Let a a, q] becomes equal to [p, q], because the inner cell is
  // now the same class as [q].
  rules.emplace_back(
      facts(eqsat::fact_eq(
          v("c"), engine_call("ConsConditions", engine_call("Let", v("x"), v("x")), v("cs")))),
      actions(eqsat::action_union(v("c"), v("cs"))));
  return rule_set_of(g, "remove-identical", std::move(rules));
}

EngineResult build_inline_trailing_assignments_rules(eqsat::EGraph& g) {
  // Used in both the query and the action, so the cell that is emptied is exactly the one that
  // matched.
  const auto last_cell = [] {
    return engine_call("ConsConditions", v("let_var"), eqsat::call("NilConditions"));
  };
  std::vector<std::pair<std::vector<eqsat::Fact>, std::vector<eqsat::Action>>> rules;
  // Turns x with conditions [p, Let x e] into e with [p]. The `!=` test stops the rule once the
  // sides are merged, so it does not fire again on its own result. Subsuming the variable keeps
  // extraction from choosing it over e; otherwise the result could name x after its binding has
  // been removed.
  rules.emplace_back(
      facts(eqsat::fact_eq(v("let_var"), engine_call("Let", var_term("v"), v("e"))),
            eqsat::fact(engine_call("!=", var_term("v"), v("e"))),
            eqsat::fact(engine_call("concludes", var_term("v"))),
            eqsat::fact(engine_call("assertMany", last_cell()))),
      actions(eqsat::action_union(var_term("v"), v("e")), eqsat::action_subsume(var_term("v")),
              eqsat::action_union(last_cell(), eqsat::call("NilConditions"))));
  return rule_set_of(g, "inline-trailing-assignments", std::move(rules));
}

}  // namespace bq::egraph
