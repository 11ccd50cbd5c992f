// Helpers through which clients add rule sets, rules, rewrites and actions to an engine
// instance. Each builds its commands as engine data and runs them at once; the engine's
// result comes back unchanged (callers convert errors with egglog_error_from_engine_error).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "egraph/conversion.h"
#include "eqsat/program.h"

namespace bq::egraph {

// Declares the rule set unless the engine already has the name bound (to anything): a
// refusal for exactly this name counts as success with no outputs.
EngineResult ensure_ruleset(eqsat::EGraph& egraph, std::string_view name);
// The rewrite lhs → rhs under the condition facts, in rule set `ruleset`.
EngineResult add_egraph_rewrite(eqsat::EGraph& egraph, std::string_view ruleset,
                                std::vector<eqsat::Fact> conditions, eqsat::Expr lhs,
                                eqsat::Expr rhs);
// The rewrite in both directions.
EngineResult add_egraph_birewrite(eqsat::EGraph& egraph, std::string_view ruleset,
                                  std::vector<eqsat::Fact> conditions, eqsat::Expr lhs,
                                  eqsat::Expr rhs);
// The rule `name` (empty: unnamed) with its body facts and head actions.
EngineResult add_egraph_rule(eqsat::EGraph& egraph, std::string_view name, std::string_view ruleset,
                             std::vector<eqsat::Fact> body, std::vector<eqsat::Action> head);
// The actions in order, as one program of action commands.
EngineResult run_egraph_actions(eqsat::EGraph& egraph, std::vector<eqsat::Action> actions);
// The same for a borrowed slice of actions, copied into a list first.
EngineResult run_egraph_action_slice(eqsat::EGraph& egraph, std::span<const eqsat::Action> actions);

}  // namespace bq::egraph
