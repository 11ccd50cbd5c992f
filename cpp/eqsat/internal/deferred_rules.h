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

#include "eqsat/internal/state.h"

namespace eqsat {

// Whether a rule declared now has its compile put off.
bool defers_rule_compiles(const EGraph::State& st);
// The rule put off: its literals interned now, its compile left to a run.
std::shared_ptr<DeferredRule> defer_rule(EGraph::State& st, std::shared_ptr<const RuleText> source,
                                         bool reversed);
// Compiles the rules of a rule set still put off (shared with every clone: compiled once).
Res<void> compile_deferred_rules(EGraph::State& st, uint32_t ruleset);

}  // namespace eqsat
