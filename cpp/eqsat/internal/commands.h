#pragma once
// Running commands and schedules against an instance's state.

#include <memory>
#include <string>
#include <vector>

#include "eqsat/internal/state.h"

namespace eqsat {

// Runs one command after checking its shape and types. `owned`, when given, holds `c`
// itself: rules declared without a name keep it and are named by its text only when a report
// needs the name, which spares printing every rule.
Res<Outputs> execute(EGraph::State& st, const Command& c,
                     const std::shared_ptr<const Command>& owned = nullptr);
// Whether a command declares rules without a name (execute can then name them later).
bool names_itself_later(const Command& c);
// A rule's name, written from its command the first time it is asked for.
const std::string& rule_name(Rule& r);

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
