#pragma once
// Rules a builder makes when a run of their set first needs them (EGraph::add_rule_builder):
// an instance prepared once declares rule sets that most of its copies never run, and building
// their commands costs more than the rest of declaring them.
//
// A builder declared while rule compiles are put off interns the literals it lists there and
// then, as its rules would have been interned, and its rules are typed within what was declared
// before it, so that they compile to what they would have compiled to at once; they are built
// once for the instance and all its clones, and each instance takes them into its set, in the
// builder's place, as its run first needs them. Otherwise the builder's rules are declared at
// once.

#include <cstdint>
#include <vector>

#include "eqsat/internal/state.h"

namespace eqsat {

// Declares the rules `build` makes for a rule set, now or when a run first needs them.
Res<void> add_rule_builder(EGraph::State& st, const std::string& ruleset,
                           std::vector<Literal> literals, std::vector<Command> (*build)());
// Takes into the set the rules of its builders still pending in this instance, building them
// once for every instance; a refusal is not kept (the next run tries again).
Res<void> take_built_rules(EGraph::State& st, uint32_t ruleset);

}  // namespace eqsat
