#include "eqsat/internal/deferred_rules.h"

#include <mutex>
#include <utility>
#include <vector>

#include "eqsat/internal/compile.h"

namespace eqsat {

using State = EGraph::State;

namespace {

// The literals of an expression in the order compiling it interns them: its leaves from left
// to right (queries and actions alike visit arguments in order, calls interning nothing).
// `pending` is the walk's stack, left empty.
void intern_literals(State& st, const Expr& root, std::vector<const Expr*>& pending) {
  pending.push_back(&root);
  while (!pending.empty()) {
    const Expr* e = pending.back();
    pending.pop_back();
    if (e->kind == Expr::Kind::Lit) {
      st.intern_literal(e->lit);
      continue;
    }
    for (auto arg = e->args.rbegin(); arg != e->args.rend(); ++arg)
      if (arg->kind != Expr::Kind::Var) pending.push_back(&*arg);
  }
}

// In compile order: a rule's facts (each equation's sides in turn), then its actions' parts;
// a rewrite's left side, its conditions, then its right side.
void intern_rule_literals(State& st, const RuleText& text, bool reversed) {
  std::vector<const Expr*> pending;
  pending.reserve(16);
  const bool rewrite = text.kind != Command::Kind::Rule;
  if (rewrite) intern_literals(st, reversed ? text.rhs : text.lhs, pending);
  for (const Fact& f : text.facts) {
    intern_literals(st, f.lhs, pending);
    if (f.is_eq) intern_literals(st, f.rhs, pending);
  }
  if (rewrite) {
    intern_literals(st, reversed ? text.lhs : text.rhs, pending);
    return;
  }
  for (const Action& a : text.actions) {
    intern_literals(st, a.a, pending);
    if (a.kind == Action::Kind::Set || a.kind == Action::Kind::Union)
      intern_literals(st, a.b, pending);
  }
}

Res<CompiledRule> compile_source(State& st, const DeferredRule& d) {
  const RuleText& text = *d.source;
  st.typing_horizon = &d.horizon;
  struct Restore {
    State& st;
    ~Restore() { st.typing_horizon = nullptr; }
  } restore{st};
  if (text.kind == Command::Kind::Rule) return compile_rule(st, text.facts, text.actions);
  if (d.reversed) return compile_rewrite(st, text.facts, text.rhs, text.lhs, false);
  return compile_rewrite(st, text.facts, text.lhs, text.rhs, text.subsume);
}

}  // namespace

bool defers_rule_compiles(const State& st) { return st.defer_rule_compiles && st.globals.empty(); }

std::shared_ptr<DeferredRule> defer_rule(State& st, std::shared_ptr<const RuleText> source,
                                         bool reversed) {
  intern_rule_literals(st, *source, reversed);
  auto d = std::make_shared<DeferredRule>();
  d->source = std::move(source);
  d->reversed = reversed;
  d->horizon = TypingHorizon{static_cast<uint32_t>(st.tables.size()),
                             static_cast<uint32_t>(st.prims.size())};
  return d;
}

Res<void> compile_deferred_rules(State& st, uint32_t ruleset) {
  for (uint32_t id : st.rulesets[ruleset].rules) {
    Rule& r = st.rules[id];
    if (r.compiled) continue;
    DeferredRule& d = *r.deferred;
    const std::lock_guard held(d.compiling);
    if (!d.compiled) {
      // A refusal (or a stop asked meanwhile) is not kept: the next run tries again.
      auto compiled = compile_source(st, d);
      if (!compiled) return std::unexpected(std::move(compiled.error()));
      d.compiled = std::make_shared<const CompiledRule>(std::move(*compiled));
    }
    r.compiled = d.compiled;
  }
  return {};
}

}  // namespace eqsat
