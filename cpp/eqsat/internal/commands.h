#pragma once
// Running commands and schedules against an instance's state.

#include <string>
#include <vector>

#include "eqsat/internal/state.h"

namespace eqsat {

// Runs one command after checking its shape and types. `movable`, when given, is `c` itself,
// given away by the caller: rules declared without a name then keep the parts of it they are
// named by and write the name only when a report needs it, which spares printing every rule.
Res<Outputs> execute(EGraph::State& st, const Command& c, Command* movable = nullptr);
// Inserts an expression without variables (globals allowed): its sort and canonical value.
Res<TypedValue> eval_ground_expr(EGraph::State& st, const Expr& e);
// An action outside any rule: a global, a set, a union, an inserted expression.
Res<void> run_ground_action(EGraph::State& st, const Action& a);
// Binds a global already evaluated and canonical, as a top-level let does.
void bind_global(EGraph::State& st, const std::string& name, TypedValue value);
// Whether execute keeps parts of the command, when given it: the rules it declares are named
// by them later, or compiled from them later (deferred_rules.h).
bool keeps_parts_of(const EGraph::State& st, const Command& c);
// The rules (two for a birewrite) of a rule or rewrite command a builder made (built_rules.h),
// named as `execute` names them, their compiles put off within `horizon`; the command's parts
// are taken.
Res<void> built_rules_of(Command& c, TypingHorizon horizon, std::vector<BuiltRule>& out);
// A rule's name, written from the parts of its command the first time it is asked for.
const std::string& rule_name(EGraph::State& st, Rule& r);

// Schedules: checked before a run-schedule command starts, then run; a run returns whether
// the database changed.
Res<void> validate_schedule(EGraph::State& st, const Schedule& s,
                            std::vector<std::string>& schedulers);
Res<bool> run_schedule(EGraph::State& st, const Schedule& s);
// Whether the facts have a match in the database.
Res<bool> holds(EGraph::State& st, const std::vector<Fact>& facts);
Error unbound(const std::string& what, const std::string& name);
Res<uint32_t> ruleset_named(EGraph::State& st, const std::string& name);

}  // namespace eqsat
