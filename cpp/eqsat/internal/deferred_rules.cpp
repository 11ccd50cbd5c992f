/*
 * Keeps a rule's parts together with the typing horizon of its declaration, and compiles them when
 * its rule set is asked for. Declaring interns the literals and records the horizon;
 * compile_deferred_rules later fills the shared record once, under the record's own lock, and each
 * State's rule then takes a pointer to that result.
 */
#include "eqsat/internal/deferred_rules.h"

#include <mutex>
#include <utility>
#include <vector>

#include "eqsat/internal/built_rules.h"
#include "eqsat/internal/compile.h"

namespace eqsat {

using State = EGraph::State;

namespace {

void intern_rule_literals(State& st, const RuleText& text, bool reversed) {
  std::vector<const Expr*> pending;
  pending.reserve(16);
  auto intern = [&st](const Literal& lit) { st.intern_literal(lit); };
  visit_rule_literals(text, reversed, pending, intern);
}

Res<CompiledRule> compile_source(State& st, const DeferredRule& d) {
  const RuleText& text = *d.source;
  st.typing_horizon = &d.horizon;
  // Clears the horizon on every return, refusals included; left set, it would limit the typing of
  // later compiles and could outlive `d`. It resets to null, not to an earlier value, so these
  // compiles must not nest.
  struct Restore {
    State& st;
    ~Restore() { st.typing_horizon = nullptr; }
  } restore{st};
  if (text.kind == Command::Kind::Rule) return compile_rule(st, text.facts, text.actions);
  // The second rule of a birewrite swaps the sides and never subsumes, whatever `text.subsume`
  // says.
  if (d.reversed) return compile_rewrite(st, text.facts, text.rhs, text.lhs, false);
  return compile_rewrite(st, text.facts, text.lhs, text.rhs, text.subsume);
}

}  // namespace

bool defers_rule_compiles(const State& st) { return st.defer_rule_compiles && st.globals.empty(); }

std::shared_ptr<DeferredRule> defer_rule(State& st, std::shared_ptr<const RuleText> source,
                                         bool reversed) {
  // Must precede the move of `source` below.
  intern_rule_literals(st, *source, reversed);
  return defer_built_rule(std::move(source), reversed,
                          TypingHorizon{static_cast<uint32_t>(st.tables.size()),
                                        static_cast<uint32_t>(st.prims.size())});
}

std::shared_ptr<DeferredRule> defer_built_rule(std::shared_ptr<const RuleText> source,
                                               bool reversed, TypingHorizon horizon) {
  auto d = std::make_shared<DeferredRule>();
  d->source = std::move(source);
  d->reversed = reversed;
  d->horizon = horizon;
  return d;
}

Res<void> compile_deferred_rules(State& st, uint32_t ruleset) {
  if (auto built = take_built_rules(st, ruleset); !built) return built;
  for (uint32_t id : st.rulesets[ruleset].rules) {
    Rule& r = st.rules[id];
    if (r.compiled) continue;
    DeferredRule& d = *r.deferred;
    // Held through the compile, so another clone reaching this record waits, then finds
    // `d.compiled` set.
    const std::lock_guard held(d.compiling);
    if (!d.compiled) {
      // A refusal (or a stop asked meanwhile) is not kept: the next run tries again.
      auto compiled = compile_source(st, d);
      // Rules compiled earlier in the loop keep their result, and the next call skips them.
      if (!compiled) return std::unexpected(std::move(compiled.error()));
      d.compiled = std::make_shared<const CompiledRule>(std::move(*compiled));
    }
    r.compiled = d.compiled;
  }
  return {};
}

}  // namespace eqsat
