// Facts about engine-side expressions and conditions: the relations `assertMany`
// (Conditions), `assert` (Condition), `have` (Expr: a boolean expression known to hold) and
// `belong_to` (Expr, Expr: an element of a collection), and the rule set "propagation" that
// breaks asserted condition lists, memberships, filters, tuple bindings, conjunctions and the
// conditions of every fold into simple facts. With the builders of `have` and `belong_to`
// atoms for the other programs' queries and actions.
#pragma once

#include "egraph/conversion.h"
#include "egraph/records.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"
#include "support/interner.h"

namespace bq::egraph {

// The four relations, in that order (a second call fails at `assertMany`).
Declared declare_fact_relations(eqsat::EGraph& egraph);
// The rule set (declared plainly: a second call fails) and its ten rules, the last two named
// "have-and-elim" and "fold-skolemize". The LaTeX extension's instance issues the same
// commands.
Declared build_fact_propagation_rules(eqsat::EGraph& egraph);
Declared build_fact_propagation_rules_latex(eqsat::EGraph& egraph);

// (have e)
eqsat::Expr rule_have(eqsat::Expr e);
// (belong_to element set)
eqsat::Expr rule_belong_to(eqsat::Expr element, eqsat::Expr set);
// (belong_to element S), S the encoded set.
eqsat::Expr rule_belong_to_expr(eqsat::Expr element, const BQExpr<PlainExtension>& set);
// (belong_to x S), x the rule variable named by the symbol.
eqsat::Expr rule_belong_to_var(support::Symbol element, const BQExpr<PlainExtension>& set);

}  // namespace bq::egraph
