#pragma once
// Rules declared with their compile put off (EGraph::set_deferred_rule_compiles): an instance
// prepared once declares hundreds of rules that most runs never fire, and compiling a rule
// costs far more than keeping its command's parts.
//
// A deferred rule compiles to what it would have compiled to when declared: its literals are
// interned as it is declared, in the order its compile meets them, so that the values every
// later literal, term and row is numbered by stay the same; and its typing sees only the
// tables and primitives declared before it, and no global (a rule is deferred only while the
// instance has none). A rule that would have been refused is refused when first compiled.

#include <cstdint>
#include <memory>
#include <vector>

#include "eqsat/internal/state.h"

namespace eqsat {

// Calls `visit` on the literals of an expression in the order compiling it interns them: its
// leaves from left to right (queries and actions alike visit arguments in order, calls
// interning nothing). `pending` is the walk's stack, left empty.
template <class Visit>
void visit_literals(const Expr& root, std::vector<const Expr*>& pending, Visit& visit) {
  pending.push_back(&root);
  while (!pending.empty()) {
    const Expr* e = pending.back();
    pending.pop_back();
    if (e->kind == Expr::Kind::Lit) {
      visit(e->lit);
      continue;
    }
    for (auto arg = e->args.rbegin(); arg != e->args.rend(); ++arg)
      if (arg->kind != Expr::Kind::Var) pending.push_back(&*arg);
  }
}

// The same over a rule's parts (a `RuleText` or the command they come from), in compile order:
// a rule's facts (each equation's sides in turn), then its actions' parts; a rewrite's left
// side, its conditions, then its right side (`reversed`: a birewrite's second rule).
template <class Parts, class Visit>
void visit_rule_literals(const Parts& parts, bool reversed, std::vector<const Expr*>& pending,
                         Visit& visit) {
  const bool rewrite = parts.kind != Command::Kind::Rule;
  if (rewrite) visit_literals(reversed ? parts.rhs : parts.lhs, pending, visit);
  for (const Fact& f : parts.facts) {
    visit_literals(f.lhs, pending, visit);
    if (f.is_eq) visit_literals(f.rhs, pending, visit);
  }
  if (rewrite) {
    visit_literals(reversed ? parts.lhs : parts.rhs, pending, visit);
    return;
  }
  for (const Action& a : parts.actions) {
    visit_literals(a.a, pending, visit);
    if (a.kind == Action::Kind::Set || a.kind == Action::Kind::Union)
      visit_literals(a.b, pending, visit);
  }
}

// Whether a rule declared now has its compile put off.
bool defers_rule_compiles(const EGraph::State& st);
// The rule put off: its literals interned now, its compile left to a run.
std::shared_ptr<DeferredRule> defer_rule(EGraph::State& st, std::shared_ptr<const RuleText> source,
                                         bool reversed);
// The same for a rule whose literals were interned when its builder was declared, typed within
// the builder's horizon.
std::shared_ptr<DeferredRule> defer_built_rule(std::shared_ptr<const RuleText> source,
                                               bool reversed, TypingHorizon horizon);
// Compiles the rules of a rule set still put off (shared with every clone: compiled once).
Res<void> compile_deferred_rules(EGraph::State& st, uint32_t ruleset);

}  // namespace eqsat
